/*
 * Builds the editor's colour tables, one per theme, and hands out references to them. makePalette
 * sets every role in Palette from a pair of ARGB literals through pick, so each role's dark and
 * light colours sit on one line. palette() builds both tables on its first call as function-local
 * statics and returns the same two objects afterwards, so callers may keep the reference.
 */
#include "ui/Palette.h"

namespace nightmoor::ui
{
namespace
{
Palette makePalette (bool dark)
{
    // One line per role: the dark colour, then the light one (0xAARRGGBB).
    const auto pick = [dark] (juce::uint32 darkArgb, juce::uint32 lightArgb)
    { return juce::Colour (dark ? darkArgb : lightArgb); };

    // Every field of Palette is assigned below; a field left out would keep juce::Colour's
    // default.
    Palette p;
    p.accent               = pick (0xffb4ff00, 0xff842aba);
    p.primaryText          = pick (0xffedf4d8, 0xff18131a);

    p.windowBackground     = pick (0xff07070b, 0xfff4eee7);
    p.logoPlate            = pick (0xff080a11, 0xfff8f1ec);
    p.panelFill            = pick (0xf0060710, 0xf8f6eee7);
    p.panelOverlay         = pick (0x57161b24, 0x94fffbf5);
    p.panelOutline         = pick (0x47b4ff00, 0x3d8c2cc5);
    p.macroBand            = pick (0xff080b12, 0xfffffbf7);
    p.macroBandOverlay     = pick (0x0affffff, 0x0a000000);
    p.macroBandOutline     = pick (0x6bb4ff00, 0x478c2cc5);

    p.buttonFill           = pick (0xd110131c, 0xb2eee4dc);
    p.buttonFillToggled    = pick (0x57b4ff00, 0x388c2cc5);
    p.buttonOutline        = pick (0x57a6aa9a, 0x576c626b);
    p.buttonOutlineToggled = pick (0xf5b4ff00, 0xf58c2cc5);
    // This value is not a colour, so it skips pick. It is the amount passed to brighter() for a
    // hovered button.
    p.buttonHoverBrightening = dark ? 0.18f : 0.04f;
    p.comboFill            = pick (0xee080a10, 0xeefffaf3);
    p.comboOutline         = pick (0x94b4ff00, 0x948c2cc5);

    p.knobShadow           = pick (0xb8020306, 0xb8d8cec8);
    p.knobBody             = pick (0xf0252935, 0xf0f6f0e8);
    p.valueArc             = pick (0xf0b4ff00, 0xf08c2cc5);
    p.knobCap              = pick (0xf211131a, 0xf2c9bdb9);
    p.knobCentre           = pick (0xdb343847, 0xdbf4ebe4);
    p.capRing              = pick (0x38ffffff, 0x38000000);

    p.meterBackground      = pick (0xdd06070b, 0xdde5d9d2);
    p.meterOutline         = pick (0x2effffff, 0x2e000000);
    p.meterTrack           = pick (0xeb131720, 0xebf7eee7);
    p.meterLevel           = pick (0xf0b4ff00, 0xf0a629d8);
    p.meterLevelHot        = pick (0xf0ff9b00, 0xf0d24a21);
    p.meterTicks           = pick (0x33edf4d8, 0x33201821);
    p.meterLabels          = pick (0xdbedf4d8, 0xdb201821);

    p.rowPlate             = pick (0xf0090b11, 0xf0fbf4ec);
    p.rowHighlight         = pick (0x57b4ff00, 0x338c2cc5);
    p.rowHighlightOutline  = pick (0xccb4ff00, 0xcc8c2cc5);
    p.rowText              = pick (0xffedf4d8, 0xff171119);
    return p;
}
} // namespace

const Palette& palette (bool dark)
{
    // Both tables are built on the first call, whichever theme is asked for; the language makes
    // that initialisation happen once, even across threads.
    static const Palette darkPalette = makePalette (true);
    static const Palette lightPalette = makePalette (false);
    return dark ? darkPalette : lightPalette;
}
} // namespace nightmoor::ui

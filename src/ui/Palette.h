#pragma once

#include <juce_graphics/juce_graphics.h>

namespace nightmoor::ui
{
// Every colour of the editor, by role, for one theme. Components never spell a colour
// themselves: they ask for palette (dark) and use the role.
struct Palette
{
    juce::Colour accent;
    juce::Colour primaryText;

    // Window, logo plate and the panels painted under the controls.
    juce::Colour windowBackground;
    juce::Colour logoPlate;
    juce::Colour panelFill;
    juce::Colour panelOverlay;
    juce::Colour panelOutline;
    juce::Colour macroBand;
    juce::Colour macroBandOverlay;
    juce::Colour macroBandOutline;

    // Buttons and combo boxes.
    juce::Colour buttonFill;
    juce::Colour buttonFillToggled;
    juce::Colour buttonOutline;
    juce::Colour buttonOutlineToggled;
    float buttonHoverBrightening = 0.0f; // amount for juce::Colour::brighter when hovered
    juce::Colour comboFill;
    juce::Colour comboOutline;

    // Rotary knobs, outermost disc first.
    juce::Colour knobShadow;
    juce::Colour knobBody;
    juce::Colour valueArc;
    juce::Colour knobCap;
    juce::Colour knobCentre;
    juce::Colour capRing;

    // Output meter.
    juce::Colour meterBackground;
    juce::Colour meterOutline;
    juce::Colour meterTrack;
    juce::Colour meterLevel;
    juce::Colour meterLevelHot;
    juce::Colour meterTicks;
    juce::Colour meterLabels;

    // Preset browser rows.
    juce::Colour rowPlate;
    juce::Colour rowHighlight;
    juce::Colour rowHighlightOutline;
    juce::Colour rowText;
};

// The Dark palette when dark is true, else the Light one. The tables live for the whole program.
const Palette& palette (bool dark);
} // namespace nightmoor::ui

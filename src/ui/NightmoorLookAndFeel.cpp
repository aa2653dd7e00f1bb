/*
 * Draws the editor's buttons, combo boxes and rotary knobs from the palette that the dark flag
 * selects, and colours the stock parts that LookAndFeel_V4 draws. The draw methods look up palette
 * (dark) on every call. The stock colour ids are copied into the look-and-feel by setDark, so
 * setDark must run again whenever the theme changes or menus and tooltips keep the old colours.
 * drawButtonText sizes its text through getTextButtonFont, so buttons on one row share a single
 * size. Knobs choose their own value-bubble side through their popupPlacement field.
 */
#include "ui/NightmoorLookAndFeel.h"

#include "ui/Fonts.h"
#include "ui/Knob.h"
#include "ui/Palette.h"

namespace nightmoor::ui
{
namespace
{
// The drawable area of a control: its bounds less a one-pixel margin, so outlines stay inside.
juce::Rectangle<float> insetByOne (int width, int height)
{
    // Widths or heights under 2 clamp to zero, so a 1-pixel control gets an empty area at (1, 1)
    // rather than a negative size.
    return { 1.0f, 1.0f, (float) juce::jmax (width - 2, 0), (float) juce::jmax (height - 2, 0) };
}

// The d x d square of a disc inset by amount on every side, never of negative size.
juce::Rectangle<float> discInset (juce::Rectangle<float> square, float amount)
{
    // Example: a 50-wide square inset by 6.5 leaves a 37-wide disc on the same centre. An amount
    // above half the side gives a zero-size disc at the centre instead of an inverted one.
    const auto side = juce::jmax (square.getWidth() - 2.0f * amount, 0.0f);
    return juce::Rectangle<float> (side, side).withCentre (square.getCentre());
}

// Room kept free on each side of a button's text: less on narrow buttons.
int textInset (int buttonWidth)
{
    // A 58-wide button keeps 52 pixels for text; a 24-wide arrow button keeps 22.
    return buttonWidth >= 32 ? 3 : 1;
}
} // namespace

NightmoorLookAndFeel::NightmoorLookAndFeel()
{
    // Sets the colour ids once at construction, so a menu opened before any theme change already
    // uses the dark palette.
    setDark (true);
}

void NightmoorLookAndFeel::setDark (bool shouldBeDark)
{
    // Read by every draw method below; the colour ids set in the loop are fixed until the next
    // call.
    dark = shouldBeDark;
    const auto& theme = palette (dark);
    const auto surface = theme.logoPlate;

    // Menus, dialogs, tooltips and value bubbles: the theme's plate with its text colours.
    for (const auto& [id, colour] : std::initializer_list<std::pair<int, juce::Colour>> {
             { juce::PopupMenu::backgroundColourId, surface },
             { juce::PopupMenu::textColourId, theme.primaryText },
             { juce::PopupMenu::headerTextColourId, theme.accent },
             { juce::PopupMenu::highlightedBackgroundColourId, theme.accent },
             { juce::PopupMenu::highlightedTextColourId, theme.windowBackground },
             { juce::AlertWindow::backgroundColourId, surface },
             { juce::AlertWindow::textColourId, theme.primaryText },
             { juce::AlertWindow::outlineColourId, theme.buttonOutlineToggled },
             { juce::TooltipWindow::backgroundColourId, surface },
             { juce::TooltipWindow::textColourId, theme.primaryText },
             { juce::TooltipWindow::outlineColourId, theme.buttonOutlineToggled },
             { juce::BubbleComponent::backgroundColourId, surface },
             { juce::BubbleComponent::outlineColourId, theme.buttonOutlineToggled },
             { juce::ScrollBar::thumbColourId, theme.accent.withAlpha (0.55f) },
             { juce::ScrollBar::trackColourId, juce::Colours::transparentBlack },
             { juce::ResizableWindow::backgroundColourId, surface },
             { juce::TextButton::textColourOffId, theme.primaryText },
             { juce::TextButton::textColourOnId, theme.accent } })
        setColour (id, colour);
}

juce::Font NightmoorLookAndFeel::getTextButtonFont (juce::TextButton& button, int buttonHeight)
{
    // Up to 18 pixels, the design size's 12 at the largest window.
    const auto fitting = [buttonHeight] (const juce::TextButton& b)
    {
        // The first guess is 0.34 of the button height, clamped. A 24-pixel button gives 8.16,
        // which is raised to 8.5; a 36-pixel button at 150 % gives 12.24.
        auto font = makeFont (juce::jlimit (8.5f, 18.0f, (float) buttonHeight * 0.34f), true);
        // Room is the width left after textInset on both sides, and it is never negative.
        const auto room = (float) juce::jmax (b.getWidth() - 2 * textInset (b.getWidth()), 0);
        const auto& text = b.getButtonText();

        // Text width is nearly proportional to the height: scale down, then step down the rest.
        if (const auto width = textWidth (font, text); width > room)
            font = makeFont (juce::jmax (6.0f, font.getHeight() * room / width), true);

        // The proportional guess can still overshoot, so the size drops in quarter-pixel steps. It
        // stops at 6 pixels even if the text still does not fit, and drawFittedText then handles
        // what is left.
        while (textWidth (font, text) > room && font.getHeight() > 6.0f)
            font = makeFont (font.getHeight() - 0.25f, true);

        return font;
    };

    // Buttons side by side in one row (same parent, same height) share the size that fits
    // the widest of their labels, so that the row reads evenly.
    auto font = fitting (button);

    // Each sibling TextButton with the same height and the same top edge is fitted on its own, and
    // the smallest result wins. This runs on every paint of every such button. In the editor, the
    // top-row buttons at design y 25 and height 24 form one such row.
    if (auto* parent = button.getParentComponent())
        for (auto* sibling : parent->getChildren())
            if (auto* other = dynamic_cast<juce::TextButton*> (sibling);
                other != nullptr && other != &button && other->getHeight() == button.getHeight() && other->getY() == button.getY())
                if (const auto otherFont = fitting (*other); otherFont.getHeight() < font.getHeight())
                    font = otherFont;

    return font;
}

// The backgroundColour argument is ignored: the fill comes only from the palette and the toggle
// state.
void NightmoorLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&,
                                                 bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    const auto& theme = palette (dark);
    const auto toggled = button.getToggleState();
    const auto area = insetByOne (button.getWidth(), button.getHeight());

    auto fill = toggled ? theme.buttonFillToggled : theme.buttonFill;

    // Hover brightening and press darkening apply in turn, so a hovered press gets both.
    if (shouldDrawButtonAsHighlighted)
        fill = fill.brighter (theme.buttonHoverBrightening);

    if (shouldDrawButtonAsDown)
        fill = fill.darker (0.14f);

    g.setColour (fill);
    g.fillRoundedRectangle (area, 5.0f);

    g.setColour (toggled ? theme.buttonOutlineToggled : theme.buttonOutline);
    // A toggled button also gets a thicker outline, 1.6 pixels instead of 1.
    g.drawRoundedRectangle (area, 5.0f, toggled ? 1.6f : 1.0f);
}

// The highlight and down flags are unused here; the text colour follows only the toggle state.
void NightmoorLookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool)
{
    const auto& theme = palette (dark);
    const auto width = button.getWidth();
    const auto height = button.getHeight();

    const auto inset = textInset (width);

    g.setColour (button.getToggleState() ? theme.accent : theme.primaryText);
    // The font comes from getTextButtonFont, so the drawn size matches the size shared by the row.
    g.setFont (getTextButtonFont (button, height));
    // The text is drawn on one line, in the same inset room that the font was fitted to.
    g.drawFittedText (button.getButtonText(),
                      { inset, 1, juce::jmax (width - 2 * inset, 0), juce::jmax (height - 2, 0) },
                      juce::Justification::centred, 1);
}

// The fill and outline use the one-pixel inset; the arrow sits at fixed pixel offsets from the
// right edge and does not scale.
void NightmoorLookAndFeel::drawComboBox (juce::Graphics& g, int width, int height, bool,
                                         int, int, int, int, juce::ComboBox&)
{
    const auto& theme = palette (dark);
    const auto area = insetByOne (width, height);

    g.setColour (theme.comboFill);
    g.fillRoundedRectangle (area, 4.0f);
    g.setColour (theme.comboOutline);
    g.drawRoundedRectangle (area, 4.0f, 1.2f);

    const auto w = (float) width;
    const auto midY = (float) height * 0.5f;
    juce::Path arrow;
    // The triangle is 8 wide and 6 high, points down, and is centred 16 pixels from the right
    // edge. It spans width - 20 to width - 12.
    arrow.addTriangle (w - 20.0f, midY - 2.0f, w - 12.0f, midY - 2.0f, w - 16.0f, midY + 4.0f);
    g.setColour (theme.accent);
    g.fillPath (arrow);
}

int NightmoorLookAndFeel::getSliderPopupPlacement (juce::Slider& slider)
{
    // A Knob chooses its own bubble side; any other slider keeps LookAndFeel_V4's choice.
    if (auto* knob = dynamic_cast<Knob*> (&slider))
        return knob->popupPlacement;

    return LookAndFeel_V4::getSliderPopupPlacement (slider);
}

void NightmoorLookAndFeel::positionComboBoxText (juce::ComboBox& box, juce::Label& label)
{
    // The label runs from x 8 to width - 20, where the combo box's arrow begins.
    label.setBounds (8, 1, box.getWidth() - 28, box.getHeight() - 2);
    // The font is 0.46 of the label height, limited to 11 to 15. A 22-pixel box gives a 20-pixel
    // label and 9.2, which is raised to 11.
    label.setFont (makeFont (juce::jlimit (11.0f, 15.0f, (float) label.getHeight() * 0.46f), true));
    label.setJustificationType (juce::Justification::centredLeft);
    // The text colour is reapplied at each positioning, so a box laid out after a theme change
    // picks up the new colour.
    label.setColour (juce::Label::textColourId, palette (dark).primaryText);
}

void NightmoorLookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height,
                                             float sliderPosProportional, float rotaryStartAngle,
                                             float rotaryEndAngle, juce::Slider&)
{
    const auto& theme = palette (dark);

    // A 4-pixel margin on each side is left free for the rings that Knob::paint draws around the
    // discs.
    const juce::Rectangle<float> area ((float) x + 4.0f, (float) y + 4.0f,
                                       (float) juce::jmax (width - 8, 0), (float) juce::jmax (height - 8, 0));
    // r is the radius of the largest circle that fits the area; every disc, the arc and the
    // pointer are sized as fractions of it.
    const auto r = 0.5f * juce::jmin (area.getWidth(), area.getHeight());
    const auto centre = area.getCentre();
    const auto square = juce::Rectangle<float> (2.0f * r, 2.0f * r).withCentre (centre);
    // The angle is interpolated linearly. With the editor's travel of 1.18 π to 2.82 π, a position
    // of 0.5 gives 2 π, straight up.
    const auto angle = rotaryStartAngle + sliderPosProportional * (rotaryEndAngle - rotaryStartAngle);

    g.setColour (theme.knobShadow);
    g.fillEllipse (square);

    g.setColour (theme.knobBody);
    // The body's edge lies at 0.87 r, so a shadow ring of 0.13 r stays visible around it.
    g.fillEllipse (discInset (square, 0.13f * r));

    juce::Path arc;
    // The arc runs from the start angle to the current one, so at the minimum nothing is drawn.
    // Its 0.1 r stroke spans 0.81 r to 0.91 r.
    arc.addCentredArc (centre.x, centre.y, 0.86f * r, 0.86f * r, 0.0f, rotaryStartAngle, angle, true);
    g.setColour (theme.valueArc);
    g.strokePath (arc, juce::PathStrokeType (0.1f * r, juce::PathStrokeType::curved,
                                             juce::PathStrokeType::rounded));

    // The cap has radius 0.72 r and the centre disc 0.65 r; both cover the inner part of the arc.
    const auto cap = discInset (square, 0.28f * r);
    g.setColour (theme.knobCap);
    g.fillEllipse (cap);

    g.setColour (theme.knobCentre);
    g.fillEllipse (discInset (square, 0.35f * r));

    // The pointer reaches 0.38 r from the centre toward the arc's end, with a 0.12 r stub behind.
    const auto pointerWidth = juce::jmax (0.055f * r, 2.0f);
    juce::Path pointer;
    // The pointer is built pointing straight up around the origin, then turned by the same angle
    // the arc ends at and moved to the knob's centre.
    pointer.addRoundedRectangle (-0.5f * pointerWidth, -0.38f * r, pointerWidth, 0.5f * r, 0.5f * pointerWidth);
    pointer.applyTransform (juce::AffineTransform::rotation (angle).translated (centre));
    g.setColour (theme.accent);
    g.fillPath (pointer);

    g.setColour (theme.capRing);
    // The cap ring is drawn last, over everything else.
    g.drawEllipse (cap, 1.0f);
}
} // namespace nightmoor::ui

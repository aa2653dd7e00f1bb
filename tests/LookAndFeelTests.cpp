/*
 * Renders themed controls off-screen over a fixed backdrop and compares chosen pixels with palette
 * colours composited in paint order, so each check names the layers a pixel should show. Knob and
 * ThemedButton put a slider or button on its own NightmoorLookAndFeel, set the theme first and
 * detach it in their destructors. Pixel positions are worked out for the sizes rendered at: 58 for
 * knobs, 54 x 24 and 64 x 22 for buttons, 160 x 28 for the combo box.
 */
#include "support/PixelProbe.h"
#include "ui/NightmoorLookAndFeel.h"
#include "ui/Palette.h"

#include <cmath>

using namespace nightmoor::test;
using nightmoor::ui::NightmoorLookAndFeel;
using nightmoor::ui::palette;

namespace
{
// Every render fills with this colour first, so each expected composite starts from it.
const auto backdrop = juce::Colour (0xff202020);
constexpr float pi = juce::MathConstants<float>::pi;

// A macro knob as the editor sets it up: 0..100, swept from 1.18 pi to 2.82 pi.
struct Knob
{
    explicit Knob (bool dark, double value)
    {
        lookAndFeel.setDark (dark);
        slider.setLookAndFeel (&lookAndFeel);
        slider.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
        slider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
        slider.setRange (0.0, 100.0);
        // The sweep spans 1.64 pi, and its gap is centred at 3 pi, which is straight down because
        // angles run clockwise from twelve o'clock; with stopAtEnd true, a drag past either end
        // holds the value there.
        slider.setRotaryParameters (1.18f * pi, 2.82f * pi, true);
        slider.setValue (value, juce::dontSendNotification);
    }

    // Detaches the look-and-feel in the destructor body, before either member is destroyed.
    ~Knob() { slider.setLookAndFeel (nullptr); }

    juce::Image render (int size = 58) { return renderComponent (slider, size, size, backdrop); }

    NightmoorLookAndFeel lookAndFeel;
    juce::Slider slider;
};

// The pixel whose centre is nearest to a point at a radius from the knob's centre, at an angle
// measured clockwise from twelve o'clock.
juce::Point<int> pixelAt (juce::Point<float> centre, float radius, float angle)
{
    const auto point = centre.getPointOnCircumference (radius, angle);
    // Pixel n covers n to n + 1, so subtracting half a pixel before rounding picks the pixel with
    // the nearest centre: x 30.2 becomes pixel 30, centred at 30.5.
    return { juce::roundToInt (point.x - 0.5f), juce::roundToInt (point.y - 0.5f) };
}

struct ThemedButton
{
    ThemedButton (bool dark, bool toggled, const juce::String& text = "SYNC")
        : button (text)
    {
        lookAndFeel.setDark (dark);
        button.setLookAndFeel (&lookAndFeel);
        button.setClickingTogglesState (true);
        button.setToggleState (toggled, juce::dontSendNotification);
    }

    ~ThemedButton() { button.setLookAndFeel (nullptr); }

    NightmoorLookAndFeel lookAndFeel;
    juce::TextButton button;
};
} // namespace

TEST (LookAndFeelKnob, ValueArcCoversStartToCurrentAngleOnly)
{
    // At the design size 58 x 58: r = 25, the arc runs at radius 21.5, 2.5 pixels thick.
    const juce::Point<float> centre (29.0f, 29.0f);
    // 0.86 of the radius 25 gives the 21.5 in the comment above.
    constexpr float arcRadius = 0.86f * 25.0f;

    struct Case
    {
        double value;
        float angleInPi;
        bool arcPresent;
    };

    // The sweep starts at 1.18 pi and covers 1.64 pi, so at value 50 the arc ends at 2 pi: 1.9 pi
    // lies on it and 2.1 pi past it. At 100 it reaches 2.82 pi, which leaves 1.0, 1.1 and 2.9 pi
    // in the gap. At 0 there is no arc at any angle.
    const Case cases[] = {
        { 0.0, 1.25f, false }, { 0.0, 1.6f, false },  { 0.0, 2.0f, false },  { 0.0, 2.75f, false },
        { 50.0, 1.25f, true }, { 50.0, 1.9f, true },  { 50.0, 2.1f, false }, { 50.0, 2.75f, false },
        { 100.0, 1.25f, true }, { 100.0, 1.6f, true }, { 100.0, 2.0f, true }, { 100.0, 2.4f, true },
        { 100.0, 2.75f, true }, { 100.0, 1.1f, false }, { 100.0, 2.9f, false }, { 100.0, 1.0f, false },
    };

    for (const auto dark : { true, false })
    {
        const auto& theme = palette (dark);
        // The arc is painted over the shadow and body discs, so its expected colour is that stack
        // over the backdrop.
        const auto arcColour = composite (backdrop, { theme.knobShadow, theme.knobBody, theme.valueArc });

        for (const auto& c : cases)
        {
            Knob knob (dark, c.value);
            const auto image = knob.render();
            const auto pixel = pixelAt (centre, arcRadius, c.angleInPi * pi);
            SCOPED_TRACE (juce::String ("dark ") + (dark ? "yes" : "no") + ", value " + juce::String (c.value)
                          + ", angle " + juce::String (c.angleInPi) + " pi");

            if (c.arcPresent)
                EXPECT_TRUE (pixelIs (image, pixel.x, pixel.y, arcColour, 10));
            else
                EXPECT_TRUE (pixelIsNot (image, pixel.x, pixel.y, arcColour, 60));
        }
    }
}

TEST (LookAndFeelKnob, DiscsAndPointerUseTheirRoles)
{
    // At 50 % the pointer's angle is 2 pi: it points straight up, at the arc's end.
    for (const auto dark : { true, false })
    {
        const auto& theme = palette (dark);
        Knob knob (dark, 50.0);
        const auto image = knob.render();
        SCOPED_TRACE (dark ? "dark" : "light");

        // (28, 22) has its centre 6.5 pixels straight above the knob's centre, on the upward
        // pointer; (28, 34) is as far below, where only the centre disc shows.
        EXPECT_TRUE (pixelIs (image, 28, 22, theme.accent));                                              // pointer
        EXPECT_TRUE (pixelIs (image, 28, 34, composite (backdrop, { theme.knobShadow, theme.knobBody,     // below: centre disc
                                                                    theme.knobCap, theme.knobCentre })));
        EXPECT_TRUE (pixelIs (image, 20, 29, composite (backdrop, { theme.knobShadow, theme.knobBody,     // centre disc
                                                                    theme.knobCap, theme.knobCentre })));
        // (29, 49) is 20.5 pixels below the centre, near the arc's radius but inside the gap
        // around 3 pi, so only body over shadow shows there. (29, 52), 23.5 below, is past the
        // body and still inside the shadow.
        EXPECT_TRUE (pixelIs (image, 29, 49, composite (backdrop, { theme.knobShadow, theme.knobBody })));  // in the arc's gap
        EXPECT_TRUE (pixelIs (image, 29, 52, composite (backdrop, { theme.knobShadow })));                // rim
        EXPECT_TRUE (pixelIs (image, 1, 1, backdrop));                                                    // outside
    }
}

TEST (LookAndFeelKnob, PointerPointsAtTheArcsEnd)
{
    const juce::Point<float> centre (29.0f, 29.0f);

    for (const auto value : { 0.0, 10.0, 25.0, 50.0, 75.0, 90.0, 100.0 })
    {
        Knob knob (true, value);
        const auto image = knob.render();
        // Value v sits at 1.18 pi + 1.64 pi x v / 100; for example, 25 gives 1.59 pi.
        const auto angle = (1.18f + 1.64f * (float) value / 100.0f) * pi;
        const auto around = [&] (float direction)
        {
            // A 3 x 3 box around the point 7.5 pixels out along a direction (0.3 of the radius
            // 25), where the pointer runs.
            return juce::Rectangle<int> (3, 3).withCentre (pixelAt (centre, 0.3f * 25.0f, direction));
        };

        EXPECT_GT (countPixelsNear (image, around (angle), palette (true).accent, 2), 0) << "value " << value;
        // The opposite direction must hold no pointer pixel, so a pointer drawn half a turn off
        // fails.
        EXPECT_EQ (countPixelsNear (image, around (angle + pi), palette (true).accent, 60), 0) << "value " << value;
    }
}

TEST (LookAndFeelKnob, TooSmallKnobDrawsNoDiscsOrArc)
{
    for (const auto size : { 6, 8 })
    {
        Knob knob (true, 100.0);
        const auto image = knob.render (size);
        const auto& theme = palette (true);

        // Whatever is left (a zero-length pointer, a degenerate ring) must not look like a knob.
        for (const auto colour : { theme.knobShadow, theme.knobBody, theme.valueArc, theme.knobCap, theme.accent })
            EXPECT_EQ (countPixelsNear (image, image.getBounds(), composite (backdrop, { colour }), 2), 0)
                << "size " << size << ", colour " << colour.toDisplayString (true);
    }
}

TEST (LookAndFeelButton, FillAndOutlineFollowToggleState)
{
    // SYNC at its design size 54 x 24. The outline is stroked on the edge of the area inset by
    // one pixel, so on the top row it covers 0.8 (thickness 1.6) or 0.5 (thickness 1.0) of a pixel.
    for (const auto dark : { true, false })
    {
        for (const auto toggled : { false, true })
        {
            const auto& theme = palette (dark);
            ThemedButton b (dark, toggled);
            const auto image = renderComponent (b.button, 54, 24, backdrop);
            SCOPED_TRACE (juce::String (dark ? "dark" : "light") + (toggled ? " toggled" : " off"));

            const auto fill = toggled ? theme.buttonFillToggled : theme.buttonFill;
            const auto outline = toggled ? theme.buttonOutlineToggled : theme.buttonOutline;
            const auto coverage = toggled ? 0.8f : 0.5f;

            // (5, 12) lies inside the body, left of the centred text.
            EXPECT_TRUE (pixelIs (image, 5, 12, composite (backdrop, { fill })));
            // At column 27, row 0 is the stroke's outer part over bare backdrop, row 1 its inner
            // part over the fill, and row 2 fill alone.
            EXPECT_TRUE (pixelIs (image, 27, 0, composite (backdrop, { outline.withMultipliedAlpha (coverage) })));
            EXPECT_TRUE (pixelIs (image, 27, 1, composite (backdrop, { fill, outline.withMultipliedAlpha (coverage) })));
            EXPECT_TRUE (pixelIs (image, 27, 2, composite (backdrop, { fill })));
        }
    }
}

TEST (LookAndFeelButton, HoverBrightensThenPressDarkens)
{
    struct Case
    {
        bool highlighted, down;
    };

    for (const auto dark : { true, false })
    {
        for (const auto toggled : { false, true })
        {
            for (const auto c : { Case { false, false }, Case { true, false }, Case { false, true }, Case { true, true } })
            {
                const auto& theme = palette (dark);
                ThemedButton b (dark, toggled);
                b.button.setSize (54, 24);

                // Drawing the background directly sets each hover and press state without mouse
                // events; the expected fill ignores the red colour passed in and comes from the
                // palette alone.
                juce::Image image (juce::Image::ARGB, 54, 24, true);
                {
                    juce::Graphics g (image);
                    g.fillAll (backdrop);
                    b.lookAndFeel.drawButtonBackground (g, b.button, juce::Colours::red, c.highlighted, c.down);
                }

                auto fill = toggled ? theme.buttonFillToggled : theme.buttonFill;
                if (c.highlighted)
                    fill = fill.brighter (dark ? 0.18f : 0.04f);
                if (c.down)
                    fill = fill.darker (0.14f);

                SCOPED_TRACE (juce::String (dark ? "dark" : "light") + (toggled ? " toggled" : " off")
                              + (c.highlighted ? " hovered" : "") + (c.down ? " down" : ""));
                EXPECT_TRUE (pixelIs (image, 27, 12, composite (backdrop, { fill }), 3));
            }
        }
    }
}

TEST (LookAndFeelButton, TextIsAccentOnlyWhenToggled)
{
    for (const auto dark : { true, false })
    {
        for (const auto toggled : { false, true })
        {
            const auto& theme = palette (dark);
            ThemedButton b (dark, toggled, "BYPASS");
            const auto image = renderComponent (b.button, 64, 22, backdrop);
            const auto fill = toggled ? theme.buttonFillToggled : theme.buttonFill;
            // The text area skips a 4-pixel margin on each side and a 3-pixel margin above and
            // below, leaving out the outline at the edge.
            const auto textArea = juce::Rectangle<int> (4, 3, 56, 16);
            SCOPED_TRACE (juce::String (dark ? "dark" : "light") + (toggled ? " toggled" : " off"));

            // Each count compares text pixels with one text colour laid over the button's fill.
            const auto accentPixels = countPixelsNear (image, textArea, composite (backdrop, { fill, theme.accent }), 12);
            const auto plainPixels = countPixelsNear (image, textArea, composite (backdrop, { fill, theme.primaryText }), 12);

            // The toggled state needs more than five accent pixels and no plain ones; the
            // untoggled state needs the reverse.
            EXPECT_GT (toggled ? accentPixels : plainPixels, 5);
            EXPECT_EQ (toggled ? plainPixels : accentPixels, 0);
        }
    }
}

TEST (LookAndFeelComboBox, BodyArrowAndTextLabel)
{
    for (const auto dark : { true, false })
    {
        const auto& theme = palette (dark);
        NightmoorLookAndFeel lookAndFeel;
        lookAndFeel.setDark (dark);
        juce::ComboBox box;
        box.setLookAndFeel (&lookAndFeel);
        const auto image = renderComponent (box, 160, 28, backdrop);
        SCOPED_TRACE (dark ? "dark" : "light");

        // (150, 14) shows plain body, (144, 13) the arrow drawn over it, and (144, 20), below the
        // arrow's tip, body again.
        EXPECT_TRUE (pixelIs (image, 150, 14, composite (backdrop, { theme.comboFill })));
        EXPECT_TRUE (pixelIs (image, 144, 13, composite (backdrop, { theme.comboFill, theme.accent })));  // arrow
        EXPECT_TRUE (pixelIs (image, 144, 20, composite (backdrop, { theme.comboFill })));                // below its tip

        auto* label = dynamic_cast<juce::Label*> (box.getChildComponent (0));
        ASSERT_NE (label, nullptr);
        // The label leaves 8 pixels on the left and 1 above and below, and ends at x 140, short of
        // the arrow. Its font height is 0.46 of the label's 26 pixels, which is 11.96.
        EXPECT_EQ (label->getBounds(), juce::Rectangle<int> (8, 1, 132, 26));
        EXPECT_FLOAT_EQ (label->getFont().getHeight(), 26.0f * 0.46f);
        EXPECT_TRUE (label->getFont().isBold());
        EXPECT_EQ (label->getJustificationType(), juce::Justification::centredLeft);
        EXPECT_EQ (label->findColour (juce::Label::textColourId), theme.primaryText);

        // Detaches the box from the look-and-feel before both go out of scope.
        box.setLookAndFeel (nullptr);
    }
}

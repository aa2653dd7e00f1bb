#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace nightmoor::ui
{
// Draws the buttons, rotary knobs and combo boxes of the editor in the current theme.
// Everything it does not draw itself keeps LookAndFeel_V4's default dark scheme.
class NightmoorLookAndFeel : public juce::LookAndFeel_V4
{
public:
    NightmoorLookAndFeel() = default;

    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                               bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    void drawButtonText (juce::Graphics&, juce::TextButton&,
                         bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    void drawComboBox (juce::Graphics&, int width, int height, bool isButtonDown,
                       int buttonX, int buttonY, int buttonW, int buttonH, juce::ComboBox&) override;
    void positionComboBoxText (juce::ComboBox&, juce::Label&) override;
    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height,
                           float sliderPosProportional, float rotaryStartAngle, float rotaryEndAngle,
                           juce::Slider&) override;

    // Dark palette in use; the editor keeps it equal to the theme parameter.
    bool dark = true;
};
} // namespace nightmoor::ui

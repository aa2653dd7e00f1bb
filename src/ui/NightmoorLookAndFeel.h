#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace nightmoor::ui
{
// Draws the buttons, rotary knobs and combo boxes of the editor in the current theme, and
// colours what LookAndFeel_V4 draws for it (menus, dialogs, scroll bars, tooltips and the
// knobs' value bubbles) from the same palette.
class NightmoorLookAndFeel : public juce::LookAndFeel_V4
{
public:
    NightmoorLookAndFeel();

    // Switches every colour to the dark or the light palette.
    void setDark (bool shouldBeDark);
    bool isDark() const noexcept { return dark; }

    // The bold button font: as tall as the button allows, smaller where the text would
    // otherwise not fit across the button.
    juce::Font getTextButtonFont (juce::TextButton&, int buttonHeight) override;

    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                               bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    void drawButtonText (juce::Graphics&, juce::TextButton&,
                         bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    void drawComboBox (juce::Graphics&, int width, int height, bool isButtonDown,
                       int buttonX, int buttonY, int buttonW, int buttonH, juce::ComboBox&) override;
    void positionComboBoxText (juce::ComboBox&, juce::Label&) override;
    int getSliderPopupPlacement (juce::Slider&) override;
    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height,
                           float sliderPosProportional, float rotaryStartAngle, float rotaryEndAngle,
                           juce::Slider&) override;

private:
    // Dark palette in use; the editor keeps it equal to the theme parameter.
    bool dark = true;
};
} // namespace nightmoor::ui

#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace nightmoor::ui
{
// The settings button over the gear that the window's artwork draws: it paints only a ring
// around the gear while it is hovered, pressed or has the keyboard focus.
class GearButton : public juce::Button
{
public:
    GearButton();

    void paintButton (juce::Graphics&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    // Dark palette in use; the editor keeps it equal to the theme parameter.
    bool dark = true;
};
} // namespace nightmoor::ui

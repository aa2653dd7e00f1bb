#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace nightmoor::ui
{
// A rotary knob of the editor. A right-click (or the platform's other popup-menu click) opens
// its menu instead of turning it. Tab reaches it; a click does not take the keyboard focus, so
// the keys keep working as before. A ring around it shows the keyboard focus, and a brighter,
// thicker one that it waits for a MIDI controller to learn.
class Knob : public juce::Slider
{
public:
    Knob();

    std::function<void()> onMenuRequest;

    void setWaitingForController (bool shouldWait);
    bool isWaitingForController() const noexcept { return waiting; }

    // Where its value shows while it is dragged or hovered: beside the knob it would cover a
    // neighbour, so under it (or over it where something sits under it).
    int popupPlacement = juce::BubbleComponent::below;

    // Dark palette in use; the editor keeps it equal to the theme parameter.
    bool dark = true;

    void paint (juce::Graphics&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    bool keyPressed (const juce::KeyPress&) override;
    void focusGained (FocusChangeType) override;
    void focusLost (FocusChangeType) override;

private:
    bool waiting = false;
    bool menuClick = false;
};
} // namespace nightmoor::ui

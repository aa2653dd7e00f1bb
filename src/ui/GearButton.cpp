#include "ui/GearButton.h"

#include "ui/Palette.h"

namespace nightmoor::ui
{
GearButton::GearButton()
    : juce::Button ("Settings")
{
    setWantsKeyboardFocus (true);

    // A knob reached with Tab keeps the focus when the gear is clicked, so that the menu can
    // offer that knob's MIDI learn.
    setMouseClickGrabsKeyboardFocus (false);
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

void GearButton::paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    if (! (shouldDrawButtonAsHighlighted || shouldDrawButtonAsDown || hasKeyboardFocus (false)))
        return;

    const auto& theme = palette (dark);
    const auto side = (float) juce::jmin (getWidth(), getHeight()) - 2.0f;
    const auto ring = juce::Rectangle<float> (side, side).withCentre (getLocalBounds().toFloat().getCentre());

    g.setColour (theme.accent.withAlpha (shouldDrawButtonAsDown ? 0.35f : 0.18f));
    g.fillEllipse (ring);
    g.setColour (theme.accent);
    g.drawEllipse (ring.reduced (0.5f), 1.0f);
}
} // namespace nightmoor::ui

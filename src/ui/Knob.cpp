#include "ui/Knob.h"

#include "ui/Palette.h"

namespace nightmoor::ui
{
Knob::Knob()
{
    setWantsKeyboardFocus (true);
    setMouseClickGrabsKeyboardFocus (false);
}

void Knob::setWaitingForController (bool shouldWait)
{
    if (std::exchange (waiting, shouldWait) != shouldWait)
        repaint();
}

void Knob::paint (juce::Graphics& g)
{
    // The knob's discs fill the square 4 pixels inside the bounds; the rings sit in that margin.
    const auto side = (float) juce::jmin (getWidth(), getHeight());
    const auto square = juce::Rectangle<float> (side, side).withCentre (getLocalBounds().toFloat().getCentre());
    const auto& theme = palette (dark);

    if (waiting)
    {
        g.setColour (theme.accent.withAlpha (0.25f));
        g.fillEllipse (square);
    }

    juce::Slider::paint (g);

    g.setColour (theme.accent);

    if (waiting)
        g.drawEllipse (square.reduced (2.0f), 3.0f);
    else if (hasKeyboardFocus (false))
        g.drawEllipse (square.reduced (1.5f), 1.0f);
}

void Knob::mouseDown (const juce::MouseEvent& e)
{
    menuClick = e.mods.isPopupMenu();

    if (! menuClick)
        juce::Slider::mouseDown (e);
    else if (onMenuRequest != nullptr)
        onMenuRequest();
}

void Knob::mouseDrag (const juce::MouseEvent& e)
{
    if (! menuClick)
        juce::Slider::mouseDrag (e);
}

void Knob::mouseUp (const juce::MouseEvent& e)
{
    if (! std::exchange (menuClick, false))
        juce::Slider::mouseUp (e);
}

void Knob::mouseDoubleClick (const juce::MouseEvent& e)
{
    if (! e.mods.isPopupMenu())
        juce::Slider::mouseDoubleClick (e);
}

// The arrows keep their meaning for the whole window (presets, the browser) when a knob has
// the focus.
bool Knob::keyPressed (const juce::KeyPress&) { return false; }

void Knob::focusGained (FocusChangeType) { repaint(); }
void Knob::focusLost (FocusChangeType) { repaint(); }
} // namespace nightmoor::ui

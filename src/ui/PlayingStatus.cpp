/*
 * Paints the one-line playing status from a cached State. show() stores a new State and repaints
 * only when it differs from the cached one. paint() draws the keyboard text in the left three
 * fifths and the phrase text right-aligned in the rest. Either getter returns an empty string when
 * its part is off, so nothing is drawn there.
 */
#include "ui/PlayingStatus.h"

#include "ui/Fonts.h"
#include "ui/Palette.h"

namespace nightmoor::ui
{
namespace
{
// The highest note of the two rows: the D# above the next C.
constexpr int keyboardSpan = 15;

// The name uses sharps, includes the octave, and counts middle C as C4. The default lowest note 60
// gives a range of C4 to D#5.
juce::String noteName (int note) { return juce::MidiMessage::getMidiNoteName (note, true, true, 4); }
} // namespace

PlayingStatus::PlayingStatus()
{
    // The status line sits over the macro band, so clicks pass through it to what lies below.
    setInterceptsMouseClicks (false, false);
}

void PlayingStatus::show (const State& next)
{
    if (next == state)
        return;

    state = next;
    repaint();
}

juce::String PlayingStatus::keyboardText() const
{
    if (! state.keyboard)
        return {};

    return "Keys " + noteName (state.lowestNote) + " to " + noteName (state.lowestNote + keyboardSpan)
         + ", velocity " + juce::String (state.velocity) + " (Z X octave, C V velocity)";
}

juce::String PlayingStatus::phraseText() const
{
    return state.phrase ? "Phrase playing (Escape stops)" : juce::String();
}

void PlayingStatus::paint (juce::Graphics& g)
{
    const auto& theme = palette (dark);
    // The font is 0.72 of the line's height, about 11.5 pixels at the design size of 16.
    g.setFont (makeFont ((float) getHeight() * 0.72f, false));
    g.setColour (theme.primaryText);
    // Integer arithmetic: a 614-pixel line gives the keyboard text 368 pixels.
    const auto half = getWidth() * 3 / 5;
    g.drawFittedText (keyboardText(), 0, 0, half, getHeight(), juce::Justification::centredLeft, 1, 0.9f);

    g.setColour (theme.accent);
    g.drawFittedText (phraseText(), half, 0, getWidth() - half, getHeight(), juce::Justification::centredRight, 1, 0.9f);
}
} // namespace nightmoor::ui

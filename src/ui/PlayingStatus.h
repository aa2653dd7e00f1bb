#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_gui_basics/juce_gui_basics.h>

namespace nightmoor::ui
{
// One line over the macros about what plays without a host: on the left the computer
// keyboard's range and velocity for as long as it plays notes, on the right the preset's
// phrase while it plays. Shows nothing when neither does.
class PlayingStatus : public juce::Component
{
public:
    struct State
    {
        bool keyboard = false;
        int lowestNote = 60;
        int velocity = 100;
        bool phrase = false;

        bool operator== (const State& other) const noexcept
        {
            return keyboard == other.keyboard && lowestNote == other.lowestNote && velocity == other.velocity && phrase == other.phrase;
        }
    };

    PlayingStatus();

    // Repaints only when something changed.
    void show (const State&);

    // The two texts as drawn, empty when not shown.
    juce::String keyboardText() const;
    juce::String phraseText() const;

    void paint (juce::Graphics&) override;

    // Dark palette in use; the editor keeps it equal to the theme parameter.
    bool dark = true;

private:
    State state;
};
} // namespace nightmoor::ui

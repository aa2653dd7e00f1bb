#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <optional>
#include <vector>

namespace nightmoor::render
{
// Where the beats fall in time: a list of constant-tempo stretches, the first at 0 s.
class TempoMap
{
public:
    explicit TempoMap (double bpm = 120.0);

    // Starts a new tempo at the given beat (beats at or after the last change).
    void addChange (double beat, double bpm);

    double secondsAtBeat (double beat) const noexcept;
    double beatAtSeconds (double seconds) const noexcept;
    double bpmAtSeconds (double seconds) const noexcept;

private:
    struct Stretch
    {
        double startBeat, startSeconds, bpm;
    };

    const Stretch& stretchAtSeconds (double seconds) const noexcept;

    std::vector<Stretch> stretches;
};

struct ScoreEvent
{
    double seconds;
    juce::MidiMessage message;
};

// What gets played: channel messages in time order, the tempo the play head reports, and
// the time of the last event.
struct Score
{
    std::vector<ScoreEvent> events;
    TempoMap tempo;
    double endSeconds = 0.0;
};

// Reads a standard MIDI file, every track merged. With a tempo given, the file's beats are
// played at that tempo instead of the file's own tempo map. Fails on a file that cannot be
// read, is not a MIDI file, or holds no notes.
juce::Result loadMidiFile (const juce::File& file, std::optional<double> bpm, Score& score);

// A short phrase that suits a preset category ("Bass", "Lead", "Pad", "Stab", "Bell",
// "FX"); other categories get the lead phrase. Played at the given tempo, else 120.
Score demoPhrase (const juce::String& category, std::optional<double> bpm);
} // namespace nightmoor::render

#pragma once

#include "presets/DemoPhrases.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>
#include <bitset>
#include <vector>

namespace nightmoor
{
// Loops the demo phrase of the playing preset's category, in time with the tempo the block
// is rendered at, from the top whenever the preset changes. Started and stopped from the message thread; the notes are written on the
// audio thread, and stopping releases every note the phrase started.
class AuditionPlayer
{
public:
    struct Block
    {
        int numSamples;
        double bpm, sampleRate;
        int presetIndex;
    };

    AuditionPlayer();

    // Message thread.
    void setPlaying (bool shouldPlay) noexcept { requested.store (shouldPlay, std::memory_order_relaxed); }
    bool isPlaying() const noexcept { return requested.load (std::memory_order_relaxed); }

    // Audio thread: true while there are notes to start or to release.
    bool isActive() const noexcept { return playing || isPlaying(); }

    // Audio thread: adds the block's notes to the MIDI; allocates only if the buffer is full.
    void render (juce::MidiBuffer&, const Block&) noexcept;

private:
    const std::vector<PhraseNote>* phraseFor (int preset) const noexcept;
    void releaseAll (juce::MidiBuffer&) noexcept;

    std::atomic<bool> requested { false };
    std::vector<const std::vector<PhraseNote>*> phraseOfPreset; // built before any block
    const std::vector<PhraseNote>* phrase = nullptr;
    int presetIndex = -1;
    std::bitset<128> sounding;
    double position = 0.0; // beats into the loop
    bool playing = false;
};
} // namespace nightmoor

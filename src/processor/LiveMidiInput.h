#pragma once

#include "processor/AuditionPlayer.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <cstdint>

namespace nightmoor
{
// Notes played inside the plug-in itself on their way to the audio thread. The message thread
// pushes short messages (the computer keyboard) into a lock-free FIFO and starts or stops the
// audition; the audio thread merges both into the block's MIDI, so they take exactly the road
// of the host's MIDI, bypass included.
class LiveMidiInput
{
public:
    // Message thread. False when the FIFO is full or the message is not a short message.
    bool push (const juce::MidiMessage& message) noexcept;

    // Before the first block: reserves the merged buffer so that merging never allocates.
    void prepare();

    // Audio thread: the host's MIDI unchanged when nothing is waiting, otherwise a buffer of
    // its own holding the host's events, the waiting messages at sample 0 and the audition's
    // notes for this block.
    juce::MidiBuffer& collect (juce::MidiBuffer& hostMidi, const AuditionPlayer::Block&) noexcept;

    AuditionPlayer audition;

private:
    struct ShortMessage
    {
        std::uint8_t bytes[3] {};
        int size = 0;
    };

    static constexpr int capacity = 512;
    juce::AbstractFifo fifo { capacity };
    std::array<ShortMessage, capacity> messages {};
    juce::MidiBuffer mergedMidi;
};
} // namespace nightmoor

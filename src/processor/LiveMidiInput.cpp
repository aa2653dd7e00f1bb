/*
 * Carries short MIDI messages from the message thread to the audio thread. push copies up to three
 * bytes into a fixed slot array indexed by an AbstractFifo. collect drains every ready slot into a
 * reserved buffer after the host's events, then lets the audition add its notes. prepare must run
 * before the first collect.
 */
#include "processor/LiveMidiInput.h"

namespace nightmoor
{
bool LiveMidiInput::push (const juce::MidiMessage& message) noexcept
{
    const auto size = message.getRawDataSize();

    // Each slot holds three bytes, so longer messages and SysEx are refused.
    if (size < 1 || size > 3 || message.isSysEx())
        return false;

    const auto scope = fifo.write (1);

    if (scope.blockSize1 + scope.blockSize2 < 1)
        return false;

    // Only one slot was asked for, so it lies in whichever of the two regions is non-empty.
    auto& slot = messages[(size_t) (scope.blockSize1 > 0 ? scope.startIndex1 : scope.startIndex2)];
    std::copy_n (message.getRawData(), size, slot.bytes);
    slot.size = size;
    return true;
}

void LiveMidiInput::prepare()
{
    // Room for a full FIFO on top of a busy block of the host's own MIDI.
    mergedMidi.clear();
    mergedMidi.ensureSize (16384);
}

juce::MidiBuffer& LiveMidiInput::collect (juce::MidiBuffer& hostMidi, const AuditionPlayer::Block& block) noexcept
{
    // With nothing waiting, the host's own buffer is returned and nothing is copied.
    if (fifo.getNumReady() == 0 && ! audition.isActive())
        return hostMidi;

    mergedMidi.clear();
    // The host's events keep their sample positions, since the offset is 0.
    mergedMidi.addEvents (hostMidi, 0, -1, 0);

    const auto scope = fifo.read (fifo.getNumReady());
    scope.forEach ([this] (int index)
    {
        const auto& message = messages[(size_t) index];
        mergedMidi.addEvent (message.bytes, message.size, 0);
    });

    audition.render (mergedMidi, block);

    return mergedMidi;
}
} // namespace nightmoor

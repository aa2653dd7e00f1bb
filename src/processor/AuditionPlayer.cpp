#include "processor/AuditionPlayer.h"

#include "presets/FactoryPresets.h"

#include <cmath>

namespace nightmoor
{
AuditionPlayer::AuditionPlayer()
{
    for (const auto& preset : getFactoryPresets())
        phraseOfPreset.push_back (&demoPhraseFor (preset.category));
}

const std::vector<PhraseNote>* AuditionPlayer::phraseFor (int preset) const noexcept
{
    return phraseOfPreset[(size_t) juce::jlimit (0, (int) phraseOfPreset.size() - 1, preset)];
}

void AuditionPlayer::releaseAll (juce::MidiBuffer& midi) noexcept
{
    for (int note = 0; note < (int) sounding.size(); ++note)
        if (sounding[(size_t) note])
            midi.addEvent (juce::MidiMessage::noteOff (1, note), 0);

    sounding.reset();
}

void AuditionPlayer::render (juce::MidiBuffer& midi, const Block& block) noexcept
{
    if (! isPlaying())
    {
        if (playing)
            releaseAll (midi);

        playing = false;
        return;
    }

    // Another preset starts its category's phrase from the top: the preset change cuts every
    // voice, and the new sound is heard at once rather than from the next note of the loop.
    if (! playing || block.presetIndex != presetIndex)
    {
        releaseAll (midi);
        playing = true;
        position = 0.0;
        presetIndex = block.presetIndex;
        phrase = phraseFor (presetIndex);
    }

    if (block.numSamples <= 0)
        return;

    const auto beatsPerSample = block.bpm / (60.0 * block.sampleRate);
    const auto end = position + block.numSamples * beatsPerSample;

    const auto add = [&] (double beat, const juce::MidiMessage& message)
    {
        if (beat < position || beat >= end)
            return false;

        const auto sample = juce::jlimit (0, block.numSamples - 1, (int) ((beat - position) / beatsPerSample));
        midi.addEvent (message, sample);
        return true;
    };

    // Every note ends within its loop, so the loops the block touches hold all its events.
    for (auto loopStart = std::floor (position / demoPhraseBeats) * demoPhraseBeats; loopStart < end; loopStart += demoPhraseBeats)
    {
        for (const auto& note : *phrase)
        {
            const auto key = (size_t) note.note;

            if (add (loopStart + note.beat, juce::MidiMessage::noteOn (1, note.note, (juce::uint8) note.velocity)))
                sounding[key] = true;

            if (sounding[key] && add (loopStart + note.beat + note.lengthBeats, juce::MidiMessage::noteOff (1, note.note)))
                sounding[key] = false;
        }
    }

    position = std::fmod (end, demoPhraseBeats);
}
} // namespace nightmoor

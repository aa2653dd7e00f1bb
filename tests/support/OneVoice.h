#pragma once

#include "dsp/SwaySynth.h"

#include <vector>

namespace nightmoor::test
{
// One voice with a fixed seed, played through the given synthesiser for a number of
// 240-sample blocks; before each block the voice takes the context, and perBlock (block,
// voice) may strike and release notes or look at the voice. Returns the mono output.
template <typename PerBlock>
std::vector<float> playOneVoice (juce::Synthesiser& synth, const dsp::VoiceRenderContext& context, juce::int64 seed, double rate,
                                 int numBlocks, PerBlock&& perBlock)
{
    auto* voice = new dsp::SwayVoice();
    voice->setRandomSeed (seed);
    voice->prepare (rate);
    synth.addVoice (voice);
    synth.addSound (new dsp::NightmoorSound());
    synth.setCurrentPlaybackSampleRate (rate);

    std::vector<float> out;
    juce::AudioBuffer<float> buffer (1, 240);

    for (int block = 0; block < numBlocks; ++block)
    {
        voice->context = context;
        voice->updateEnvelopeParameters();
        perBlock (block, *voice);

        buffer.clear();
        synth.renderNextBlock (buffer, juce::MidiBuffer(), 0, buffer.getNumSamples());
        out.insert (out.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + buffer.getNumSamples());
    }

    return out;
}
} // namespace nightmoor::test

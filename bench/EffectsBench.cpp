#include "dsp/SwayEffects.h"

#include <benchmark/benchmark.h>

namespace
{
using nightmoor::dsp::SwayEffects;
using nightmoor::dsp::VoiceRenderContext;

// Every macro and effect amount at its top: the reverb runs, the delay is longest.
VoiceRenderContext heaviestContext()
{
    VoiceRenderContext c;
    c.fright = c.neon = c.punch = c.space = c.age = 1.0f;
    auto& p = c.patch;
    p.chorusAmount = p.delayMix = p.reverbMix = p.tapeAmount = p.compressorAmount = 1.0f;
    p.stereoWidth = p.delayFeedback = 1.0f;
    p.delayBeats = 2.0f;
    p.reverbSize = 5.0f;
    return c;
}

// One 256-sample stereo block at 48 kHz through the whole chain, fed with fresh noise each time.
void runChain (benchmark::State& state, const VoiceRenderContext& context)
{
    constexpr int blockSize = 256;
    SwayEffects chain;
    chain.setRandomSeed (1);
    chain.prepare (48000.0, blockSize, 2);

    juce::Random random (2);
    juce::AudioBuffer<float> source (2, blockSize);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < blockSize; ++i)
            source.setSample (c, i, 0.6f * (2.0f * random.nextFloat() - 1.0f));

    juce::AudioBuffer<float> buffer (2, blockSize);

    for (auto _ : state)
    {
        buffer.makeCopyOf (source, true);
        chain.process (buffer, context, 0.0f);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }

    state.SetItemsProcessed (state.iterations() * blockSize);
}

// Silence after the tails have died: only the stages that always run (chorus, tape hiss, width,
// limiter, output) should cost anything.
void EffectsChainSilentBlock256 (benchmark::State& state)
{
    constexpr int blockSize = 256;
    SwayEffects chain;
    chain.setRandomSeed (1);
    chain.prepare (48000.0, blockSize, 2);
    juce::AudioBuffer<float> buffer (2, blockSize);
    const auto context = heaviestContext();

    for (auto _ : state)
    {
        buffer.clear();
        chain.process (buffer, context, 0.0f);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }

    state.SetItemsProcessed (state.iterations() * blockSize);
}

void EffectsChainDefaultBlock256 (benchmark::State& state) { runChain (state, VoiceRenderContext {}); }
void EffectsChainHeaviestBlock256 (benchmark::State& state) { runChain (state, heaviestContext()); }
} // namespace

BENCHMARK (EffectsChainDefaultBlock256);
BENCHMARK (EffectsChainHeaviestBlock256);
BENCHMARK (EffectsChainSilentBlock256);

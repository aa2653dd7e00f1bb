#include "dsp/SwaySynth.h"

#include <benchmark/benchmark.h>

#include <ctime>

namespace
{
using nightmoor::Waveform;
using nightmoor::dsp::NightmoorSound;
using nightmoor::dsp::SwayVoice;
using nightmoor::dsp::VoiceRenderContext;

constexpr double sampleRate = 48000.0;
constexpr int blockSize = 256;

// All four layers sounding, crushed and ringed, with vibrato, wobble, gate and a moving
// filter envelope: the most work a voice can be given per sample.
VoiceRenderContext heavyContext()
{
    VoiceRenderContext c;
    c.sway = c.fright = c.neon = c.punch = c.space = c.age = 0.8f;
    auto& p = c.patch;
    p.hardSync = true;
    p.intervalLevel = 0.2f;
    p.filterDecayMs = 1.0e6f; // still falling for the whole run: a new coefficient every sample
    p.filterSustain = 0.0f;
    p.filterEnvAmount = 1.0f;
    p.filterCharacter = 0.8f;
    p.pitchEnvSemitones = 0.5f;
    p.pitchEnvDecayMs = 1.0e6f;
    p.layers[0] = { Waveform::saw, 0.3f, 12.0f, 5.0f, 0.5f, 1.0e6f, 1.0f, true };
    p.layers[1] = { Waveform::pulse, 0.3f, 7.0f, -3.0f, 0.3f, 1.0e6f, 0.6f, true };
    p.layers[2] = { Waveform::triangle, 0.3f, 19.02f, 0.0f, 0.5f, 1.0e6f, 0.8f, true };
    p.layers[3] = { Waveform::sine, 0.3f, -12.0f, 0.0f, 0.5f, 1.0e6f, 0.4f, true };
    return c;
}

// One held note rendered 256 samples at a time, with the per-block context copy and envelope
// refresh the block renderer does. Counters, from the processor time of the timed loop:
// ns_per_sample for one voice, and voices_at_48k, how many such voices one core renders in
// real time.
void runVoice (benchmark::State& state, const VoiceRenderContext& context)
{
    juce::Synthesiser synth;
    auto* voice = new SwayVoice();
    voice->setRandomSeed (1);
    voice->prepare (sampleRate);
    synth.addVoice (voice);
    synth.addSound (new NightmoorSound());
    synth.setCurrentPlaybackSampleRate (sampleRate);
    voice->context = context;
    synth.noteOn (1, 48, 0.9f);

    juce::AudioBuffer<float> buffer (2, blockSize);
    const auto start = std::clock();

    for (auto _ : state)
    {
        buffer.clear();
        voice->context = context;
        voice->updateEnvelopeParameters();
        voice->renderNextBlock (buffer, 0, blockSize);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }

    const auto seconds = static_cast<double> (std::clock() - start) / CLOCKS_PER_SEC;
    const auto samples = static_cast<double> (state.iterations()) * blockSize;
    state.SetItemsProcessed (state.iterations() * blockSize);

    if (seconds > 0.0)
    {
        state.counters["ns_per_sample"] = 1.0e9 * seconds / samples;
        state.counters["voices_at_48k"] = samples / (seconds * sampleRate);
    }
}

void VoiceDefaultPatchBlock256 (benchmark::State& state) { runVoice (state, VoiceRenderContext {}); }
void VoiceHeavyPatchBlock256 (benchmark::State& state) { runVoice (state, heavyContext()); }
} // namespace

BENCHMARK (VoiceDefaultPatchBlock256);
BENCHMARK (VoiceHeavyPatchBlock256);

#include "dsp/SwaySynth.h"
#include "presets/FactoryPresets.h"
#include "support/PresetNamed.h"
#include "support/ProcessorHarness.h"

#include <juce_dsp/juce_dsp.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using nightmoor::test::presetNamed;
using nightmoor::test::ProcessorHarness;

// The hiss, the voice's noise and the tape's grain are white per sample. A project at 96 kHz
// must hear them as loud as one at 48 kHz: what counts is their level below 20 kHz.
namespace
{
// Level in dB of what x holds below maxHz: Welch's average of Hann-windowed power spectra.
double levelBelowDb (const std::vector<float>& x, double sampleRate, double maxHz)
{
    constexpr int order = 12, size = 1 << order;
    juce::dsp::FFT fft (order);
    std::vector<float> frame (2 * size);
    double sum = 0.0, windowPower = 0.0;
    int frames = 0;

    for (int i = 0; i < size; ++i)
    {
        const auto w = 0.5 - 0.5 * std::cos (juce::MathConstants<double>::twoPi * i / size);
        windowPower += w * w;
    }

    for (size_t start = 0; start + size <= x.size(); start += size / 2, ++frames)
    {
        std::fill (frame.begin(), frame.end(), 0.0f);
        for (int i = 0; i < size; ++i)
            frame[(size_t) i] = x[start + (size_t) i] * (float) (0.5 - 0.5 * std::cos (juce::MathConstants<double>::twoPi * i / size));

        fft.performFrequencyOnlyForwardTransform (frame.data(), true);

        for (int k = 1; k * sampleRate / size < maxHz; ++k)
            sum += 2.0 * (double) frame[(size_t) k] * frame[(size_t) k];
    }

    return 10.0 * std::log10 (sum / (frames * windowPower * size) + 1.0e-30);
}

// Two seconds of a preset at a rate, idle, past its first half second.
std::vector<float> idle (const juce::String& preset, double rate)
{
    ProcessorHarness h (rate, 512);
    h.processor->setCurrentProgram (presetNamed (preset));
    h.renderBlock();
    auto out = h.renderSeconds (2.5);
    out.erase (out.begin(), out.begin() + (std::ptrdiff_t) (0.5 * rate));
    return out;
}

// One voice playing nothing but its noise and its note-on burst, through a wide-open filter
// and the gentlest drive, which hardly bends them, for a second from the note-on.
std::vector<float> noiseNote (double rate)
{
    nightmoor::dsp::VoiceRenderContext context;
    auto& p = context.patch;
    p.osc1Level = p.osc2Level = p.subLevel = 0.0f;
    p.noiseLevel = 0.1f;
    p.transientLevel = 0.5f;
    p.cutoffHz = 18000.0f;
    p.resonance = 0.0f;
    p.filterEnvAmount = 0.0f;
    p.drive = 0.0f;
    context.punch = context.age = context.fright = context.sway = 0.0f;
    context.neon = 1.0f;

    nightmoor::dsp::SwaySynthesiser synth;
    synth.addSound (new nightmoor::dsp::NightmoorSound());
    auto* voice = new nightmoor::dsp::SwayVoice();
    voice->setRandomSeed (5);
    voice->prepare (rate);
    synth.addVoice (voice);
    synth.setCurrentPlaybackSampleRate (rate);
    synth.setRenderContext (context);
    synth.noteOn (1, 60, 1.0f);

    std::vector<float> out;
    juce::AudioBuffer<float> block (1, 512);

    while (out.size() < (size_t) rate)
    {
        block.clear();
        synth.renderNextBlock (block, juce::MidiBuffer(), 0, 512);
        out.insert (out.end(), block.getReadPointer (0), block.getReadPointer (0) + 512);
    }

    return out;
}
} // namespace

TEST (NoiseLevel, HissAndNoiseSoundAsLoudAtEveryRate)
{
    // The tape's hiss and grain on an idle preset, heard up to 20 kHz; the voice's noise and
    // burst below 4 kHz, where its filter passes them alike at every rate.
    const auto tape = levelBelowDb (idle ("Howling Tape", 48000.0), 48000.0, 20000.0);
    const auto voice = levelBelowDb (noiseNote (48000.0), 48000.0, 4000.0);

    for (const auto rate : { 44100.0, 96000.0, 192000.0 })
    {
        SCOPED_TRACE (rate);
        EXPECT_NEAR (levelBelowDb (idle ("Howling Tape", rate), rate, 20000.0), tape, 0.3);
        EXPECT_NEAR (levelBelowDb (noiseNote (rate), rate, 4000.0), voice, 0.3);
    }
}

namespace
{
// Power density per bin below maxHz of the first window of x that lasts `seconds`: bin k is
// the same frequency at every rate, and the same sound reads the same at every rate.
std::vector<double> binPowersBelow (const std::vector<float>& x, double sampleRate, double seconds, double maxHz)
{
    const auto order = juce::roundToInt (std::log2 (seconds * sampleRate));
    const auto size = 1 << order;
    juce::dsp::FFT fft (order);
    std::vector<float> frame (2 * (size_t) size, 0.0f);

    for (int i = 0; i < size; ++i)
        frame[(size_t) i] = x[(size_t) i] * (float) (0.5 - 0.5 * std::cos (juce::MathConstants<double>::twoPi * i / size));

    fft.performFrequencyOnlyForwardTransform (frame.data(), true);
    std::vector<double> powers;

    for (int k = 1; k * sampleRate / size < maxHz; ++k)
        powers.push_back ((double) frame[(size_t) k] * frame[(size_t) k] / ((double) size * size));

    return powers;
}

// How far apart two such windows are, bin by bin: the median and the ninth decile of the
// differences, in dB.
struct BinDifferences
{
    double median, ninthDecile;
};

BinDifferences differencesBetween (const std::vector<double>& a, const std::vector<double>& b)
{
    std::vector<double> differences;
    for (size_t k = 0; k < std::min (a.size(), b.size()); ++k)
        differences.push_back (std::abs (10.0 * std::log10 ((a[k] + 1.0e-20) / (b[k] + 1.0e-20))));

    std::sort (differences.begin(), differences.end());
    return { differences[differences.size() / 2], differences[differences.size() * 9 / 10] };
}
} // namespace

TEST (NoiseLevel, TheVoiceDrawsTheSameNoiseAtEveryRate)
{
    // With one seed, the noise below 4 kHz is the same noise, not just as loud: bin by bin, a
    // window of it at 96 or 192 kHz holds what the same window at 48 kHz holds. Noise drawn
    // afresh at each rate would scatter by about 5 dB a bin.
    const auto seconds = 4096.0 / 48000.0;
    const auto reference = binPowersBelow (noiseNote (48000.0), 48000.0, seconds, 4000.0);

    for (const auto rate : { 96000.0, 192000.0 })
    {
        SCOPED_TRACE (rate);
        const auto powers = binPowersBelow (noiseNote (rate), rate, seconds, 4000.0);
        ASSERT_EQ (powers.size(), reference.size());
        const auto apart = differencesBetween (powers, reference);
        EXPECT_LT (apart.median, 0.5);
        EXPECT_LT (apart.ninthDecile, 1.5);
    }
}

TEST (NoiseLevel, TheTapeHissIsTheSameHissAtEveryRate)
{
    // The tape's hiss, too, is drawn alike at every rate: an idle tape preset's window below
    // 4 kHz at 96 or 192 kHz holds what the same window at 48 kHz holds, bin by bin, apart
    // from the grain of the tape's steps, which is drawn at the host's rate. Hiss drawn
    // afresh at each rate scatters by 5 dB (median) and 13 dB (ninth decile).
    const auto seconds = 8192.0 / 48000.0;
    const auto reference = binPowersBelow (idle ("Howling Tape", 48000.0), 48000.0, seconds, 4000.0);

    for (const auto rate : { 96000.0, 192000.0 })
    {
        SCOPED_TRACE (rate);
        const auto powers = binPowersBelow (idle ("Howling Tape", rate), rate, seconds, 4000.0);
        ASSERT_EQ (powers.size(), reference.size());
        const auto apart = differencesBetween (powers, reference);
        EXPECT_LT (apart.median, 2.5);
        EXPECT_LT (apart.ninthDecile, 7.0);
    }
}

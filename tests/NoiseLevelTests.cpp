#include "dsp/SwaySynth.h"
#include "presets/FactoryPresets.h"
#include "support/Measure.h"
#include "support/PresetNamed.h"
#include "support/ProcessorHarness.h"

#include <juce_dsp/juce_dsp.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using nightmoor::test::bandLevelDb;
using nightmoor::test::presetNamed;
using nightmoor::test::ProcessorHarness;

// The hiss, the voice's noise and the tape's grain are white per sample. A project at 96 kHz
// must hear them as loud as one at 48 kHz: what counts is their level below 20 kHz.
namespace
{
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

// A voice that plays nothing but its noise and its note-on burst, through a wide-open filter
// and the gentlest drive, which hardly bends them.
nightmoor::dsp::VoiceRenderContext noiseOnly (float burstLevel)
{
    nightmoor::dsp::VoiceRenderContext context;
    auto& p = context.patch;
    p.osc1Level = p.osc2Level = p.subLevel = 0.0f;
    p.noiseLevel = 0.1f;
    p.transientLevel = burstLevel;
    p.cutoffHz = 18000.0f;
    p.resonance = 0.0f;
    p.filterEnvAmount = 0.0f;
    p.drive = 0.0f;
    context.punch = context.age = context.fright = context.sway = 0.0f;
    context.neon = 1.0f;
    return context;
}

// That voice for a second from the note-on.
std::vector<float> noiseNote (double rate)
{
    const auto context = noiseOnly (0.5f);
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
    const auto tape = bandLevelDb (idle ("Howling Tape", 48000.0), 48000.0, 0.0, 20000.0);
    const auto voice = bandLevelDb (noiseNote (48000.0), 48000.0, 0.0, 4000.0);

    for (const auto rate : { 44100.0, 96000.0, 192000.0 })
    {
        SCOPED_TRACE (rate);
        EXPECT_NEAR (bandLevelDb (idle ("Howling Tape", rate), rate, 0.0, 20000.0), tape, 0.3);
        EXPECT_NEAR (bandLevelDb (noiseNote (rate), rate, 0.0, 4000.0), voice, 0.3);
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

TEST (NoiseLevel, AFixedSeedKeepsTheHissApartFromTheVoicesNoise)
{
    // Renders and tests seed every voice and the hiss from one number. The hiss must still be
    // a noise of its own, as it is for a player, whose generators are seeded apart: drawn from
    // the first voice's numbers, it would add to that voice's noise as one noise.
    ProcessorHarness h (48000.0, 512);
    auto& processor = *h.processor;
    constexpr int blocks = 4, size = 512;

    // The first voice alone, playing its noise, and the tape's hiss alone, on silence.
    processor.synth.setRenderContext (noiseOnly (0.0f));
    processor.synth.noteOn (1, 60, 1.0f);
    nightmoor::dsp::VoiceRenderContext aged;
    aged.age = aged.fright = 1.0f;
    std::vector<float> voice, left, right;

    for (int b = 0; b < blocks; ++b)
    {
        juce::AudioBuffer<float> notes (1, size), hiss (2, size);
        notes.clear();
        hiss.clear();
        processor.synth.renderNextBlock (notes, juce::MidiBuffer(), 0, size);
        processor.effects.process (hiss, aged, 0.0f);
        voice.insert (voice.end(), notes.getReadPointer (0), notes.getReadPointer (0) + size);
        left.insert (left.end(), hiss.getReadPointer (0), hiss.getReadPointer (0) + size);
        right.insert (right.end(), hiss.getReadPointer (1), hiss.getReadPointer (1) + size);
    }

    // Normalised correlation a few samples either way, past the voice's attack: independent
    // noises over this many samples stay within about 0.03 of zero.
    const auto correlation = [&] (const std::vector<float>& a, const std::vector<float>& b, int lag) {
        double ab = 0.0, aa = 0.0, bb = 0.0;
        for (size_t i = size; i + 8 < a.size(); ++i)
        {
            const auto x = (double) a[i], y = (double) b[(size_t) ((int) i + lag)];
            ab += x * y;
            aa += x * x;
            bb += y * y;
        }
        return ab / std::sqrt (aa * bb + 1.0e-30);
    };

    for (int lag = -4; lag <= 4; ++lag)
    {
        SCOPED_TRACE (lag);
        EXPECT_LT (std::abs (correlation (voice, left, lag)), 0.1);
        EXPECT_LT (std::abs (correlation (voice, right, lag)), 0.1);
    }
}

#include "dsp/Chorus.h"
#include "dsp/FastMath.h"

#include <gtest/gtest.h>

#include <cmath>

using nightmoor::dsp::FastFunctions;
using nightmoor::dsp::ModulatedChorus;
using nightmoor::dsp::StandardFunctions;

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 256;

struct Settings
{
    float rateHz, depth, centreMs, feedback, mix;
};

// Three seconds of stereo: a bright 330 Hz saw with silences at the start (while the settings
// still glide from where the chorus starts out) and in the middle, and the settings moved twice
// while it plays, so that every glide and the feedback path are crossed.
float input (int channel, int i, double sampleRate = rate)
{
    const auto t = (double) i / sampleRate;
    const auto phase = std::fmod ((330.0 + 2.0 * channel) * t, 1.0);
    return t < 0.02 || (t > 1.0 && t < 2.0) ? 0.0f : (float) (0.5 * (2.0 * phase - 1.0));
}

Settings settingsAt (int i)
{
    if (i < 30000)
        return { 0.3f, 0.4f, 7.0f, -0.04f, 0.3f };
    if (i < 120000)
        return { 0.56f, 0.6f, 10.0f, 0.12f, 0.42f };
    return { 0.18f, 0.08f, 8.5f, -0.2f, 0.0f };
}

template <typename Process>
juce::AudioBuffer<float> render (int length, Process&& process, double sampleRate = rate)
{
    juce::AudioBuffer<float> buffer (2, length);

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < length; ++i)
            buffer.setSample (c, i, input (c, i, sampleRate));

    juce::dsp::AudioBlock<float> whole (buffer);

    for (int start = 0; start < length; start += blockSize)
        process (whole.getSubBlock ((size_t) start, (size_t) std::min (blockSize, length - start)), settingsAt (start));

    return buffer;
}

float largestDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b, int from = 0)
{
    auto worst = 0.0f;

    for (int c = 0; c < a.getNumChannels(); ++c)
        for (int i = from; i < a.getNumSamples(); ++i)
            worst = std::max (worst, std::abs (a.getSample (c, i) - b.getSample (c, i)));

    return worst;
}

float peakOf (juce::dsp::AudioBlock<float> block)
{
    auto peak = 0.0f;

    for (size_t c = 0; c < block.getNumChannels(); ++c)
        for (size_t i = 0; i < block.getNumSamples(); ++i)
            peak = std::max (peak, std::abs (block.getSample ((int) c, (int) i)));

    return peak;
}

template <typename Functions>
juce::AudioBuffer<float> renderOwn (int length, double sampleRate = rate)
{
    ModulatedChorus chorus;
    chorus.prepare (sampleRate, 2);

    return render (
        length,
        [&chorus] (juce::dsp::AudioBlock<float> block, Settings s) {
            chorus.setParameters (s.rateHz, s.depth, s.centreMs, s.feedback, s.mix);
            chorus.process<Functions> (block, peakOf (block));
        },
        sampleRate);
}
} // namespace

// Against the framework's chorus over the settings the chain's macros reach, through a second
// of silence in which the own chorus rests; and at 8 kHz, where the shortest delays reach
// back only a few dozen samples, fewer than the chorus works out its sweep for at a time.
TEST (Chorus, FollowsTheFrameworkChorusAndRestsThroughSilence)
{
    for (const auto sampleRate : { rate, 8000.0 })
    {
        SCOPED_TRACE (sampleRate);
        const auto length = 3 * (int) sampleRate;

        juce::dsp::Chorus<float> framework;
        framework.prepare ({ sampleRate, (juce::uint32) blockSize, 2 });
        const auto expected = render (
            length,
            [&framework] (juce::dsp::AudioBlock<float> block, Settings s) {
                framework.setRate (s.rateHz);
                framework.setDepth (s.depth);
                framework.setCentreDelay (s.centreMs);
                framework.setFeedback (s.feedback);
                framework.setMix (s.mix);
                framework.process (juce::dsp::ProcessContextReplacing<float> (block));
            },
            sampleRate);

        EXPECT_LT (largestDifference (renderOwn<StandardFunctions> (length, sampleRate), expected), 1.0e-6f);
        // The fast sine moves the sweep by a few millionths of a millisecond: under -80 dB.
        EXPECT_LT (largestDifference (renderOwn<FastFunctions> (length, sampleRate), expected), 1.0e-4f);
    }
}

// Resting is a saving only: the sweep after a silence is where it would be had the chorus run
// through it, and any block size gives the same sound.
TEST (Chorus, RestingKeepsTheSweepInPlaceForAnyBlockSize)
{
    constexpr int length = 3 * (int) rate;
    const auto reference = renderOwn<FastFunctions> (length);

    for (const auto size : { 1, 64, 1000 })
    {
        SCOPED_TRACE (size);
        ModulatedChorus chorus;
        chorus.prepare (rate, 2);

        juce::AudioBuffer<float> buffer (2, length);

        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < length; ++i)
                buffer.setSample (c, i, input (c, i));

        juce::dsp::AudioBlock<float> whole (buffer);
        auto rested = false;

        // The settings change on the same samples as in the reference.
        for (int start = 0; start < length;)
        {
            const auto nextChange = start < 30000 ? 30000 : start < 120000 ? 120000 : length;
            const auto n = std::min ({ size, length - start, nextChange - start, blockSize - start % blockSize });
            const auto s = settingsAt (start - start % blockSize);
            auto block = whole.getSubBlock ((size_t) start, (size_t) n);
            chorus.setParameters (s.rateHz, s.depth, s.centreMs, s.feedback, s.mix);
            chorus.process<FastFunctions> (block, peakOf (block));
            rested = rested || chorus.isResting();
            start += n;
        }

        EXPECT_TRUE (rested);
        EXPECT_LT (largestDifference (buffer, reference), 1.0e-7f);
    }
}

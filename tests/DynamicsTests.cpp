/*
 * Compares the own PeakCompressor and OutputLimiter with JUCE's dsp::Compressor and dsp::Limiter,
 * and checks that their stereo-pair path gives the same samples as their one-instant path. Both
 * processors take a function set as a template argument, and each comparison runs once with
 * StandardFunctions and once with FastFunctions; the fast set gets a slightly wider tolerance.
 * testSignal builds the shared input, and render pushes a fresh copy of it through a processor in
 * 256-sample sub-blocks. largestDifference reduces two results to their worst absolute sample
 * difference.
 */
#include "dsp/Dynamics.h"
#include "dsp/FastMath.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using nightmoor::dsp::FastFunctions;
using nightmoor::dsp::OutputLimiter;
using nightmoor::dsp::PeakCompressor;
using nightmoor::dsp::StandardFunctions;

namespace
{
constexpr double rate = 48000.0;
// One second at rate; testSignal makes two of these.
constexpr int length = 48000;

// Two seconds of stereo: bursts of a 220 Hz tone swelling from -40 dBFS to +6 dBFS and back,
// with silences between, so that every follower attacks, releases and crosses its threshold.
juce::AudioBuffer<float> testSignal()
{
    juce::AudioBuffer<float> buffer (2, 2 * length);

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
        {
            // Each half second is one cycle. For the first 0.4 s of it, swell runs 0 → 1 → 0, so
            // the level goes from -40 dB up to -40 + 46 = +6 dB (about 2.0 in gain) and back. For
            // example, at t = 0.2 s swell is sin (π/2) = 1. The last 0.1 s of each cycle is
            // silent, which gives four bursts in all.
            const auto t = (double) i / rate;
            const auto swell = std::sin (juce::MathConstants<double>::pi * std::fmod (t, 0.5) / 0.4);
            const auto level = std::fmod (t, 0.5) < 0.4 ? juce::Decibels::decibelsToGain (-40.0 + 46.0 * swell) : 0.0;
            // The right channel runs at 223 Hz against the left's 220 Hz, so the two channels
            // carry different samples.
            buffer.setSample (c, i, (float) (level * std::sin (2.0 * juce::MathConstants<double>::pi * (220.0 + 3.0 * c) * t)));
        }

    return buffer;
}

// Runs a processor over the signal in blocks of 256.
template <typename Process>
juce::AudioBuffer<float> render (Process&& process)
{
    // Each call starts from its own new copy, so every processor sees identical input.
    auto buffer = testSignal();
    juce::dsp::AudioBlock<float> whole (buffer);

    // 96000 samples is exactly 375 blocks of 256, so every sub-block is a full 256 samples long.
    for (size_t start = 0; start < whole.getNumSamples(); start += 256)
        process (whole.getSubBlock (start, 256));

    return buffer;
}

// Loops over a's channels and samples, so b must be at least as large as a.
float largestDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    auto worst = 0.0f;

    for (int c = 0; c < a.getNumChannels(); ++c)
        for (int i = 0; i < a.getNumSamples(); ++i)
            worst = std::max (worst, std::abs (a.getSample (c, i) - b.getSample (c, i)));

    return worst;
}
} // namespace

// The own compressor against the framework's, over the settings the chain's macros reach.
TEST (Dynamics, CompressorFollowsTheFrameworkCompressor)
{
    struct Case
    {
        float thresholdDb, ratio, attackMs, releaseMs;
    };

    for (const auto& c : { Case { -24.0f, 6.2f, 3.0f, 80.0f }, Case { -16.08f, 4.088f, 10.2f, 104.0f }, Case { -6.0f, 1.4f, 21.0f, 200.0f } })
    {
        // The threshold identifies the case in any failure message.
        SCOPED_TRACE (c.thresholdDb);
        juce::dsp::Compressor<float> framework;
        // Prepared for the same rate, the same largest block (256) and the same channel count (2)
        // that render uses.
        framework.prepare ({ rate, 256, 2 });
        framework.setThreshold (c.thresholdDb);
        framework.setRatio (c.ratio);
        framework.setAttack (c.attackMs);
        framework.setRelease (c.releaseMs);

        const auto expected = render ([&framework] (juce::dsp::AudioBlock<float> block) {
            framework.process (juce::dsp::ProcessContextReplacing<float> (block));
        });

        // Builds a new compressor on each call, so the standard and fast runs both start from a
        // freshly prepared state. decltype (functions) selects the template argument.
        const auto withFunctions = [&c] (auto functions) {
            PeakCompressor own;
            own.prepare (rate, 2);
            own.setParameters (c.thresholdDb, c.ratio, c.attackMs, c.releaseMs);
            return render ([&own] (juce::dsp::AudioBlock<float> block) { own.process<decltype (functions)> (block); });
        };

        EXPECT_LT (largestDifference (withFunctions (StandardFunctions {}), expected), 1.0e-6f);
        // The fast power: 2 ulp or so of a gain below 1, well under -100 dB.
        EXPECT_LT (largestDifference (withFunctions (FastFunctions {}), expected), 2.0e-6f);
    }
}

TEST (Dynamics, LimiterFollowsTheFrameworkLimiter)
{
    juce::dsp::Limiter<float> framework;
    framework.prepare ({ rate, 256, 2 });
    framework.setThreshold (-0.25f);
    framework.setRelease (55.0f);
    // Reset so that the framework limiter starts from rest before the first block.
    framework.reset();

    const auto expected = render ([&framework] (juce::dsp::AudioBlock<float> block) {
        framework.process (juce::dsp::ProcessContextReplacing<float> (block));
    });

    const auto withFunctions = [] (auto functions) {
        OutputLimiter own;
        own.prepare (rate, 2);
        own.setParameters (-0.25f, 55.0f);
        return render ([&own] (juce::dsp::AudioBlock<float> block) { own.process<decltype (functions)> (block); });
    };

    EXPECT_LT (largestDifference (withFunctions (StandardFunctions {}), expected), 1.0e-6f);
    EXPECT_LT (largestDifference (withFunctions (FastFunctions {}), expected), 2.0e-6f);
}

TEST (Dynamics, QuietSignalPassesUntouchedAndResetBringsTheFollowerToRest)
{
    PeakCompressor compressor;
    compressor.prepare (rate, 2);
    compressor.setParameters (-24.0f, 4.0f, 3.0f, 80.0f);

    juce::AudioBuffer<float> buffer (2, 256);

    for (int i = 0; i < 256; ++i)
        for (int c = 0; c < 2; ++c)
            buffer.setSample (c, i, 0.05f * std::sin (0.1f * (float) i));

    const auto before = buffer;
    compressor.process<FastFunctions> (juce::dsp::AudioBlock<float> (buffer));

    EXPECT_EQ (largestDifference (before, buffer), 0.0f); // -26 dBFS stays under -24 dB
    // The follower tracked the signal even though no gain was applied, so reset has a non-zero
    // envelope to clear.
    EXPECT_GT (compressor.getLargestEnvelope(), 0.01f);
    compressor.reset();
    EXPECT_EQ (compressor.getLargestEnvelope(), 0.0f);
}

// A stereo pair runs two instants to a frame; any other number of channels runs one instant at
// a time. Both must give every channel the same samples, whatever the block lengths.
TEST (Dynamics, StereoPairsMatchTheOneInstantPath)
{
    const auto stereo = testSignal();
    // The third channel repeats channel 0. Preparing for three channels sends the processor down
    // the one-instant path, and only the first two channels are compared.
    juce::AudioBuffer<float> threeChannels (3, stereo.getNumSamples());
    threeChannels.copyFrom (0, 0, stereo, 0, 0, stereo.getNumSamples());
    threeChannels.copyFrom (1, 0, stereo, 1, 0, stereo.getNumSamples());
    threeChannels.copyFrom (2, 0, stereo, 0, 0, stereo.getNumSamples());

    // Takes the buffer by value, so each run works on its own copy of the input.
    const auto run = [] (juce::AudioBuffer<float> buffer, auto&& process) {
        juce::dsp::AudioBlock<float> whole (buffer);
        size_t start = 0;

        // Odd and even lengths, so that pairs straddle the ends of blocks.
        for (size_t length = 1; start < whole.getNumSamples(); length = length % 300 + 37)
        {
            // The last block is cut to whatever samples remain.
            const auto n = std::min (length, whole.getNumSamples() - start);
            process (whole.getSubBlock (start, n));
            start += n;
        }

        return buffer;
    };

    const auto expectSameFirstTwo = [] (const juce::AudioBuffer<float>& paired, const juce::AudioBuffer<float>& single) {
        // An ASSERT inside this void lambda returns from the lambda, so only the first mismatch of
        // a comparison is reported.
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < paired.getNumSamples(); ++i)
                ASSERT_EQ (paired.getSample (c, i), single.getSample (c, i)) << "channel " << c << ", sample " << i;
    };

    {
        SCOPED_TRACE ("compressor");
        PeakCompressor pairCompressor, singleCompressor;
        pairCompressor.prepare (rate, 2);
        singleCompressor.prepare (rate, 3);

        for (auto* c : { &pairCompressor, &singleCompressor })
            c->setParameters (-24.0f, 6.2f, 3.0f, 80.0f);

        expectSameFirstTwo (run (stereo, [&] (juce::dsp::AudioBlock<float> b) { pairCompressor.process<FastFunctions> (b); }),
                            run (threeChannels, [&] (juce::dsp::AudioBlock<float> b) { singleCompressor.process<FastFunctions> (b); }));
    }

    {
        SCOPED_TRACE ("limiter");
        OutputLimiter pairLimiter, singleLimiter;
        pairLimiter.prepare (rate, 2);
        singleLimiter.prepare (rate, 3);

        for (auto* l : { &pairLimiter, &singleLimiter })
            l->setParameters (-0.25f, 55.0f);

        expectSameFirstTwo (run (stereo, [&] (juce::dsp::AudioBlock<float> b) { pairLimiter.process<FastFunctions> (b); }),
                            run (threeChannels, [&] (juce::dsp::AudioBlock<float> b) { singleLimiter.process<FastFunctions> (b); }));
    }
}

#include "dsp/NoiseUpsampler.h"

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <vector>

using nightmoor::dsp::NoiseUpsampler;
namespace noise = nightmoor::dsp::noise;

TEST (NoiseUpsampler, KeepsItsClockBetween44And88Kilohertz)
{
    struct Case
    {
        double voiceRate;
        int stages;
    };

    for (const auto c : { Case { 22050.0, 0 }, Case { 44100.0, 0 }, Case { 48000.0, 0 }, Case { 64000.0, 0 }, Case { 88200.0, 1 },
                          Case { 96000.0, 1 }, Case { 176400.0, 2 }, Case { 192000.0, 2 }, Case { 384000.0, 3 }, Case { 768000.0, 4 },
                          Case { 1536000.0, 5 }, Case { 3072000.0, 5 } })
    {
        EXPECT_EQ (noise::stagesFor (c.voiceRate), c.stages) << c.voiceRate;
    }
}

namespace
{
// Amplitude of the component at `cycles` per sample in x (a sine's peak), past the first
// `settle` samples.
double amplitudeAt (const std::vector<float>& x, double cycles, size_t settle)
{
    std::complex<double> sum;
    for (size_t i = settle; i < x.size(); ++i)
        sum += (double) x[i] * std::polar (1.0, -juce::MathConstants<double>::twoPi * cycles * (double) i);
    return 2.0 * std::abs (sum) / (double) (x.size() - settle);
}
} // namespace

TEST (NoiseUpsampler, BringsWhatItDrawsUpWithoutItsImages)
{
    // A sine drawn at 0.3 of the clock's rate comes out at every voice rate as that sine, at
    // its level, and its images (the clock's rate less it, and beyond) at least 50 dB down.
    for (int stages = 1; stages <= noise::maxStages; ++stages)
    {
        SCOPED_TRACE (stages);
        NoiseUpsampler upsampler;
        upsampler.start (stages, 0);
        const auto factor = upsampler.getFactor();
        int drawn = 0;
        std::vector<float> out;

        for (int i = 0; i < 4096 * factor; ++i)
            out.push_back (upsampler.next ([&] { return (float) std::sin (juce::MathConstants<double>::twoPi * 0.3 * drawn++); }));

        const auto settle = (size_t) (64 * factor);
        EXPECT_NEAR (amplitudeAt (out, 0.3 / factor, settle), 1.0, 0.01);

        for (int image = 1; image < factor; ++image)
            for (const auto cycles : { image - 0.3, image + 0.3 })
                EXPECT_LT (amplitudeAt (out, cycles / factor, settle), 0.00316) << "image at " << cycles << " of the clock";
    }
}

TEST (NoiseUpsampler, OneSampleInEachClockPeriodIsWhatWasDrawn)
{
    // So the noise at 96 or 192 kHz holds the very numbers drawn at 48 kHz, delayed.
    for (int stages = 1; stages <= 3; ++stages)
    {
        SCOPED_TRACE (stages);
        NoiseUpsampler upsampler;
        upsampler.start (stages, 0);
        const auto factor = upsampler.getFactor();
        std::vector<float> drawn, out;

        for (int i = 0; i < 64 * factor; ++i)
            out.push_back (upsampler.next ([&] { drawn.push_back ((float) ((drawn.size() * 7919) % 101) / 50.0f - 1.0f); return drawn.back(); }));

        // Find the delay at which every factor-th sample matches, then hold it everywhere.
        int matches = 0;
        for (int delay = 0; delay < 16 * factor && matches == 0; ++delay)
        {
            int same = 0;
            for (size_t n = 0; n < 32; ++n)
                same += out[(size_t) delay + n * (size_t) factor] == drawn[n] ? 1 : 0;
            matches = same == 32 ? 1 : 0;
        }

        EXPECT_EQ (matches, 1);
    }
}

TEST (NoiseUpsampler, SkippingCountsTheDrawsItPassesBy)
{
    // Skipping n samples leaves the clock where n samples of next() leave it, and says how
    // many draws that was.
    for (const auto skipped : { 0, 1, 2, 3, 5, 8, 13, 64 })
    {
        NoiseUpsampler played, skipping;
        played.start (2, 0);
        skipping.start (2, 0);

        for (auto* u : { &played, &skipping })
            for (int i = 0; i < 3; ++i)
                u->next ([] { return 0.0f; });

        int draws = 0;
        for (int i = 0; i < skipped; ++i)
            played.next ([&] { ++draws; return 0.0f; });

        EXPECT_EQ (skipping.skip (skipped), draws) << skipped;

        int nextPlayed = 0, nextSkipping = 0;
        for (int i = 0; i < 9; ++i)
        {
            played.next ([&] { nextPlayed += i + 1; return 0.0f; });
            skipping.next ([&] { nextSkipping += i + 1; return 0.0f; });
        }
        EXPECT_EQ (nextPlayed, nextSkipping) << skipped;
    }
}

TEST (NoiseUpsampler, TicksOnTheSamplesOfTheSynthesisersClock)
{
    // Voices started at different samples draw on the same ones: those whose number is a
    // multiple of the clock's period. That lets a row of voices draw together.
    for (const auto first : { 0, 1, 2, 3, 4, 5, 7, 1001 })
    {
        NoiseUpsampler upsampler;
        upsampler.start (2, first);
        int sample = first, firstDraw = -1;

        while (firstDraw < 0)
        {
            upsampler.next ([&] { firstDraw = sample; return 0.0f; });
            ++sample;
        }

        EXPECT_EQ (firstDraw % 4, 0) << first;
        EXPECT_LT (firstDraw - first, 4) << first;
    }
}

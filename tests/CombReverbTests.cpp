#include "dsp/CombReverb.h"

#include <gtest/gtest.h>

#include <cmath>

using nightmoor::dsp::CombReverb;

namespace
{
// Bursts of a decaying 180 Hz saw, so that the tails run out between them, with the settings
// moved between bursts (room, damping, width, wet and dry, and a frozen stretch).
float input (int channel, int i, double rate)
{
    const auto t = (double) i / rate;
    const auto since = std::fmod (t, 0.75);
    const auto phase = std::fmod ((180.0 + 5.0 * channel) * t, 1.0);
    return since < 0.2 ? (float) (0.6 * std::exp (-8.0 * since) * (2.0 * phase - 1.0)) : 0.0f;
}

juce::Reverb::Parameters settingsAt (int i, double rate)
{
    juce::Reverb::Parameters p;
    const auto burst = (int) ((double) i / (0.75 * rate));
    p.roomSize = 0.3f + 0.2f * (float) (burst % 3);
    p.damping = 0.7f - 0.25f * (float) (burst % 2);
    p.width = burst % 2 == 0 ? 1.0f : 0.4f;
    p.wetLevel = 0.2f + 0.1f * (float) (burst % 4);
    p.dryLevel = burst == 2 ? 0.3f : 0.0f;
    p.freezeMode = burst == 3 ? 1.0f : 0.0f;
    return p;
}

template <typename Reverb>
juce::AudioBuffer<float> render (Reverb& reverb, double rate, int channels, int blockSize)
{
    const auto length = (int) (4.0 * rate);
    juce::AudioBuffer<float> buffer (channels, length);

    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < length; ++i)
            buffer.setSample (c, i, input (c, i, rate));

    reverb.setSampleRate (rate);

    for (int start = 0; start < length; start += blockSize)
    {
        const auto n = std::min (blockSize, length - start);
        reverb.setParameters (settingsAt (start, rate));

        if (channels == 2)
            reverb.processStereo (buffer.getWritePointer (0, start), buffer.getWritePointer (1, start), n);
        else
            reverb.processMono (buffer.getWritePointer (0, start), n);
    }

    return buffer;
}
} // namespace

// Sample for sample what the framework's reverb gives, at the rates and in the layouts the
// chain uses it, in blocks shorter and longer than its lines; at 400 Hz the shortest line
// holds two samples.
TEST (CombReverb, GivesTheFrameworkReverbsOutput)
{
    struct Case
    {
        double rate;
        int blockSize;
    };

    for (const auto c : { Case { 44100.0, 256 }, Case { 48000.0, 256 }, Case { 96000.0, 256 }, Case { 22050.0, 256 },
                          Case { 48000.0, 1 }, Case { 48000.0, 3000 }, Case { 400.0, 256 } })
        for (const auto channels : { 1, 2 })
        {
            SCOPED_TRACE (c.rate);
            SCOPED_TRACE (c.blockSize);
            SCOPED_TRACE (channels);
            juce::Reverb framework;
            CombReverb own;
            const auto expected = render (framework, c.rate, channels, c.blockSize);
            const auto actual = render (own, c.rate, channels, c.blockSize);

            auto worst = 0.0f;
            for (int ch = 0; ch < channels; ++ch)
                for (int i = 0; i < expected.getNumSamples(); ++i)
                    worst = std::max (worst, std::abs (expected.getSample (ch, i) - actual.getSample (ch, i)));

            EXPECT_EQ (worst, 0.0f);
            EXPECT_GT (expected.getMagnitude (0, expected.getNumSamples()), 0.01f);
        }
}

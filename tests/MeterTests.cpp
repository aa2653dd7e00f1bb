/*
 * Drives MeterProcessor with constant or silent blocks and reads its atomic dB levels and clip
 * flags. prepare sets the release coefficient from the sample rate, puts both levels on the -90 dB
 * floor and clears the clip flags. processOutput then takes each block's peak from the first two
 * channels. It jumps straight up to a louder peak and eases down towards a quieter one by the
 * coefficient once per block.
 */
#include "dsp/MeterProcessor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using nightmoor::dsp::MeterProcessor;

namespace
{
juce::AudioBuffer<float> constantBlock (int channels, int samples, const std::vector<float>& levelPerChannel)
{
    juce::AudioBuffer<float> buffer (channels, samples);

    for (int c = 0; c < channels; ++c)
        juce::FloatVectorOperations::fill (buffer.getWritePointer (c), levelPerChannel[(size_t) c], samples);

    return buffer;
}

juce::AudioBuffer<float> silence (int channels, int samples = 256)
{
    juce::AudioBuffer<float> buffer (channels, samples);
    buffer.clear();
    return buffer;
}

float left (const MeterProcessor& m) { return m.leftLevelDb.load (std::memory_order_acquire); }
float right (const MeterProcessor& m) { return m.rightLevelDb.load (std::memory_order_acquire); }
} // namespace

TEST (Meter, ReleaseCoefficientGivesAFallOfAboutHalfASecondAt256SampleBlocks)
{
    struct Case
    {
        double sampleRate;
        float expected;
    };

    // Even at 1 Hz the coefficient is expected to be exp(-1), not near zero.
    const Case cases[] = { { 44100.0, 0.98718f }, { 48000.0, 0.98822f }, { 96000.0, 0.99409f }, { 1.0, std::exp (-1.0f) } };

    EXPECT_FLOAT_EQ (MeterProcessor {}.getReleaseCoefficient(), 0.85f);

    for (const auto& c : cases)
    {
        MeterProcessor meter;
        meter.prepare (c.sampleRate);
        EXPECT_NEAR (meter.getReleaseCoefficient(), c.expected, 1e-5f) << c.sampleRate;
    }
}

TEST (Meter, RisesAtOnceAndFallsBlockByBlockTowardsTheFloor)
{
    MeterProcessor meter;
    meter.prepare (44100.0);
    EXPECT_EQ (left (meter), -90.0f);

    meter.processOutput (constantBlock (2, 256, { 0.5f, 1.0f }));
    // A peak of 0.5 reads 20 log10 0.5 = -6.0206 dB; left and right each come from their own
    // channel.
    EXPECT_NEAR (left (meter), -6.0206f, 1e-3f);
    EXPECT_NEAR (right (meter), 0.0f, 1e-6f);

    // One silent block: 0 x 0.98718 + (-90) x 0.01282.
    meter.processOutput (silence (2));
    EXPECT_NEAR (right (meter), -1.154f, 2e-3f);

    auto previous = right (meter);
    // Each silent block can only lower the level, and never below the floor; after 2000 blocks the
    // level sits within 0.01 dB of -90.
    for (int block = 0; block < 2000; ++block)
    {
        meter.processOutput (silence (2));
        EXPECT_LE (right (meter), previous);
        EXPECT_GE (right (meter), -90.0f);
        previous = right (meter);
    }

    EXPECT_NEAR (right (meter), -90.0f, 0.01f);

    // A louder block jumps straight back up, a quieter one only pulls the level down slowly.
    meter.processOutput (constantBlock (2, 256, { 0.1f, 0.1f }));
    EXPECT_NEAR (left (meter), -20.0f, 1e-3f);
    meter.processOutput (constantBlock (2, 256, { 0.01f, 0.01f }));
    // Worked: -19.744 - 0.513 = -20.256 dB, one release step from -20 towards -40.
    EXPECT_NEAR (left (meter), -20.0f * 0.98718f - 40.0f * (1.0f - 0.98718f), 1e-3f);

    // A block with no samples reads as silence.
    meter.processOutput (silence (2, 0));
    // From -20.256, one step towards -90 gives about -21.15.
    EXPECT_LT (left (meter), -20.2f);
}

TEST (Meter, ClipFlagsAreStickyUntilPrepare)
{
    struct Case
    {
        float peak;
        bool clips;
    };

    // The clip threshold lies between 0.98 and 0.985, and a negative peak counts by its magnitude.
    const Case cases[] = { { 0.98f, false }, { 0.86f, false }, { 0.985f, true }, { 1.0f, true }, { -0.99f, true }, { 3.0f, true } };

    for (const auto& c : cases)
    {
        MeterProcessor meter;
        meter.prepare (48000.0);

        auto block = silence (2);
        // Only the right channel peaks, so the left flag must stay clear.
        block.setSample (1, 100, c.peak);
        meter.processOutput (block);
        EXPECT_FALSE (meter.leftClip.load()) << c.peak;
        EXPECT_EQ (meter.rightClip.load(), c.clips) << c.peak;

        for (int i = 0; i < 50; ++i)
            meter.processOutput (silence (2));

        EXPECT_EQ (meter.rightClip.load(), c.clips) << c.peak;

        // Only prepare clears the flag and puts the level back on the floor.
        meter.prepare (48000.0);
        EXPECT_FALSE (meter.rightClip.load());
        EXPECT_EQ (right (meter), -90.0f);
    }
}

TEST (Meter, MonoShowsTheSameOnBothSidesAndExtraChannelsAreIgnored)
{
    MeterProcessor meter;
    meter.prepare (44100.0);

    // The one channel feeds both sides; 0.99 is past the clip threshold found above.
    meter.processOutput (constantBlock (1, 64, { 0.99f }));
    EXPECT_EQ (left (meter), right (meter));
    EXPECT_NEAR (left (meter), 20.0f * std::log10 (0.99f), 1e-4f);
    EXPECT_TRUE (meter.leftClip.load());
    EXPECT_TRUE (meter.rightClip.load());

    meter.processOutput (silence (1));
    EXPECT_EQ (left (meter), right (meter));

    MeterProcessor wide;
    wide.prepare (44100.0);
    // The third channel's full-scale 1.0 neither sets a level nor trips a clip flag.
    wide.processOutput (constantBlock (3, 64, { 0.25f, 0.5f, 1.0f }));
    EXPECT_NEAR (left (wide), -12.0412f, 1e-3f);
    EXPECT_NEAR (right (wide), -6.0206f, 1e-3f);
    EXPECT_FALSE (wide.leftClip.load());
    EXPECT_FALSE (wide.rightClip.load());

    // No channels: nothing is measured, nothing changes.
    wide.processOutput (juce::AudioBuffer<float> (0, 64));
    EXPECT_NEAR (left (wide), -12.0412f, 1e-3f);
}

/*
 * Checks HissGenerator's static stepping against juce::Random: next moves a seed on by one draw,
 * uniformOf gives the float that draw yields, and jump(n).advance moves a seed on by n draws in
 * one call. The second test relies on all three agreeing, so that each channel can walk its own
 * stride through one shared sequence.
 */
#include "dsp/HissGenerator.h"

#include <gtest/gtest.h>

#include <vector>

using nightmoor::dsp::HissGenerator;

TEST (HissGenerator, StepsAndJumpsAsTheFrameworkGeneratorDoes)
{
    // Zero and a seed wider than 32 bits are tested alongside an ordinary one.
    for (const juce::int64 seed : { juce::int64 { 0 }, juce::int64 { 4242 }, juce::int64 { 0xfedcba987654 } })
    {
        juce::Random random (seed);
        auto stepped = seed;

        for (int i = 1; i <= 3000; ++i)
        {
            const auto expected = random.nextFloat();
            stepped = HissGenerator::next (stepped);
            ASSERT_EQ (HissGenerator::uniformOf (stepped), expected) << "draw " << i;
            ASSERT_EQ (stepped, random.getSeed());

            // Jumps are compared for every count below 20 and for each multiple of 97.
            if (i % 97 == 0 || i < 20)
            {
                ASSERT_EQ (HissGenerator::jump ((size_t) i).advance (seed), random.getSeed()) << "jump of " << i;
            }
        }
    }
}

// Drawing per channel with a jump of the channel count gives each channel the numbers it
// gets when every sample draws for all its channels in turn.
TEST (HissGenerator, ChannelByChannelDrawsMatchSampleMajorDraws)
{
    for (const size_t channels : { 1u, 2u, 5u })
    {
        constexpr size_t samples = 300;
        juce::Random random (77);
        std::vector<float> sampleMajor;

        for (size_t i = 0; i < samples * channels; ++i)
            sampleMajor.push_back (random.nextFloat());

        const auto stride = HissGenerator::jump (channels);
        juce::int64 channelSeed = 77;

        for (size_t c = 0; c < channels; ++c)
        {
            // Channel c reads draw c + 1 first, so each channel's start is one step past the
            // previous channel's.
            channelSeed = HissGenerator::next (channelSeed);
            auto seed = channelSeed;

            for (size_t i = 0; i < samples; ++i)
            {
                ASSERT_EQ (HissGenerator::uniformOf (seed), sampleMajor[i * channels + c]) << c << ", " << i;
                seed = stride.advance (seed);
            }
        }
    }
}

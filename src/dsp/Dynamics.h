#pragma once

#include "dsp/Lanes.h"

#include <juce_dsp/juce_dsp.h>

#include <vector>

namespace nightmoor::dsp
{
// Feed-forward compressor with the framework compressor's ballistics and gain law: a peak
// follower per channel (attack when the level rises, release when it falls) and, at or above
// the threshold, a gain of (envelope / threshold)^(1 / ratio - 1). Below the threshold the gain
// is exactly 1 and nothing but the follower runs, so a quiet signal costs one step per sample.
// Up to four channels run side by side in the lanes of a Frame, one instant at a time: the
// follower is a chain from sample to sample, and the lanes let the channels share it.
class PeakCompressor
{
public:
    using Frame = Lanes4;
    static constexpr size_t frameChannels = 4;

    void prepare (double newSampleRate, int channelCount);
    void reset() noexcept;

    // Times in milliseconds; below 1 microsecond a time is instant, as in the framework.
    void setParameters (float thresholdDb, float ratio, float attackMs, float releaseMs) noexcept;

    // Channels beyond the prepared ones are left alone.
    template <typename Functions>
    void process (const juce::dsp::AudioBlock<float>& block) noexcept;

    // The largest follower value over the channels, for telling when the compressor is at rest.
    float getLargestEnvelope() const noexcept;

    // The followers of channels first.. first + 3 (past the prepared ones: zero, and not kept).
    Frame loadEnvelopes (size_t first) const noexcept;
    void storeEnvelopes (size_t first, Frame envelope) noexcept;

    // One instant of a frame's channels: the follower steps and the gain is applied.
    template <typename Functions>
    NIGHTMOOR_LANE_INLINE Frame step (Frame x, Frame& envelope) const noexcept
    {
        envelope = follow (lanes::abs (x), envelope);
        return applyGain<Functions> (x, envelope);
    }

    // Two instants of a stereo pair in one frame: left and right, then left and right one
    // sample later. The followers (lanes 0 and 1 of envelope) step twice, and the gain law runs
    // once for both instants instead of on two half-empty frames.
    template <typename Functions>
    NIGHTMOOR_LANE_INLINE Frame stepPair (Frame x, Frame& envelope) const noexcept
    {
        const auto level = lanes::abs (x);
        const auto first = follow (level, envelope);
        envelope = follow (__builtin_shufflevector (level, level, 2, 3, 2, 3), first);
        return applyGain<Functions> (x, __builtin_shufflevector (first, envelope, 0, 1, 4, 5));
    }

    // Four instants of a stereo pair in eight lanes, as stepPair twice, with the gain law run
    // once for all of them: one AVX register's worth where the processor has them.
    using Quad = Lanes8;

    template <typename Functions>
    NIGHTMOOR_LANE_INLINE Quad stepQuad (Quad x, Frame& envelope) const noexcept
    {
        const auto level = lanes::abs (x);
        const auto first = follow (__builtin_shufflevector (level, level, 0, 1, 2, 3), envelope);
        const auto second = follow (__builtin_shufflevector (level, level, 2, 3, 2, 3), first);
        const auto third = follow (__builtin_shufflevector (level, level, 4, 5, 6, 7), second);
        envelope = follow (__builtin_shufflevector (level, level, 6, 7, 6, 7), third);
        return applyGain<Functions> (x, __builtin_shufflevector (__builtin_shufflevector (first, second, 0, 1, 4, 5),
                                                                 __builtin_shufflevector (third, envelope, 0, 1, 4, 5),
                                                                 0, 1, 2, 3, 4, 5, 6, 7));
    }

private:
    NIGHTMOOR_LANE_INLINE Frame follow (Frame level, Frame envelope) const noexcept
    {
        return level + lanes::select (level > envelope, lanes::splat<Frame> (attackCoefficient), lanes::splat<Frame> (releaseCoefficient)) * (envelope - level);
    }

    // The gain law runs on every lane at once, and only when some lane is over.
    template <typename Functions, typename T>
    NIGHTMOOR_LANE_INLINE T applyGain (T x, T envelope) const noexcept
    {
        const auto over = envelope >= threshold;
        auto anyOver = false;

        for (int i = 0; i < laneCountOf<T>; ++i)
            anyOver = anyOver || over[i] != 0;

        if (anyOver)
            x = lanes::select (over, x * Functions::pow (envelope * thresholdInverse, gainExponent), x);

        return x;
    }

    float coefficientFor (float timeMs) const noexcept;

    double sampleRate = 44100.0;
    float threshold = 1.0f, thresholdInverse = 1.0f, gainExponent = 0.0f;
    float attackCoefficient = 0.0f, releaseCoefficient = 0.0f;
    std::vector<float> envelopes;
};

// The framework limiter's design: a gentle compressor (-10 dB, 4:1, 2 ms / 200 ms), the makeup
// that brings its ceiling back up to the threshold, a brick-wall compressor (1000:1, instant
// attack) at the threshold, then a clip at full scale.
class OutputLimiter
{
public:
    void prepare (double sampleRate, int channelCount);
    void reset() noexcept;
    void setParameters (float thresholdDb, float releaseMs) noexcept;

    template <typename Functions>
    void process (const juce::dsp::AudioBlock<float>& block) noexcept;

private:
    PeakCompressor gentle, brickWall;
    float makeupGain = 1.0f;
};
} // namespace nightmoor::dsp

#include "dsp/Dynamics.h"

#include "dsp/FastMath.h"

#include <algorithm>
#include <cmath>

namespace nightmoor::dsp
{
namespace
{
constexpr float gentleThresholdDb = -10.0f;
constexpr float gentleRatio = 4.0f;

// Runs perInstant (frame in, frame out) over the block, four channels at a time, after
// begin (first channel) and before end (first channel) of each group of channels. A stereo
// pair goes through perQuad four instants at a time (PeakCompressor::stepQuad), what is left
// through perPair two at a time (PeakCompressor::stepPair), and an odd last instant through
// perInstant.
template <typename Begin, typename PerInstant, typename PerPair, typename PerQuad, typename End>
NIGHTMOOR_LANE_INLINE void forEachFrame (const juce::dsp::AudioBlock<float>& block, size_t channels, Begin&& begin, PerInstant&& perInstant,
                                         PerPair&& perPair, PerQuad&& perQuad, End&& end) noexcept
{
    using Frame = PeakCompressor::Frame;
    const auto numSamples = block.getNumSamples();

    for (size_t first = 0; first < channels; first += PeakCompressor::frameChannels)
    {
        const auto count = std::min (PeakCompressor::frameChannels, channels - first);
        float* pointers[PeakCompressor::frameChannels] {};

        for (size_t c = 0; c < count; ++c)
            pointers[c] = block.getChannelPointer (first + c);

        begin (first);
        size_t i = 0;

        if (count == 2)
        {
            auto* const left = pointers[0];
            auto* const right = pointers[1];

            for (; i + 3 < numSamples; i += 4)
            {
                const auto x = perQuad (PeakCompressor::Quad { left[i], right[i], left[i + 1], right[i + 1],
                                                               left[i + 2], right[i + 2], left[i + 3], right[i + 3] });

                for (size_t k = 0; k < 4; ++k)
                {
                    left[i + k] = x[2 * k];
                    right[i + k] = x[2 * k + 1];
                }
            }

            for (; i + 1 < numSamples; i += 2)
            {
                const auto x = perPair (Frame { left[i], right[i], left[i + 1], right[i + 1] });
                left[i] = x[0];
                right[i] = x[1];
                left[i + 1] = x[2];
                right[i + 1] = x[3];
            }
        }

        for (; i < numSamples; ++i)
        {
            Frame x {};

            for (size_t c = 0; c < count; ++c)
                x[c] = pointers[c][i];

            x = perInstant (x);

            for (size_t c = 0; c < count; ++c)
                pointers[c][i] = x[c];
        }

        end (first);
    }
}
} // namespace

void PeakCompressor::prepare (double newSampleRate, int channelCount)
{
    sampleRate = newSampleRate;
    envelopes.assign (static_cast<size_t> (std::max (channelCount, 0)), 0.0f);
}

void PeakCompressor::reset() noexcept
{
    std::fill (envelopes.begin(), envelopes.end(), 0.0f);
}

float PeakCompressor::coefficientFor (float timeMs) const noexcept
{
    if (timeMs < 1.0e-3f)
        return 0.0f;

    const auto expFactor = -2.0 * juce::MathConstants<double>::pi * 1000.0 / sampleRate;
    return static_cast<float> (std::exp (expFactor / timeMs));
}

void PeakCompressor::setParameters (float thresholdDb, float ratio, float attackMs, float releaseMs) noexcept
{
    threshold = juce::Decibels::decibelsToGain (thresholdDb, -200.0f);
    thresholdInverse = 1.0f / threshold;
    gainExponent = 1.0f / ratio - 1.0f;
    attackCoefficient = coefficientFor (attackMs);
    releaseCoefficient = coefficientFor (releaseMs);
}

template <typename Functions>
NIGHTMOOR_WIDE_CLONES void PeakCompressor::process (const juce::dsp::AudioBlock<float>& block) noexcept
{
    Frame envelope {};
    // Everything here is forced inline: a Quad passed to a function built without AVX would
    // travel differently from how the AVX build of this one hands it over.
    forEachFrame (
        block, std::min (block.getNumChannels(), envelopes.size()),
        [&] (size_t first) __attribute__ ((always_inline)) { envelope = loadEnvelopes (first); },
        [&] (Frame x) __attribute__ ((always_inline)) { return step<Functions> (x, envelope); },
        [&] (Frame x) __attribute__ ((always_inline)) { return stepPair<Functions> (x, envelope); },
        [&] (Quad x) __attribute__ ((always_inline)) { return stepQuad<Functions> (x, envelope); },
        [&] (size_t first) __attribute__ ((always_inline)) { storeEnvelopes (first, envelope); });
}

PeakCompressor::Frame PeakCompressor::loadEnvelopes (size_t first) const noexcept
{
    Frame envelope {};

    for (size_t c = 0; c < frameChannels && first + c < envelopes.size(); ++c)
        envelope[c] = envelopes[first + c];

    return envelope;
}

void PeakCompressor::storeEnvelopes (size_t first, Frame envelope) noexcept
{
    for (size_t c = 0; c < frameChannels && first + c < envelopes.size(); ++c)
        envelopes[first + c] = envelope[c];
}

float PeakCompressor::getLargestEnvelope() const noexcept
{
    return envelopes.empty() ? 0.0f : *std::max_element (envelopes.begin(), envelopes.end());
}

void OutputLimiter::prepare (double sampleRate, int channelCount)
{
    gentle.prepare (sampleRate, channelCount);
    brickWall.prepare (sampleRate, channelCount);
    gentle.setParameters (gentleThresholdDb, gentleRatio, 2.0f, 200.0f);
    reset();
}

void OutputLimiter::reset() noexcept
{
    gentle.reset();
    brickWall.reset();
}

void OutputLimiter::setParameters (float thresholdDb, float releaseMs) noexcept
{
    brickWall.setParameters (thresholdDb, 1000.0f, 0.001f, releaseMs);

    // The gentle stage lowers a full-scale peak by 10 dB x (1 - 1/4); the makeup gives back half
    // of that, as the framework limiter does, and lifts the threshold to full scale.
    const auto gentleReduction = static_cast<float> (std::pow (10.0, -gentleThresholdDb * (1.0 - 1.0 / gentleRatio) / 40.0));
    makeupGain = gentleReduction * juce::Decibels::decibelsToGain (-thresholdDb, -100.0f);
}

template <typename Functions>
NIGHTMOOR_WIDE_CLONES void OutputLimiter::process (const juce::dsp::AudioBlock<float>& block) noexcept
{
    // Both stages and the makeup in one pass: the two followers' chains overlap.
    using Frame = PeakCompressor::Frame;
    using Quad = PeakCompressor::Quad;
    Frame gentleEnvelope {}, brickWallEnvelope {};
    const auto makeup = makeupGain;

    // The makeup, then a clip at full scale.
    const auto finish = [makeup] (auto x) __attribute__ ((always_inline)) {
        x *= makeup;
        x = lanes::select (x > 1.0f, lanes::splat<decltype (x)> (1.0f), x);
        return lanes::select (x < -1.0f, lanes::splat<decltype (x)> (-1.0f), x);
    };

    // Forced inline throughout, as in the compressor.
    forEachFrame (
        block, block.getNumChannels(),
        [&] (size_t first) __attribute__ ((always_inline)) {
            gentleEnvelope = gentle.loadEnvelopes (first);
            brickWallEnvelope = brickWall.loadEnvelopes (first);
        },
        [&] (Frame x) __attribute__ ((always_inline)) { return finish (brickWall.step<Functions> (gentle.step<Functions> (x, gentleEnvelope), brickWallEnvelope)); },
        [&] (Frame x) __attribute__ ((always_inline)) {
            return finish (brickWall.stepPair<Functions> (gentle.stepPair<Functions> (x, gentleEnvelope), brickWallEnvelope));
        },
        [&] (Quad x) __attribute__ ((always_inline)) {
            return finish (brickWall.stepQuad<Functions> (gentle.stepQuad<Functions> (x, gentleEnvelope), brickWallEnvelope));
        },
        [&] (size_t first) __attribute__ ((always_inline)) {
            gentle.storeEnvelopes (first, gentleEnvelope);
            brickWall.storeEnvelopes (first, brickWallEnvelope);
        });
}

template void PeakCompressor::process<FastFunctions> (const juce::dsp::AudioBlock<float>&) noexcept;
template void PeakCompressor::process<StandardFunctions> (const juce::dsp::AudioBlock<float>&) noexcept;
template void OutputLimiter::process<FastFunctions> (const juce::dsp::AudioBlock<float>&) noexcept;
template void OutputLimiter::process<StandardFunctions> (const juce::dsp::AudioBlock<float>&) noexcept;
} // namespace nightmoor::dsp

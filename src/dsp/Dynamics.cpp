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
void PeakCompressor::process (const juce::dsp::AudioBlock<float>& block) noexcept
{
    const auto channels = std::min (block.getNumChannels(), envelopes.size());
    const auto numSamples = block.getNumSamples();

    for (size_t c = 0; c < channels; ++c)
    {
        auto* samples = block.getChannelPointer (c);
        auto envelope = envelopes[c];

        for (size_t i = 0; i < numSamples; ++i)
        {
            const auto level = std::abs (samples[i]);
            envelope = level + (level > envelope ? attackCoefficient : releaseCoefficient) * (envelope - level);

            if (envelope >= threshold)
                samples[i] *= Functions::pow (envelope * thresholdInverse, gainExponent);
        }

        envelopes[c] = envelope;
    }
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
void OutputLimiter::process (const juce::dsp::AudioBlock<float>& block) noexcept
{
    gentle.process<Functions> (block);
    brickWall.process<Functions> (block);

    for (size_t c = 0; c < block.getNumChannels(); ++c)
    {
        auto* samples = block.getChannelPointer (c);

        for (size_t i = 0; i < block.getNumSamples(); ++i)
            samples[i] = juce::jlimit (-1.0f, 1.0f, samples[i] * makeupGain);
    }
}

template void PeakCompressor::process<FastFunctions> (const juce::dsp::AudioBlock<float>&) noexcept;
template void PeakCompressor::process<StandardFunctions> (const juce::dsp::AudioBlock<float>&) noexcept;
template void OutputLimiter::process<FastFunctions> (const juce::dsp::AudioBlock<float>&) noexcept;
template void OutputLimiter::process<StandardFunctions> (const juce::dsp::AudioBlock<float>&) noexcept;
} // namespace nightmoor::dsp

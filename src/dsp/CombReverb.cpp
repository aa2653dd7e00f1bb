#include "dsp/CombReverb.h"

namespace nightmoor::dsp
{
namespace
{
// Rounded to a multiple of about 7e-9, as the framework does on these processors: the tail
// ends in exact zeros instead of lingering in denormal range. (Without fast-math options the
// compiler keeps both steps.)
inline float undenormalised (float x) noexcept
{
    x += 0.1f;
    x -= 0.1f;
    return x;
}

inline void step (int& index, int size) noexcept
{
    if (++index == size)
        index = 0;
}
} // namespace

void CombReverb::Line::setSize (int size)
{
    if (size != static_cast<int> (buffer.size()))
    {
        buffer.assign (static_cast<size_t> (std::max (size, 1)), 0.0f);
        index = 0;
    }

    clear();
}

void CombReverb::Line::clear() noexcept
{
    last = 0.0f;
    std::fill (buffer.begin(), buffer.end(), 0.0f);
}

float CombReverb::Channel::process (float input, float damp, float feedbackLevel) noexcept
{
    auto out = 0.0f;

    for (auto& comb : combs)
    {
        const auto size = static_cast<int> (comb.buffer.size());
        const auto output = comb.buffer[static_cast<size_t> (comb.index)];
        comb.last = undenormalised ((output * (1.0f - damp)) + (comb.last * damp));
        comb.buffer[static_cast<size_t> (comb.index)] = undenormalised (input + (comb.last * feedbackLevel));
        step (comb.index, size);
        out += output;
    }

    for (auto& allPass : allPasses)
    {
        const auto size = static_cast<int> (allPass.buffer.size());
        const auto buffered = allPass.buffer[static_cast<size_t> (allPass.index)];
        allPass.buffer[static_cast<size_t> (allPass.index)] = undenormalised (out + (buffered * 0.5f));
        step (allPass.index, size);
        out = buffered - out;
    }

    return out;
}

CombReverb::CombReverb()
{
    setParameters ({});
    setSampleRate (44100.0);
}

void CombReverb::setSampleRate (double sampleRate)
{
    static constexpr short combTunings[] = { 1116, 1188, 1277, 1356, 1422, 1491, 1557, 1617 };
    static constexpr short allPassTunings[] = { 556, 441, 341, 225 };
    constexpr int stereoSpread = 23;
    const auto intSampleRate = static_cast<int> (sampleRate);

    for (int c = 0; c < 2; ++c)
    {
        const auto spread = c * stereoSpread;

        for (int i = 0; i < numCombs; ++i)
            channels[(size_t) c].combs[(size_t) i].setSize ((intSampleRate * (combTunings[i] + spread)) / 44100);

        for (int i = 0; i < numAllPasses; ++i)
            channels[(size_t) c].allPasses[(size_t) i].setSize ((intSampleRate * (allPassTunings[i] + spread)) / 44100);
    }

    constexpr double glideSeconds = 0.01;

    for (auto* value : { &damping, &feedback, &dryGain, &wetGain1, &wetGain2 })
        value->reset (sampleRate, glideSeconds);
}

void CombReverb::setParameters (const juce::Reverb::Parameters& newParameters) noexcept
{
    const auto wet = newParameters.wetLevel * 3.0f;
    dryGain.setTargetValue (newParameters.dryLevel * 2.0f);
    wetGain1.setTargetValue (0.5f * wet * (1.0f + newParameters.width));
    wetGain2.setTargetValue (0.5f * wet * (1.0f - newParameters.width));

    const auto frozen = newParameters.freezeMode >= 0.5f;
    gain = frozen ? 0.0f : 0.015f;
    damping.setTargetValue (frozen ? 0.0f : newParameters.damping * 0.4f);
    feedback.setTargetValue (frozen ? 1.0f : newParameters.roomSize * 0.28f + 0.7f);
}

void CombReverb::reset() noexcept
{
    for (auto& channel : channels)
    {
        for (auto& comb : channel.combs)
            comb.clear();

        for (auto& allPass : channel.allPasses)
            allPass.clear();
    }
}

void CombReverb::processStereo (float* left, float* right, int numSamples) noexcept
{
    for (int i = 0; i < numSamples; ++i)
    {
        const auto input = (left[i] + right[i]) * gain;
        const auto damp = damping.getNextValue();
        const auto feedbackLevel = feedback.getNextValue();
        const auto outL = channels[0].process (input, damp, feedbackLevel);
        const auto outR = channels[1].process (input, damp, feedbackLevel);

        const auto dry = dryGain.getNextValue();
        const auto wet1 = wetGain1.getNextValue();
        const auto wet2 = wetGain2.getNextValue();
        left[i] = outL * wet1 + outR * wet2 + left[i] * dry;
        right[i] = outR * wet1 + outL * wet2 + right[i] * dry;
    }
}

void CombReverb::processMono (float* samples, int numSamples) noexcept
{
    for (int i = 0; i < numSamples; ++i)
    {
        const auto input = samples[i] * gain;
        const auto damp = damping.getNextValue();
        const auto feedbackLevel = feedback.getNextValue();
        const auto output = channels[0].process (input, damp, feedbackLevel);

        const auto dry = dryGain.getNextValue();
        const auto wet1 = wetGain1.getNextValue();
        samples[i] = output * wet1 + samples[i] * dry;
    }
}
} // namespace nightmoor::dsp

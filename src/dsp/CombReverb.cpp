#include "dsp/CombReverb.h"

#include <algorithm>
#include <limits>

namespace nightmoor::dsp
{
namespace
{
// Rounded to a multiple of about 7e-9, as the framework does on these processors: the tail
// ends in exact zeros instead of lingering in denormal range. (Without fast-math options the
// compiler keeps both steps.)
template <typename T>
NIGHTMOOR_LANE_INLINE void undenormalise (T& x) noexcept
{
    x += 0.1f;
    x -= 0.1f;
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
    std::fill (buffer.begin(), buffer.end(), 0.0f);
}

int CombReverb::Channel::samplesToWrap() const noexcept
{
    auto samples = std::numeric_limits<int>::max();

    for (const auto& comb : combs)
        samples = std::min (samples, static_cast<int> (comb.buffer.size()) - comb.index);

    for (const auto& allPass : allPasses)
        samples = std::min (samples, static_cast<int> (allPass.buffer.size()) - allPass.index);

    return samples;
}

float CombReverb::Channel::process (int i, float input, float damp, float feedbackLevel) noexcept
{
    static_assert (laneCountOf<Lanes8> == numCombs);
    Lanes8 outputs;

    for (int j = 0; j < numCombs; ++j)
        outputs[j] = combs[(size_t) j].buffer[static_cast<size_t> (combs[(size_t) j].index + i)];

    lasts = (outputs * (1.0f - damp)) + (lasts * damp);
    undenormalise (lasts);
    auto written = input + (lasts * feedbackLevel);
    undenormalise (written);
    auto out = 0.0f;

    for (int j = 0; j < numCombs; ++j)
    {
        combs[(size_t) j].buffer[static_cast<size_t> (combs[(size_t) j].index + i)] = written[j];
        out += outputs[j];
    }

    for (auto& allPass : allPasses)
    {
        auto& slot = allPass.buffer[static_cast<size_t> (allPass.index + i)];
        const auto buffered = slot;
        slot = out + (buffered * 0.5f);
        undenormalise (slot);
        out = buffered - out;
    }

    return out;
}

void CombReverb::Channel::advance (int numSamples) noexcept
{
    const auto move = [numSamples] (Line& line) {
        line.index += numSamples;

        if (line.index == static_cast<int> (line.buffer.size()))
            line.index = 0;
    };

    std::for_each (combs.begin(), combs.end(), move);
    std::for_each (allPasses.begin(), allPasses.end(), move);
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
        channels[(size_t) c].lasts = Lanes8 {};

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
        channel.lasts = Lanes8 {};

        for (auto& comb : channel.combs)
            comb.clear();

        for (auto& allPass : channel.allPasses)
            allPass.clear();
    }
}

void CombReverb::processStereo (float* left, float* right, int numSamples) noexcept
{
    for (int start = 0; start < numSamples;)
    {
        const auto run = std::min ({ numSamples - start, channels[0].samplesToWrap(), channels[1].samplesToWrap() });

        for (int i = 0; i < run; ++i)
        {
            auto& l = left[start + i];
            auto& r = right[start + i];
            const auto input = (l + r) * gain;
            const auto damp = damping.getNextValue();
            const auto feedbackLevel = feedback.getNextValue();
            const auto outL = channels[0].process (i, input, damp, feedbackLevel);
            const auto outR = channels[1].process (i, input, damp, feedbackLevel);

            const auto dry = dryGain.getNextValue();
            const auto wet1 = wetGain1.getNextValue();
            const auto wet2 = wetGain2.getNextValue();
            l = outL * wet1 + outR * wet2 + l * dry;
            r = outR * wet1 + outL * wet2 + r * dry;
        }

        channels[0].advance (run);
        channels[1].advance (run);
        start += run;
    }
}

void CombReverb::processMono (float* samples, int numSamples) noexcept
{
    for (int start = 0; start < numSamples;)
    {
        const auto run = std::min (numSamples - start, channels[0].samplesToWrap());

        for (int i = 0; i < run; ++i)
        {
            auto& sample = samples[start + i];
            const auto input = sample * gain;
            const auto damp = damping.getNextValue();
            const auto feedbackLevel = feedback.getNextValue();
            const auto output = channels[0].process (i, input, damp, feedbackLevel);

            const auto dry = dryGain.getNextValue();
            const auto wet1 = wetGain1.getNextValue();
            sample = output * wet1 + sample * dry;
        }

        channels[0].advance (run);
        start += run;
    }
}
} // namespace nightmoor::dsp

#include "dsp/Chorus.h"

#include "dsp/FastMath.h"
#include "dsp/Glide.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace nightmoor::dsp
{
namespace
{
constexpr double glideSeconds = 0.05;
constexpr float sweepMs = 20.0f; // the delay swings by this much times the LFO's amplitude
constexpr float depthToAmplitude = 0.5f;
constexpr float longestCentreMs = 100.0f;
} // namespace

ModulatedChorus::ModulatedChorus()
{
    setParameters (1.0f, 0.25f, 7.0f, 0.0f, 0.5f);
}

void ModulatedChorus::prepare (double newSampleRate, int channelCount)
{
    sampleRate = newSampleRate;
    lfoStep = juce::MathConstants<float>::twoPi / static_cast<float> (sampleRate);

    // As far as the framework's chorus reaches: the longest centre delay plus the widest swing.
    longestDelay = static_cast<int> (std::ceil ((sweepMs * depthToAmplitude + longestCentreMs) * sampleRate / 1000.0));
    const auto length = juce::nextPowerOfTwo (longestDelay + 2);
    lineMask = length - 1;

    const auto channels = static_cast<size_t> (std::max (channelCount, 0));
    lines.assign (channels, std::vector<float> (static_cast<size_t> (length), 0.0f));
    lastOutputs.assign (channels, 0.0f);

    for (auto* value : { &lfoRate, &lfoDepth, &feedbackGain, &dryGain, &wetGain })
        value->reset (sampleRate, glideSeconds);

    reset();
}

void ModulatedChorus::reset() noexcept
{
    for (auto& line : lines)
        std::fill (line.begin(), line.end(), 0.0f);

    std::fill (lastOutputs.begin(), lastOutputs.end(), 0.0f);
    writeIndex = 0;
    quietWrites = longestDelay;
    resting = false;
    lfoPhase = 0.0f;

    for (auto* value : { &lfoRate, &lfoDepth, &feedbackGain, &dryGain, &wetGain })
        value->setCurrentAndTargetValue (value->getTargetValue());
}

void ModulatedChorus::setParameters (float rateHz, float depth, float newCentreDelayMs, float feedback, float mix) noexcept
{
    lfoRate.setTargetValue (rateHz);
    lfoDepth.setTargetValue (depth * depthToAmplitude);
    centreDelayMs = std::clamp (newCentreDelayMs, 1.0f, longestCentreMs);
    feedbackGain.setTargetValue (feedback);
    dryGain.setTargetValue (1.0f - mix);
    wetGain.setTargetValue (mix);
}

float ModulatedChorus::advanceLfo() noexcept
{
    const auto phase = lfoPhase;
    auto next = phase + lfoRate.getNextValue() * lfoStep;

    while (next >= juce::MathConstants<float>::twoPi)
        next -= juce::MathConstants<float>::twoPi;

    lfoPhase = next;
    return phase;
}

template <typename Functions>
NIGHTMOOR_WIDE_CLONES void ModulatedChorus::process (const juce::dsp::AudioBlock<float>& block, float inputPeak) noexcept
{
    const auto numSamples = block.getNumSamples();
    const auto numChannels = std::min (block.getNumChannels(), lines.size());

    if (inputPeak < quietLevel && quietWrites >= longestDelay)
    {
        rest (numSamples);
        return;
    }

    resting = false;
    const auto samplesPerMs = sampleRate / 1000.0;
    const auto maxDelay = static_cast<float> (longestDelay);
    auto loudestWrite = 0.0f;

    // A run at a time: the LFO and the glides step sample by sample first; the sweep's sine
    // and the delay it sets then go through a loop of their own, which the compiler vectorises;
    // then each channel's line.
    constexpr size_t runLength = 32;
    using Run = std::array<float, runLength>;
    Run lfos, depths, fractions, feedbacks, drys, wets;
    std::array<int, runLength> wholes;

    for (size_t start = 0; start < numSamples; start += runLength)
    {
        const auto n = std::min (runLength, numSamples - start);

        // The LFO reads its phase before it moves, as the framework's oscillator does.
        for (size_t i = 0; i < n; ++i)
            lfos[i] = advanceLfo() - juce::MathConstants<float>::pi;

        fillGlide (lfoDepth, depths.data(), n);
        fillGlide (feedbackGain, feedbacks.data(), n);
        fillGlide (dryGain, drys.data(), n);
        fillGlide (wetGain, wets.data(), n);

        for (size_t i = 0; i < n; ++i)
        {
            const auto lfo = Functions::sin (lfos[i]) * depths[i];
            const auto delayMs = std::max (1.0f, sweepMs * lfo + centreDelayMs);
            const auto delay = std::clamp (static_cast<float> (delayMs * samplesPerMs), 0.0f, maxDelay);
            wholes[i] = static_cast<int> (delay);
            fractions[i] = delay - static_cast<float> (wholes[i]);
        }

        for (size_t c = 0; c < numChannels; ++c)
        {
            auto& line = lines[c];
            auto* const samples = block.getChannelPointer (c) + start;
            auto lastOutput = lastOutputs[c];
            auto index = writeIndex;

            for (size_t i = 0; i < n; ++i)
            {
                auto& sample = samples[i];
                const auto written = sample - lastOutput;
                line[static_cast<size_t> (index)] = written;
                loudestWrite = std::max (loudestWrite, std::abs (written));

                const auto newer = line[static_cast<size_t> ((index - wholes[i]) & lineMask)];
                const auto older = line[static_cast<size_t> ((index - wholes[i] - 1) & lineMask)];
                const auto delayed = newer + fractions[i] * (older - newer);

                lastOutput = delayed * feedbacks[i];
                sample = delayed * wets[i] + sample * drys[i];
                index = (index + 1) & lineMask;
            }

            lastOutputs[c] = lastOutput;
        }

        writeIndex = (writeIndex + static_cast<int> (n)) & lineMask;
    }

    quietWrites = loudestWrite < quietLevel ? static_cast<int> (std::min<size_t> (static_cast<size_t> (longestDelay), static_cast<size_t> (quietWrites) + numSamples)) : 0;
}

void ModulatedChorus::rest (size_t numSamples) noexcept
{
    // Everything in the line is quiet: it is emptied once, so that sound coming back finds
    // the chorus as a reset would leave it, and the LFO and the glides move on as if running.
    if (! resting)
    {
        for (auto& line : lines)
            std::fill (line.begin(), line.end(), 0.0f);

        std::fill (lastOutputs.begin(), lastOutputs.end(), 0.0f);
        resting = true;
    }

    // Glides step one sample at a time too: a skip rounds differently, and the sweep would
    // then depend on where the blocks fall.
    for (size_t i = 0; i < numSamples; ++i)
        advanceLfo();

    for (auto* value : { &lfoDepth, &feedbackGain, &dryGain, &wetGain })
        for (size_t i = 0; i < numSamples && value->isSmoothing(); ++i)
            value->getNextValue();
}

template void ModulatedChorus::process<FastFunctions> (const juce::dsp::AudioBlock<float>&, float) noexcept;
template void ModulatedChorus::process<StandardFunctions> (const juce::dsp::AudioBlock<float>&, float) noexcept;
} // namespace nightmoor::dsp

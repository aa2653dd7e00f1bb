#include "dsp/Chorus.h"

#include "dsp/FastMath.h"

#include <algorithm>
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
void ModulatedChorus::process (const juce::dsp::AudioBlock<float>& block, float inputPeak) noexcept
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

    for (size_t i = 0; i < numSamples; ++i)
    {
        // The LFO reads its phase before it moves, as the framework's oscillator does.
        const auto lfo = Functions::sin (advanceLfo() - juce::MathConstants<float>::pi) * lfoDepth.getNextValue();

        const auto delayMs = std::max (1.0f, sweepMs * lfo + centreDelayMs);
        const auto delay = std::clamp (static_cast<float> (delayMs * samplesPerMs), 0.0f, maxDelay);
        const auto whole = static_cast<int> (delay);
        const auto fraction = delay - static_cast<float> (whole);
        const auto feedback = feedbackGain.getNextValue();
        const auto dry = dryGain.getNextValue();
        const auto wet = wetGain.getNextValue();

        for (size_t c = 0; c < numChannels; ++c)
        {
            auto& line = lines[c];
            auto& sample = block.getChannelPointer (c)[i];
            const auto written = sample - lastOutputs[c];
            line[static_cast<size_t> (writeIndex)] = written;
            loudestWrite = std::max (loudestWrite, std::abs (written));

            const auto newer = line[static_cast<size_t> ((writeIndex - whole) & lineMask)];
            const auto older = line[static_cast<size_t> ((writeIndex - whole - 1) & lineMask)];
            const auto delayed = newer + fraction * (older - newer);

            lastOutputs[c] = delayed * feedback;
            sample = delayed * wet + sample * dry;
        }

        writeIndex = (writeIndex + 1) & lineMask;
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

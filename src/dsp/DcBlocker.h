#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <cmath>

namespace nightmoor::dsp
{
// First-order high-pass at a few hertz. The voices' saturating filter and pulse shapes leave
// a small offset that the echo and reverb feedback would otherwise build up into a large one.
class DcBlocker
{
public:
    static constexpr double cornerHz = 5.0;
    static constexpr int maxChannels = 2;

    void prepare (double sampleRate)
    {
        pole = static_cast<float> (std::exp (-juce::MathConstants<double>::twoPi * cornerHz / std::max (sampleRate, 1.0)));
        reset();
    }

    void reset() noexcept
    {
        previousInput.fill (0.0f);
        previousOutput.fill (0.0f);
    }

    // Filters the first two channels in place (the processor has at most two).
    void process (juce::AudioBuffer<float>& buffer) noexcept
    {
        const auto channels = std::min (buffer.getNumChannels(), maxChannels);
        const auto numSamples = buffer.getNumSamples();
        std::array<int, maxChannels> running {};
        int numRunning = 0;

        // At rest and fed silence a channel gives silence: nothing to do.
        for (int c = 0; c < channels; ++c)
            if (previousInput[(size_t) c] != 0.0f || previousOutput[(size_t) c] != 0.0f || ! isSilent (buffer.getReadPointer (c), numSamples))
                running[(size_t) numRunning++] = c;

        // Each sample waits on the one before; two channels go through one loop, so that
        // their chains overlap.
        if (numRunning == 2)
        {
            auto* left = buffer.getWritePointer (running[0]);
            auto* right = buffer.getWritePointer (running[1]);
            auto [xl, xr] = previousInput;
            auto [yl, yr] = previousOutput;

            for (int i = 0; i < numSamples; ++i)
            {
                yl = step (left[i], xl, yl);
                yr = step (right[i], xr, yr);
                left[i] = yl;
                right[i] = yr;
            }

            previousInput = { xl, xr };
            previousOutput = { yl, yr };
        }
        else if (numRunning == 1)
        {
            const auto c = (size_t) running[0];
            auto* samples = buffer.getWritePointer (running[0]);
            auto x1 = previousInput[c], y1 = previousOutput[c];

            for (int i = 0; i < numSamples; ++i)
                samples[i] = y1 = step (samples[i], x1, y1);

            previousInput[c] = x1;
            previousOutput[c] = y1;
        }
    }

private:
    // One sample in, the filtered one out; x1 takes the input.
    float step (float x, float& x1, float y1) const noexcept
    {
        const auto y = x - x1 + pole * y1;
        x1 = x;
        return y;
    }

    static bool isSilent (const float* samples, int numSamples) noexcept
    {
        const auto range = juce::FloatVectorOperations::findMinAndMax (samples, numSamples);
        return range.getStart() == 0.0f && range.getEnd() == 0.0f;
    }

    float pole = 0.999f;
    std::array<float, maxChannels> previousInput {}, previousOutput {};
};
} // namespace nightmoor::dsp

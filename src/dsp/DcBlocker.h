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

        for (int c = 0; c < channels; ++c)
        {
            auto* samples = buffer.getWritePointer (c);
            auto x1 = previousInput[(size_t) c];
            auto y1 = previousOutput[(size_t) c];

            // At rest and fed silence it gives silence: nothing to do.
            if (x1 == 0.0f && y1 == 0.0f && isSilent (samples, buffer.getNumSamples()))
                continue;

            for (int i = 0; i < buffer.getNumSamples(); ++i)
            {
                const auto x = samples[i];
                y1 = x - x1 + pole * y1;
                x1 = x;
                samples[i] = y1;
            }

            previousInput[(size_t) c] = x1;
            previousOutput[(size_t) c] = y1;
        }
    }

private:
    static bool isSilent (const float* samples, int numSamples) noexcept
    {
        const auto range = juce::FloatVectorOperations::findMinAndMax (samples, numSamples);
        return range.getStart() == 0.0f && range.getEnd() == 0.0f;
    }

    float pole = 0.999f;
    std::array<float, maxChannels> previousInput {}, previousOutput {};
};
} // namespace nightmoor::dsp

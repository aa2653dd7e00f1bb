#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <cstddef>

namespace nightmoor::dsp
{
// The next numSamples values of a glide, into out. A glide that has arrived hands out its
// target, so a run of it is filled at once.
inline void fillGlide (juce::SmoothedValue<float>& glide, float* out, size_t numSamples) noexcept
{
    if (! glide.isSmoothing())
    {
        std::fill_n (out, numSamples, glide.getTargetValue());
        return;
    }

    for (size_t i = 0; i < numSamples; ++i)
        out[i] = glide.getNextValue();
}
} // namespace nightmoor::dsp

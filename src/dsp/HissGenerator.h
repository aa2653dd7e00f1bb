#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <cstdint>
#include <limits>

namespace nightmoor::dsp
{
// juce::Random's generator (a 48-bit linear congruential one, the high 32 bits as the number)
// stepped here inline, and jumped ahead any number of steps, so that the hiss can be drawn
// channel by channel yet be the same numbers in the same places.
struct HissGenerator
{
    static constexpr std::uint64_t multiplier = 0x5deece66dULL, increment = 11, mask = 0xffffffffffffULL;
    static constexpr size_t runLength = 64;

    // n steps at once: seed -> a seed + b.
    struct Jump
    {
        std::uint64_t a = 1, b = 0;
        juce::int64 advance (juce::int64 seed) const noexcept { return static_cast<juce::int64> ((a * static_cast<std::uint64_t> (seed) + b) & mask); }
    };

    static juce::int64 next (juce::int64 seed) noexcept { return Jump { multiplier, increment }.advance (seed); }

    static Jump jump (size_t steps) noexcept
    {
        // Square and multiply on the affine map.
        Jump result, power { multiplier, increment };

        for (; steps > 0; steps >>= 1)
        {
            if ((steps & 1) != 0)
                result = { (power.a * result.a) & mask, (power.a * result.b + power.b) & mask };

            power = { (power.a * power.a) & mask, (power.a * power.b + power.b) & mask };
        }

        return result;
    }

    // Random::nextFloat() of the number this seed gives.
    static float uniformOf (juce::int64 seed) noexcept
    {
        const auto number = static_cast<juce::uint32> (static_cast<int> (seed >> 16));
        const auto u = static_cast<float> (number) / 4294967296.0f;
        return u == 1.0f ? 1.0f - std::numeric_limits<float>::epsilon() : u;
    }
};
} // namespace nightmoor::dsp

/*
 * Draws uniform floats below 1 for several voices at once, one juce::Random stream per lane, each
 * 48-bit seed stepped with HissGenerator's multiply, add and mask. RandomVectors supplies the
 * vectors for half a row of seeds and its 32-bit numbers; LaneRandom<L> steps both halves, joins
 * their numbers into one row and scales it. The float version does the same for one voice through
 * HissGenerator.
 */
#pragma once

#include "dsp/HissGenerator.h"
#include "dsp/Lanes.h"

#include <cstdint>
#include <limits>
#include <utility>

namespace nightmoor::dsp::voice
{
// juce::Random's generator, one stream per lane: the noise takes two numbers per voice and
// sample. Each lane gives exactly what juce::Random::nextFloat() gives for its seed. The
// 48-bit seeds need 64-bit lanes, so a row's seeds are kept in two halves.
template <int numLanes>
struct RandomVectors;

#define NIGHTMOOR_RANDOM_VECTORS(lanes)                                                                \
    template <>                                                                                        \
    struct RandomVectors<lanes>                                                                        \
    {                                                                                                  \
        typedef std::uint64_t Seeds __attribute__ ((vector_size (lanes / 2 * sizeof (std::uint64_t)))); \
        typedef std::uint32_t Bits __attribute__ ((vector_size (lanes / 2 * sizeof (std::uint32_t))));  \
        typedef std::uint32_t AllBits __attribute__ ((vector_size (lanes * sizeof (std::uint32_t))));   \
    };

NIGHTMOOR_RANDOM_VECTORS (4)
NIGHTMOOR_RANDOM_VECTORS (8)
NIGHTMOOR_RANDOM_VECTORS (16)
#undef NIGHTMOOR_RANDOM_VECTORS

template <typename L>
struct LaneRandom
{
    static constexpr int numLanes = laneCountOf<L>;
    static constexpr int half = numLanes / 2;
    using Seeds = typename RandomVectors<numLanes>::Seeds;
    using Bits = typename RandomVectors<numLanes>::Bits;
    using AllBits = typename RandomVectors<numLanes>::AllBits;

    NIGHTMOOR_LANE_INLINE L nextFloat() noexcept
    {
        low = (low * HissGenerator::multiplier + HissGenerator::increment) & HissGenerator::mask;
        high = (high * HissGenerator::multiplier + HissGenerator::increment) & HissGenerator::mask;
        // Shifting right by 16 and narrowing to 32 bits keeps the seed's high 32 bits; the shuffle
        // puts low's lanes first and high's after, so lane l's number lands at index l.
        const auto bits = joined (__builtin_convertvector (low >> 16, Bits), __builtin_convertvector (high >> 16, Bits),
                                  std::make_index_sequence<(size_t) numLanes>());
        // Multiplying by 2^-32 is exact, as uniformOf's division is, so each lane rounds as the
        // scalar code does; a number near 2^32 still rounds to 1.0, which the next line moves
        // below 1.
        const auto result = __builtin_convertvector (bits, L) * (1.0f / 4294967296.0f);
        return lanes::select (result == 1.0f, lanes::splat<L> (1.0f - std::numeric_limits<float>::epsilon()), result);
    }

    // With 8 lanes, lane 5 is high[1].
    std::uint64_t& seed (int lane) noexcept { return lane < half ? low[lane] : high[lane - half]; }

    template <size_t... lanes>
    NIGHTMOOR_LANE_INLINE static AllBits joined (Bits a, Bits b, std::index_sequence<lanes...>) noexcept
    {
        return __builtin_shufflevector (a, b, lanes...);
    }

    Seeds low {}, high {};
};

// One voice's stream on its own, the same numbers as a lane's.
template <>
struct LaneRandom<float>
{
    NIGHTMOOR_LANE_INLINE float nextFloat() noexcept
    {
        const auto next = HissGenerator::next (static_cast<juce::int64> (state));
        state = static_cast<std::uint64_t> (next);
        return HissGenerator::uniformOf (next);
    }

    // A single stream, so the lane is ignored.
    std::uint64_t& seed (int) noexcept { return state; }

    std::uint64_t state = 0;
};
} // namespace nightmoor::dsp::voice

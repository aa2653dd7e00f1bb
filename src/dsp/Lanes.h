#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <utility>

// Several voices side by side. The voices of a synthesiser play the same patch, so one
// instruction stream can render up to sixteen of them at once, one voice per lane: this takes
// the ladder filter's long feedback chain, and every other step, from one voice's cost per
// sample to a fraction of it. Built on the GCC/Clang vector extensions: four lanes fill an SSE
// register, eight an AVX one and sixteen an AVX-512 one.
//
// The helpers below work on a plain float too, so that one template serves a single value and
// a row of lanes with the same operations in the same order: a lane gives bit for bit what the
// scalar code gives. Everything that takes lanes is forced inline, so that it is compiled for
// the instruction set of the loop that uses it (see SwayVoiceRendering.cpp).
#define NIGHTMOOR_LANE_INLINE [[gnu::always_inline]] inline

// The effects' loops that the compiler vectorises go twice as wide with AVX2. A function marked
// so is built twice, for AVX2 and for the plain instruction set, and the loader picks the one
// the processor runs. AVX2 brings no fused multiply-add, so every operation rounds as in the
// plain build and both give the same samples. ThreadSanitizer's runtime is not yet running when
// the loader asks the clones' resolvers which to take, so a build for it takes the plain ones.
#if defined(__GNUC__) && ! defined(__clang__) && (defined(__x86_64__) || defined(__i386__)) && ! defined(__SANITIZE_THREAD__)
 #define NIGHTMOOR_WIDE_CLONES [[gnu::target_clones ("avx2", "default")]]
#else
 #define NIGHTMOOR_WIDE_CLONES
#endif

namespace nightmoor::dsp
{
typedef float Lanes4 __attribute__ ((vector_size (4 * sizeof (float))));
typedef float Lanes8 __attribute__ ((vector_size (8 * sizeof (float))));
typedef float Lanes16 __attribute__ ((vector_size (16 * sizeof (float))));

// Sixteen floats that may sit anywhere in memory: the view of several samples of a narrow row
// at once, read and written without assuming the row's storage is aligned for it.
typedef float UnalignedLanes16 __attribute__ ((vector_size (16 * sizeof (float)), aligned (sizeof (float))));

// The most lanes any group has.
constexpr int maxLaneCount = 16;

template <typename T>
inline constexpr bool isLanes = ! std::is_same_v<T, float>;

template <typename T>
inline constexpr int laneCountOf = isLanes<T> ? static_cast<int> (sizeof (T) / sizeof (float)) : 1;

// The type of a comparison of two Ts: a mask of whole-number lanes, or a bool.
template <typename T>
using MaskOf = decltype (std::declval<T>() < std::declval<T>());

namespace lanes
{
template <typename T>
NIGHTMOOR_LANE_INLINE T splat (float x) noexcept
{
    if constexpr (isLanes<T>)
        return T {} + x;
    else
        return x;
}

// a where the condition holds, b elsewhere. For lanes the condition is a comparison's mask.
template <typename Condition, typename T>
NIGHTMOOR_LANE_INLINE T select (Condition condition, T a, T b) noexcept
{
    return condition ? a : b;
}

// A float made of the given bits.
template <typename T>
NIGHTMOOR_LANE_INLINE T fromBits (std::conditional_t<isLanes<T>, MaskOf<T>, std::int32_t> bits) noexcept
{
    if constexpr (isLanes<T>)
    {
        return (T) bits;
    }
    else
    {
        float f;
        std::memcpy (&f, &bits, sizeof f);
        return f;
    }
}

template <typename T>
NIGHTMOOR_LANE_INLINE T abs (T x) noexcept
{
    if constexpr (isLanes<T>)
        return (T) ((MaskOf<T>) x & 0x7fffffff);
    else
        return std::abs (x);
}

template <typename T>
NIGHTMOOR_LANE_INLINE T copySign (T magnitude, T sign) noexcept
{
    if constexpr (isLanes<T>)
        return (T) (((MaskOf<T>) magnitude & 0x7fffffff) | ((MaskOf<T>) sign & static_cast<std::int32_t> (0x80000000u)));
    else
        return std::copysign (magnitude, sign);
}

// Truncation towards zero, for |x| < 2^31, and the whole number as an integer.
template <typename T>
NIGHTMOOR_LANE_INLINE auto wholeNumberOf (T x) noexcept
{
    if constexpr (isLanes<T>)
        return __builtin_convertvector (x, MaskOf<T>);
    else
        return static_cast<std::int32_t> (x);
}

template <typename T>
NIGHTMOOR_LANE_INLINE T truncated (T x) noexcept
{
    if constexpr (isLanes<T>)
        return __builtin_convertvector (wholeNumberOf (x), T);
    else
        return static_cast<float> (wholeNumberOf (x));
}

// The sum of the lanes, halving the row until four lanes are left: a few shuffles and adds
// instead of one long chain of scalar additions.
template <typename T>
NIGHTMOOR_LANE_INLINE float sum (T x) noexcept
{
    if constexpr (isLanes<T>)
    {
        Lanes4 quarter;

        if constexpr (laneCountOf<T> == 16)
        {
            const Lanes8 half = __builtin_shufflevector (x, x, 0, 1, 2, 3, 4, 5, 6, 7) + __builtin_shufflevector (x, x, 8, 9, 10, 11, 12, 13, 14, 15);
            quarter = __builtin_shufflevector (half, half, 0, 1, 2, 3) + __builtin_shufflevector (half, half, 4, 5, 6, 7);
        }
        else if constexpr (laneCountOf<T> == 8)
        {
            quarter = __builtin_shufflevector (x, x, 0, 1, 2, 3) + __builtin_shufflevector (x, x, 4, 5, 6, 7);
        }
        else
        {
            static_assert (laneCountOf<T> == 4);
            quarter = x;
        }

        return (quarter[0] + quarter[2]) + (quarter[1] + quarter[3]);
    }
    else
    {
        return x;
    }
}

// Lane l of x; a plain float is its own only lane. (GCC lets a vector's elements be reached
// through a pointer to its element type.)
template <typename T>
NIGHTMOOR_LANE_INLINE float& at (T& x, [[maybe_unused]] int l) noexcept
{
    if constexpr (isLanes<T>)
        return reinterpret_cast<float*> (&x)[l];
    else
        return x;
}
} // namespace lanes
} // namespace nightmoor::dsp

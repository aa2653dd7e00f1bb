#pragma once

#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "dsp/Lanes.h"

// Fast, branch-free stand-ins for the transcendental functions that run once or more per
// sample in the voices and the effects, plus an exact rounding without a library call. Each
// takes a float or a row of voice lanes, and a loop of floats over a run of samples can
// vectorise: polynomial and rational fits (near-minimax, fitted offline) with their error
// measured over the inputs they accept. The
// errors sit at the level of float rounding: a whole render of a factory preset differs from
// the same render with the standard library's functions by a residue 70 to 95 dB down.
namespace nightmoor::dsp
{
namespace fastmath
{
namespace detail
{
// Adding and then subtracting 1.5 x 2^23 rounds a float to the nearest integer (ties to even)
// for |x| < 2^22. The compiler keeps both steps: float addition is not reassociated.
constexpr float roundingShifter = 12582912.0f;

// Plain comparisons compile to single min/max instructions (std::fmin cannot, because of
// its NaN rules).
template <typename T>
NIGHTMOOR_LANE_INLINE T minOf (T a, T b) noexcept { return lanes::select (a < b, a, b); }

template <typename T>
NIGHTMOOR_LANE_INLINE T maxOf (T a, T b) noexcept { return lanes::select (a > b, a, b); }

template <typename T>
NIGHTMOOR_LANE_INLINE T roundToEven (T x) noexcept { return (x + detail::roundingShifter) - detail::roundingShifter; }
} // namespace detail

// Every function takes a float or a row of Lanes, and gives every lane exactly what the
// float version gives.

// round() (halves away from zero), exactly, without a library call (SSE2 has no rounding
// instruction) and, below 2^23, without a branch: the largest float below 0.5, added with the
// sign of x, carries every half (and nothing less) over to the next whole number before the
// truncation. Floats of 2^23 and more are whole already, and a NaN passes through.
template <typename T>
NIGHTMOOR_LANE_INLINE T roundAwayFromZero (T x) noexcept
{
    using lanes::splat;

    if constexpr (isLanes<T>)
    {
        // Lanes out of range convert to garbage, which the select drops.
        const auto inRange = lanes::abs (x) < splat<T> (8388608.0f);
        return lanes::select (inRange, lanes::truncated (x + lanes::copySign (splat<T> (0.49999997f), x)), x);
    }
    else
    {
        if (! (std::abs (x) < 8388608.0f))
            return x;

        return lanes::truncated (x + std::copysign (0.49999997f, x));
    }
}

// 2^x. Relative error below 1.5e-7 (about 1 ulp); x is limited to -126..126, so the result
// is always a normal float (a NaN counts as -126).
template <typename T>
NIGHTMOOR_LANE_INLINE T exp2 (T x) noexcept
{
    using lanes::splat;
    x = detail::maxOf (x, splat<T> (-126.0f));
    x = detail::minOf (x, splat<T> (126.0f));

    const auto whole = detail::roundToEven (x);
    const auto f = x - whole; // -0.5..0.5

    // 2^f = 1 + f g(f); degree 6 overall, fit error 3e-10.
    const auto g = 6.931472028551e-01f
                   + f * (2.402264791363e-01f
                          + f * (5.550332471100e-02f + f * (9.618437357826e-03f + f * (1.339887442227e-03f + f * 1.535336188684e-04f))));

    return (1.0f + f * g) * lanes::fromBits<T> ((lanes::wholeNumberOf (whole) + 127) << 23);
}

// e^x for |x| up to about 87. Relative error below 2e-7 + 8e-8 |x| (the second part from
// rounding x / ln 2).
template <typename T>
NIGHTMOOR_LANE_INLINE T exp (T x) noexcept
{
    return exp2 (x * 1.4426950408889634f);
}

// sin(2 pi t), t in turns, |t| < 2^22. Absolute error below 2.5e-7.
template <typename T>
NIGHTMOOR_LANE_INLINE T sinTurns (T t) noexcept
{
    const auto r = t - detail::roundToEven (t); // -0.5..0.5
    const auto a = lanes::abs (r);
    const auto b = detail::minOf (a, 0.5f - a); // sin(2 pi a) = sin(2 pi (0.5 - a)); 0..0.25
    const auto z = b * b;
    const auto s = b * (6.283185160090e+00f + z * (-4.134165503150e+01f + z * (8.160100407727e+01f + z * (-7.654978237270e+01f + z * 3.953670659779e+01f))));
    return lanes::copySign (s, r);
}

// sin(x), x in radians, |x| < 2^24. Absolute error below 2.5e-7 + 1e-7 |x|.
template <typename T>
NIGHTMOOR_LANE_INLINE T sin (T x) noexcept
{
    return sinTurns (x * 0.15915494309189535f);
}

// tanh(x). Absolute error below 7e-7, and the result never leaves -1..1 (a NaN counts as 9).
template <typename T>
NIGHTMOOR_LANE_INLINE T tanh (T x) noexcept
{
    using lanes::splat;

    // x P(z) / Q(z) in z = x^2, degree 9 over 8, fit error 2e-8 relative; P is scaled down
    // by 3e-7 so that rounding never lifts the result above 1. Beyond |x| = 9 tanh rounds to
    // +-1 in float, so both x and z are limited there.
    // Estrin's scheme and limiting z rather than x keep the chain of dependent operations
    // short: the ladder filter waits on it.
    const auto z = detail::minOf (x * x, splat<T> (81.0f));
    const auto limited = detail::maxOf (detail::minOf (x, splat<T> (9.0f)), splat<T> (-9.0f));
    const auto z2 = z * z;
    const auto z4 = z2 * z2;
    const auto p = (9.999996794738e-01f + 1.338102430914e-01f * z) + z2 * (3.495590194439e-03f + 2.060912441829e-05f * z)
                   + z4 * 1.335471861975e-08f;
    const auto q = (1.0f + 4.671434392077e-01f * z) + z2 * (2.587699423948e-02f + 3.285639786235e-04f * z) + z4 * 7.776584549532e-07f;
    return limited * p / q;
}

// log2(x) for a positive normal float x. Absolute error below 3e-7. The mantissa is taken
// to sqrt(1/2)..sqrt(2), where log2 m = 2 atanh(t) / ln 2 with t = (m - 1) / (m + 1), |t| < 0.172,
// whose odd series to t^9 is exact to float rounding.
template <typename T>
NIGHTMOOR_LANE_INLINE T log2 (T x) noexcept
{
    // Subtracting the bits of sqrt(1/2) makes the exponent field count from there. For a
    // positive normal float the difference stays within a signed 32-bit integer.
    constexpr std::int32_t sqrtHalfBits = 0x3f3504f3;
    std::conditional_t<isLanes<T>, MaskOf<T>, std::int32_t> bits;
    static_assert (sizeof bits == sizeof x);
    std::memcpy (&bits, &x, sizeof bits);
    const auto offset = bits - sqrtHalfBits;
    const auto mantissa = lanes::fromBits<T> ((offset & 0x007fffff) + sqrtHalfBits);
    T exponent;

    if constexpr (isLanes<T>)
        exponent = __builtin_convertvector (offset >> 23, T);
    else
        exponent = static_cast<float> (offset >> 23);

    const auto t = (mantissa - 1.0f) / (mantissa + 1.0f);
    const auto t2 = t * t;
    const auto series = t * (2.0f + t2 * (2.0f / 3.0f + t2 * (0.4f + t2 * (2.0f / 7.0f + t2 * (2.0f / 9.0f)))));
    return exponent + series * 1.4426950408889634f;
}

// x^y for a positive normal x, as 2^(y log2 x).
template <typename T>
NIGHTMOOR_LANE_INLINE T pow (T x, float y) noexcept
{
    return exp2 (y * log2 (x));
}

// log(cosh(x)), the antiderivative of tanh: |x| + log(1 + e^(-2|x|)) - log 2, the logarithm
// as 2 atanh(e / (2 + e)) by its series, which converges fast since e / (2 + e) <= 1/3.
// Absolute error below 5e-7 + 6e-8 |x| (the rounding of |x| itself); beyond |x| = 40 it is
// |x| - log 2, as exact as float allows.
template <typename T>
NIGHTMOOR_LANE_INLINE T logCosh (T x) noexcept
{
    const auto a = lanes::abs (x);
    const auto e = exp (-2.0f * detail::minOf (a, lanes::splat<T> (40.0f)));
    const auto t = e / (2.0f + e);
    const auto t2 = t * t;
    const auto series = 2.0f * t * (1.0f + t2 * (1.0f / 3.0f + t2 * (0.2f + t2 * (1.0f / 7.0f + t2 * (1.0f / 9.0f + t2 * (1.0f / 11.0f))))));
    return a + series - 0.6931471805599453f;
}
} // namespace fastmath

// The functions the audio code is compiled against, as a type: the voice and the effects are
// written once as templates over it. FastFunctions is what plays; StandardFunctions uses the
// standard library and renders the reference the fast one is checked against.
struct FastFunctions
{
    template <typename T> NIGHTMOOR_LANE_INLINE static T tanh (T x) noexcept { return fastmath::tanh (x); }
    template <typename T> NIGHTMOOR_LANE_INLINE static T exp2 (T x) noexcept { return fastmath::exp2 (x); }
    template <typename T> NIGHTMOOR_LANE_INLINE static T exp (T x) noexcept { return fastmath::exp (x); }
    template <typename T> NIGHTMOOR_LANE_INLINE static T sinTurns (T t) noexcept { return fastmath::sinTurns (t); }
    template <typename T> NIGHTMOOR_LANE_INLINE static T sin (T x) noexcept { return fastmath::sin (x); }
    template <typename T> NIGHTMOOR_LANE_INLINE static T logCosh (T x) noexcept { return fastmath::logCosh (x); }
    template <typename T> NIGHTMOOR_LANE_INLINE static T pow (T x, float y) noexcept { return fastmath::pow (x, y); }
};

struct StandardFunctions
{
    template <typename T> NIGHTMOOR_LANE_INLINE static T tanh (T x) noexcept { return eachOf (x, [] (float v) { return std::tanh (v); }); }
    template <typename T> NIGHTMOOR_LANE_INLINE static T exp2 (T x) noexcept { return eachOf (x, [] (float v) { return std::exp2 (v); }); }
    template <typename T> NIGHTMOOR_LANE_INLINE static T exp (T x) noexcept { return eachOf (x, [] (float v) { return std::exp (v); }); }
    template <typename T> NIGHTMOOR_LANE_INLINE static T sinTurns (T t) noexcept { return eachOf (t, [] (float v) { return std::sin (6.283185307179586f * v); }); }
    template <typename T> NIGHTMOOR_LANE_INLINE static T sin (T x) noexcept { return eachOf (x, [] (float v) { return std::sin (v); }); }
    template <typename T> NIGHTMOOR_LANE_INLINE static T logCosh (T x) noexcept
    {
        return eachOf (x, [] (float v) { return std::abs (v) + std::log1p (std::exp (-2.0f * std::abs (v))) - 0.6931471805599453f; });
    }

    template <typename T> NIGHTMOOR_LANE_INLINE static T pow (T x, float y) noexcept { return eachOf (x, [y] (float v) { return std::pow (v, y); }); }

private:
    template <typename T, typename Function>
    NIGHTMOOR_LANE_INLINE static T eachOf (T x, Function function) noexcept
    {
        if constexpr (isLanes<T>)
        {
            for (int i = 0; i < laneCountOf<T>; ++i)
                x[i] = function (x[i]);

            return x;
        }
        else
        {
            return function (x);
        }
    }
};

// When set, voices and effects render with StandardFunctions from their next block on. Read
// once per block; meant for reference renders in tests and tools, not for use while playing.
inline std::atomic<bool> useStandardMath { false };
} // namespace nightmoor::dsp

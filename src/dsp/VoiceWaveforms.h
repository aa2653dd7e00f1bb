#pragma once

#include "dsp/Lanes.h"
#include "dsp/SynthPatch.h"

#include <juce_core/juce_core.h>

#include <cmath>
#include <utility>

// The waveforms, phases and increments of the voice's oscillators. Each takes a float or a row
// of Lanes (one voice per lane) and does the same operations either way. What runs per sample
// is forced inline into the loop that uses it, so each loop gets it built for its own
// instruction set.
namespace nightmoor::dsp::voice
{
constexpr float twoPi = juce::MathConstants<float>::twoPi;
constexpr float maxIncrement = 0.49f;

using lanes::select;
using lanes::splat;

// std::clamp as two selects, for floats and lanes alike.
template <typename T>
NIGHTMOOR_LANE_INLINE T limit (T x, float lo, float hi) noexcept
{
    const auto raised = select (x < lo, splat<T> (lo), x);
    return select (raised > hi, splat<T> (hi), raised);
}

// floor() without a library call (SSE2 has no rounding instruction). Exact: doubles of 2^52
// and more are whole already, and a NaN passes through.
inline double floorOf (double x) noexcept
{
    if (! (std::abs (x) < 4503599627370496.0))
        return x;

    const auto truncated = static_cast<double> (static_cast<std::int64_t> (x));
    return truncated > x ? truncated - 1.0 : truncated;
}

// Polynomial step that rounds off a waveform jump at q = 0: the jump minus the integral of a
// smoothing kernel, over two samples (a linear kernel) or four (a cubic B-spline, whose
// spectrum falls far faster past half the rate, so much less folds back; it also dulls the top
// octave a little more, which voices at raised rates can afford). Both ends are worked out and
// the right one picked without a branch; an increment of 0 (or less) selects neither.
template <int edgeSamples, typename T>
NIGHTMOOR_LANE_INLINE T polyBlep (T q, T increment) noexcept
{
    const auto scale = 1.0f / increment;
    const auto rising = q * scale;
    const auto falling = (q - 1.0f) * scale;

    if constexpr (edgeSamples == 2)
    {
        const auto afterEdge = 2.0f * rising - rising * rising - 1.0f;
        const auto beforeEdge = falling * falling + 2.0f * falling + 1.0f;
        return select (q < increment, afterEdge, select (q > 1.0f - increment, beforeEdge, splat<T> (0.0f)));
    }
    else
    {
        // Odd about the edge: after it the residual is minus its mirror image before it.
        const auto before = [] (T t) noexcept __attribute__ ((always_inline)) {
            const auto far = t + 2.0f; // t in -2..-1
            const auto farSquared = far * far;
            const auto near = 1.0f + t * ((4.0f / 3.0f) + t * t * ((-2.0f / 3.0f) - 0.25f * t)); // t in -1..0
            return select (t < -1.0f, farSquared * farSquared * (1.0f / 12.0f), near);
        };

        const auto twoIncrements = 2.0f * increment;
        return select (q < twoIncrements, -before (-rising), select (q > 1.0f - twoIncrements, before (falling), splat<T> (0.0f)));
    }
}

// Rounds off a corner of a waveform (a jump in its slope) at t = 0, t in samples from the
// corner, for a slope that rises by one per sample: the integral of the four-sample step above
// (the cubic B-spline's), even about the corner.
template <typename T>
NIGHTMOOR_LANE_INLINE T polyBlamp (T t) noexcept
{
    const auto a = lanes::abs (t);
    const auto far = 2.0f - a;
    const auto farSquared = far * far;
    const auto near = (7.0f / 30.0f) + a * (-0.5f + a * ((1.0f / 3.0f) + a * a * ((-1.0f / 12.0f) + a * (1.0f / 40.0f))));
    return select (a < 1.0f, near, select (a < 2.0f, farSquared * farSquared * far * (1.0f / 120.0f), splat<T> (0.0f)));
}

// A triangle from -1 to 1 with its peak at phase 0.25 and its trough at 0.75. Its slope turns
// by 8 increments a sample at each corner; an increment of 0 (or less) rounds neither. The
// corners are rounded over four samples at every rate: a triangle's harmonics are too faint
// near 20 kHz for the wider kernel's softening there to be heard.
template <typename T>
NIGHTMOOR_LANE_INLINE T triangleSample (T phase, T increment) noexcept
{
    const auto fromPeak = phase - 0.25f;
    const auto peakOffset = fromPeak - fastmath::roundAwayFromZero (fromPeak);
    const auto troughOffset = select (peakOffset < 0.0f, peakOffset + 0.5f, peakOffset - 0.5f);
    const auto scale = select (increment > 0.0f, 1.0f / increment, splat<T> (0.0f));
    const auto corners = polyBlamp (troughOffset * scale) - polyBlamp (peakOffset * scale);
    return 1.0f - 4.0f * lanes::abs (peakOffset) + 8.0f * increment * corners;
}

template <int edgeSamples, typename T>
NIGHTMOOR_LANE_INLINE T pulseSample (T phase, T increment, float width) noexcept
{
    const auto high = phase < width;
    const auto sinceFall = phase - width;
    const auto fallingEdge = select (high, sinceFall + 1.0f, sinceFall);
    return select (high, splat<T> (1.0f), splat<T> (-1.0f)) + polyBlep<edgeSamples> (phase, increment) - polyBlep<edgeSamples> (fallingEdge, increment);
}

// One sample of a waveform at a phase in [0, 1); the phase moves on separately.
template <typename Functions, int edgeSamples, typename T>
NIGHTMOOR_LANE_INLINE T shapeSample (Waveform waveform, T phase, T increment, float pulseWidth) noexcept
{
    switch (waveform)
    {
        case Waveform::saw:
            return 2.0f * phase - 1.0f - polyBlep<edgeSamples> (phase, increment);

        case Waveform::square:
            return pulseSample<edgeSamples> (phase, increment, 0.5f);

        case Waveform::pulse:
            return pulseSample<edgeSamples> (phase, increment, std::clamp (pulseWidth, 0.08f, 0.92f));

        case Waveform::triangle:
            return triangleSample (phase, increment);

        case Waveform::sine:
            return Functions::sinTurns (phase);

        default:
            return splat<T> (0.0f);
    }
}

// One waveform over a run of samples. The shape is chosen once for the run, and each case is
// a plain loop.
template <typename Functions, Waveform shape, int edgeSamples, typename T>
NIGHTMOOR_LANE_INLINE void renderRun (const T* phases, const T* increments, float pulseWidth, T* out, int numSamples) noexcept
{
    for (int k = 0; k < numSamples; ++k)
        out[k] = shapeSample<Functions, edgeSamples> (shape, phases[k], increments[k], pulseWidth);
}

template <typename Functions, int edgeSamples, typename T>
NIGHTMOOR_LANE_INLINE void renderShapeWithEdges (Waveform waveform, const T* phases, const T* increments, float pulseWidth, T* out, int numSamples) noexcept
{
    switch (waveform)
    {
        case Waveform::saw:      renderRun<Functions, Waveform::saw, edgeSamples> (phases, increments, pulseWidth, out, numSamples); break;
        case Waveform::square:   renderRun<Functions, Waveform::square, edgeSamples> (phases, increments, pulseWidth, out, numSamples); break;
        case Waveform::pulse:    renderRun<Functions, Waveform::pulse, edgeSamples> (phases, increments, pulseWidth, out, numSamples); break;
        case Waveform::triangle: renderRun<Functions, Waveform::triangle, edgeSamples> (phases, increments, pulseWidth, out, numSamples); break;
        case Waveform::sine:     renderRun<Functions, Waveform::sine, edgeSamples> (phases, increments, pulseWidth, out, numSamples); break;
        default:                 std::fill (out, out + numSamples, splat<T> (0.0f)); break;
    }
}

// Voices at raised rates round their edges over four samples, the others over two.
template <typename Functions, typename T>
NIGHTMOOR_LANE_INLINE void renderShape (Waveform waveform, bool wideEdges, const T* phases, const T* increments, float pulseWidth, T* out, int numSamples) noexcept
{
    if (wideEdges)
        renderShapeWithEdges<Functions, 4> (waveform, phases, increments, pulseWidth, out, numSamples);
    else
        renderShapeWithEdges<Functions, 2> (waveform, phases, increments, pulseWidth, out, numSamples);
}

// A row's lanes repeated to fill a wider row: lane i of the result is lane i % n of the row.
template <typename Wide, typename Row, size_t... lanes>
NIGHTMOOR_LANE_INLINE Wide repeatLanes (Row row, std::index_sequence<lanes...>) noexcept
{
    return __builtin_shufflevector (row, row, (lanes % (size_t) laneCountOf<Row>)...);
}

// Keeps any phase in [0, 1) with a floor; the last select catches a tiny negative phase that
// rounds up to 1 when 1 is added.
inline float wrapped (float phase) noexcept
{
    const auto below = phase - std::floor (phase);
    return below >= 1.0f ? 0.0f : below;
}

// A voice's phase moved on by a sample's increment. Voice phases start in [0, 1) and move on
// by 0 to 0.49 per sample (IncrementScale), so one exact subtraction keeps them there: what
// the floor would give, for less.
template <typename T>
NIGHTMOOR_LANE_INLINE T advanced (T phase, T increment) noexcept
{
    phase += increment;
    return select (phase >= 1.0f, phase - 1.0f, phase);
}

// tanh averaged over the straight line from the previous input to this one (first-order
// antiderivative anti-aliasing): the difference of log cosh, its antiderivative, over the
// difference of the inputs. A step in the input comes out as a ramp instead of a new sharp
// edge, so far less folds back; the average also delays by half a sample and softens the
// very top, which is why only voices at raised rates take it. When the input barely moves,
// the quotient is all rounding and tanh of the midpoint takes its place. The input and its
// log cosh are kept for the next sample.
template <typename Functions, typename T>
NIGHTMOOR_LANE_INLINE T averagedTanh (T x, T& previous, T& previousLogCosh) noexcept
{
    const auto logCoshX = Functions::logCosh (x);
    const auto delta = x - previous;
    const auto moving = lanes::abs (delta) > 1.0e-2f;
    const auto slope = (logCoshX - previousLogCosh) / select (moving, delta, splat<T> (1.0f));
    const auto result = select (moving, slope, Functions::tanh (0.5f * (x + previous)));
    previous = x;
    previousLogCosh = logCoshX;
    return result;
}

// Turns frequencies into increments (cycles per sample), limited to 0..0.49; anything that
// is not a number gives 0. The sample period is held as the sum of two floats, so the
// product is as good as one formed in double and then rounded to float: a single float
// period would tune every note off by the same tiny ratio, which phases accumulate.
struct IncrementScale
{
    explicit IncrementScale (double sampleRate) noexcept
        : high (static_cast<float> (1.0 / sampleRate)),
          low (static_cast<float> (1.0 / sampleRate - static_cast<double> (high))),
          highestFrequency (static_cast<float> (static_cast<double> (maxIncrement) * sampleRate))
    {
    }

    template <typename T>
    NIGHTMOOR_LANE_INLINE T operator() (T frequency) const noexcept
    {
        const auto below = limit (frequency, 0.0f, highestFrequency);
        const auto cycles = below * high + below * low;
        const auto increment = select (cycles < maxIncrement, cycles, splat<T> (maxIncrement));
        return select (frequency > 0.0f, increment, splat<T> (0.0f));
    }

    float high, low, highestFrequency;
};
} // namespace nightmoor::dsp::voice

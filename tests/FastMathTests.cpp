/*
 * Tests the fast math functions. Each float function is swept against a long double reference and
 * held to an error bound, and tanh, exp2 and rounding are checked at edge values. The lane
 * versions must give the float results bit for bit for 4, 8 and 16 lanes. Every factory preset is
 * rendered through the processor with the standard functions and again with the fast ones;
 * StandardMathScope selects the standard path through the global useStandardMath flag.
 */
#include "dsp/FastMath.h"
#include "presets/FactoryPresets.h"
#include "support/ProcessorHarness.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <vector>

namespace fastmath = nightmoor::dsp::fastmath;
using nightmoor::test::ProcessorHarness;

namespace
{
constexpr long double pi = 3.141592653589793238462643383279502884L;

// Renders with the standard library's functions while it lives.
struct StandardMathScope
{
    // The destructor stores false whatever the flag held before, so the fast path runs after any
    // scope ends.
    StandardMathScope() { nightmoor::dsp::useStandardMath.store (true); }
    ~StandardMathScope() { nightmoor::dsp::useStandardMath.store (false); }
};
} // namespace

// Each approximation against the exact value (long double) over a dense sweep of its range,
// with the error bound its comment promises.
TEST (FastMath, ApproximationsStayWithinTheirStatedErrors)
{
    struct Case
    {
        const char* name;
        std::function<float (float)> fast;
        std::function<long double (long double)> exact;
        float from, to;
        std::function<long double (long double x, long double exact)> bound; // error allowed at x
        // relative divides the error by the exact value before the bound applies, which exp2 and
        // exp use; the others compare absolute error.
        bool relative;
    };

    // Some bounds grow with the input or the result: sin at x = 50 may be off by 2.5e-7 + 1.0e-7 *
    // 50 = 5.25e-6, and log2 at x = 64 (exact 6) by 3.0e-7 + 6.0e-8 * 6 = 6.6e-7.
    const Case cases[] = {
        { "exp2", fastmath::exp2<float>, [] (long double x) { return std::exp2 (x); }, -126.0f, 126.0f,
          [] (long double, long double) { return 1.5e-7L; }, true },
        { "exp", fastmath::exp<float>, [] (long double x) { return std::exp (x); }, -87.0f, 87.0f,
          [] (long double x, long double) { return 2.0e-7L + 8.0e-8L * std::abs (x); }, true },
        { "sinTurns", fastmath::sinTurns<float>, [] (long double t) { return std::sin (2.0L * pi * t); }, -3.0f, 3.0f,
          [] (long double, long double) { return 2.5e-7L; }, false },
        { "sin", fastmath::sin<float>, [] (long double x) { return std::sin (x); }, -50.0f, 50.0f,
          [] (long double x, long double) { return 2.5e-7L + 1.0e-7L * std::abs (x); }, false },
        { "tanh", fastmath::tanh<float>, [] (long double x) { return std::tanh (x); }, -20.0f, 20.0f,
          [] (long double, long double) { return 7.0e-7L; }, false },
        { "logCosh", fastmath::logCosh<float>, [] (long double x) { return std::log (std::cosh (x)); }, -40.0f, 40.0f,
          [] (long double x, long double) { return 5.0e-7L + 6.0e-8L * std::abs (x); }, false },
        { "log2", fastmath::log2<float>, [] (long double x) { return std::log2 (x); }, 1.0e-6f, 64.0f,
          [] (long double, long double exact) { return 3.0e-7L + 6.0e-8L * std::abs (exact); }, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        constexpr int steps = 2000003;
        long double worst = 0.0L;
        float worstAt = 0.0f;

        for (int i = 0; i <= steps; ++i)
        {
            // x is computed in float, so each probe is a representable float and exact is
            // evaluated at that same value; input rounding adds no error.
            const auto x = c.from + (c.to - c.from) * (float) i / (float) steps;
            const auto exact = c.exact (x);
            auto error = std::abs ((long double) c.fast (x) - exact);

            if (c.relative)
                error /= exact;

            // Scores each point by error over its bound, so a ratio above 1 fails, and worstAt
            // reports where the worst point lies.
            const auto ratio = error / c.bound (x, exact);

            if (ratio > worst)
            {
                worst = ratio;
                worstAt = x;
            }
        }

        EXPECT_LE (worst, 1.0L) << "worst at " << worstAt;
    }
}

TEST (FastMath, TanhKeepsItsLimitsAndItsSymmetry)
{
    // Every value is nonnegative, so the result must stay in [0, 1] even at 1.0e30 and infinity,
    // and negating the input must negate the output exactly.
    for (const auto x : { 0.0f, 1.0e-30f, 1.0e-4f, 0.3f, 1.0f, 2.5f, 8.27461243f, 8.9f, 9.0f, 20.0f, 1.0e30f,
                          std::numeric_limits<float>::infinity() })
    {
        SCOPED_TRACE (x);
        const auto y = fastmath::tanh (x);
        EXPECT_LE (y, 1.0f);
        EXPECT_GE (y, 0.0f);
        EXPECT_EQ (fastmath::tanh (-x), -y);
    }

    // Small inputs stay linear rather than snapping to 0.
    EXPECT_NEAR (fastmath::tanh (1.0e-20f) / 1.0e-20f, 1.0f, 1.0e-6f);
    // Inputs below -126 give 2^-126, the smallest normal float, not a denormal or zero; 0 and 10
    // must give exact powers of two.
    EXPECT_EQ (fastmath::exp2 (-1000.0f), std::exp2 (-126.0f));
    EXPECT_EQ (fastmath::exp2 (0.0f), 1.0f);
    EXPECT_EQ (fastmath::exp2 (10.0f), 1024.0f);
}

// The exact rounding agrees with std::round everywhere, halves and the float just below a
// half included.
TEST (FastMath, RoundingMatchesTheStandardRound)
{
    // 8388607.5f is 2^23 - 0.5, the largest float with a half; from 8388608 (2^23) up every float
    // is an integer; 3.0e9f exceeds a 32-bit int and 1.0e-40f is denormal.
    std::vector<float> values { 0.0f, -0.0f, 0.49999997f, 0.5f, 0.50000006f, 1.5f, 2.5f, 1.4999999f, 8388607.5f, 8388608.0f,
                                3.0e9f, 1.0e30f, std::numeric_limits<float>::infinity(), 1.0e-40f };

    // Steps of 1/32 are exact in float, so the loop hits each multiple of 1/32 from -40 to 40
    // without drift.
    for (auto x = -40.0f; x < 40.0f; x += 0.03125f) // every quarter, half and eighth on the way
        values.push_back (x);

    for (const auto v : values)
    {
        // Each value is also tried negated; EXPECT_EQ treats -0 and +0 as equal, so the sign of a
        // zero result is not checked.
        for (const auto x : { v, -v })
        {
            SCOPED_TRACE (x);
            EXPECT_EQ (fastmath::roundAwayFromZero (x), std::round (x));
        }
    }

    // NaN is checked apart because NaN never compares equal to NaN.
    EXPECT_TRUE (std::isnan (fastmath::roundAwayFromZero (std::numeric_limits<float>::quiet_NaN())));
}

// The voices run the same functions on rows of lanes, four or eight voices at a time. Every
// lane must give bit for bit what the float version gives, at ordinary inputs and at the edges
// (limits, infinities, NaN, tiny and huge values).
template <typename L>
void expectLanesMatchFloats()
{
    using nightmoor::dsp::laneCountOf;
    constexpr int numLanes = laneCountOf<L>;

    std::vector<float> inputs { 0.0f, -0.0f, 0.5f, -0.5f, 0.49999997f, 1.0e-40f, -1.0e-30f, 8.999f, 9.0f, 9.5f, 81.0f,
                                125.9f, 126.0f, 127.0f, -126.5f, 8388607.5f, 8388608.0f, 3.0e9f, -1.0e30f,
                                std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
                                std::numeric_limits<float>::quiet_NaN() };

    for (auto x = -130.0f; x < 130.0f; x += 0.0371f)
        inputs.push_back (x);

    while (inputs.size() % numLanes != 0)
        inputs.push_back (0.25f);

    // Compares bit patterns, so a NaN must match the float version's NaN bits and -0 is told apart
    // from +0, unlike ==.
    const auto sameBits = [] (float a, float b) { return std::memcmp (&a, &b, sizeof a) == 0; };

    const auto check = [&] (const char* name, auto laneFunction, auto floatFunction) {
        SCOPED_TRACE (name);

        for (size_t first = 0; first < inputs.size(); first += numLanes)
        {
            // Each row takes consecutive inputs, one per lane, so the lanes hold different values
            // and any mixing between lanes shows.
            L row {};

            for (int i = 0; i < numLanes; ++i)
                row[i] = inputs[first + (size_t) i];

            const L result = laneFunction (row);

            for (int i = 0; i < numLanes; ++i)
            {
                const auto x = inputs[first + (size_t) i];
                EXPECT_PRED2 (sameBits, result[i], floatFunction (x)) << "at " << x;
            }
        }
    };

    check ("tanh", [] (L x) { return fastmath::tanh (x); }, [] (float x) { return fastmath::tanh (x); });
    check ("logCosh", [] (L x) { return fastmath::logCosh (x); }, [] (float x) { return fastmath::logCosh (x); });
    check ("exp2", [] (L x) { return fastmath::exp2 (x); }, [] (float x) { return fastmath::exp2 (x); });
    // Scaling by 0.6 brings the ±130 sweep to about ±78, inside the ±87 range exp was swept over
    // above.
    check ("exp", [] (L x) { return fastmath::exp (x * 0.6f); }, [] (float x) { return fastmath::exp (x * 0.6f); });
    check ("sinTurns", [] (L x) { return fastmath::sinTurns (x); }, [] (float x) { return fastmath::sinTurns (x); });
    check ("sin", [] (L x) { return fastmath::sin (x); }, [] (float x) { return fastmath::sin (x); });
    check ("roundAwayFromZero", [] (L x) { return fastmath::roundAwayFromZero (x); },
           [] (float x) { return fastmath::roundAwayFromZero (x); });
    check ("log2", [] (L x) { return fastmath::log2 (nightmoor::dsp::lanes::abs (x)); }, [] (float x) { return fastmath::log2 (std::abs (x)); });
}

TEST (FastMath, FourLanesGiveTheFloatResults) { expectLanesMatchFloats<nightmoor::dsp::Lanes4>(); }
TEST (FastMath, EightLanesGiveTheFloatResults) { expectLanesMatchFloats<nightmoor::dsp::Lanes8>(); }
TEST (FastMath, SixteenLanesGiveTheFloatResults) { expectLanesMatchFloats<nightmoor::dsp::Lanes16>(); }

// Every factory preset, played as a chord through the whole processor (voices and effects),
// sounds the same with the fast functions as with the standard library's: the difference
// stays 60 dB below the signal.
class FastMathPresetRender : public testing::TestWithParam<int>
{
};

TEST_P (FastMathPresetRender, MatchesTheStandardFunctionsWithin60dB)
{
    const auto render = [] (int preset) {
        ProcessorHarness h (48000.0, 256, 2, 4242);
        h.processor->chooseFactoryPreset (preset);
        h.renderBlock();

        juce::MidiBuffer chord;
        for (const auto note : { 41, 53, 60, 64, 67, 74 })
            chord.addEvent (juce::MidiMessage::noteOn (1, note, 0.85f), 0);

        std::vector<float> out;
        // (int) (2 * 48000 / 256) = 375 blocks, two seconds; the chord starts in block 0 and is
        // released in block 375 * 3 / 4 = 281, about 1.5 s in.
        const auto blocks = (int) (2.0 * 48000.0 / 256.0);

        for (int b = 0; b < blocks; ++b)
        {
            juce::MidiBuffer midi;

            if (b == 0)
                midi = chord;
            else if (b == blocks * 3 / 4)
                for (const auto note : { 41, 53, 60, 64, 67, 74 })
                    midi.addEvent (juce::MidiMessage::noteOff (1, note), 0);

            auto& buffer = h.renderBlock (midi);

            // Appends each channel block by block, not interleaved; both renders share this
            // layout, so index i matches between them.
            for (int c = 0; c < buffer.getNumChannels(); ++c)
                out.insert (out.end(), buffer.getReadPointer (c), buffer.getReadPointer (c) + buffer.getNumSamples());
        }

        return out;
    };

    const auto preset = GetParam();
    SCOPED_TRACE (nightmoor::getFactoryPresets()[(size_t) preset].name);

    std::vector<float> reference;
    {
        // The scope ends before the fast render, so only the reference uses the standard
        // functions.
        const StandardMathScope standard;
        reference = render (preset);
    }

    const auto fast = render (preset);
    ASSERT_EQ (fast.size(), reference.size());

    double signal = 0.0, difference = 0.0;

    for (size_t i = 0; i < fast.size(); ++i)
    {
        signal += (double) reference[i] * reference[i];
        difference += ((double) fast[i] - reference[i]) * ((double) fast[i] - reference[i]);
    }

    // A real comparison: the preset sounds, and the two renders did take different paths.
    ASSERT_GT (signal / (double) fast.size(), 1.0e-4);
    // A difference also keeps difference above zero, giving log10 a finite value.
    EXPECT_NE (fast, reference);
    // -60 dB means the difference carries under a millionth of the signal's energy.
    const auto errorDb = 10.0 * std::log10 (difference / signal);
    // Records the error, to one decimal, in the test report.
    RecordProperty ("errorDb", juce::String (errorDb, 1).toStdString());
    EXPECT_LT (errorDb, -60.0);
}

INSTANTIATE_TEST_SUITE_P (EveryFactoryPreset, FastMathPresetRender, testing::Range (0, (int) nightmoor::getFactoryPresets().size()));

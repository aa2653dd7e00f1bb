/*
 * A stereo reverb in the framework reverb's design, taking `juce::Reverb::Parameters`. Each
 * channel runs eight damped feedback combs in parallel, sums them, and passes the sum through four
 * allpasses in series; the right channel's lines are a little longer. `processStereo` and
 * `processMono` cut a block into runs no longer than the scratch arrays and the shortest line. For
 * each run they fill per-sample glide values, have each `Channel::processRun` do the combs and
 * allpasses, then mix wet and dry back into the caller's buffers. `setSampleRate` sizes every line
 * and must come before processing at any other rate; the constructor does it at 44100 Hz.
 */
#include "dsp/CombReverb.h"

#include "dsp/Glide.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace nightmoor::dsp
{
namespace
{
// Rounded to a multiple of about 7e-9, as the framework does on these processors: the tail
// ends in exact zeros instead of lingering in denormal range. (Without fast-math options the
// compiler keeps both steps.)
template <typename T>
NIGHTMOOR_LANE_INLINE void undenormalise (T& x) noexcept
{
    x += 0.1f;
    x -= 0.1f;
}

} // namespace

// Reallocates only when the length changes, resetting the index, which could lie past a shorter
// buffer. Either way the contents end up zeroed.
void CombReverb::Line::setSize (int size)
{
    if (size != static_cast<int> (buffer.size()))
    {
        // Held to at least one slot, so index arithmetic and reads always have a buffer.
        buffer.assign (static_cast<size_t> (std::max (size, 1)), 0.0f);
        index = 0;
    }

    clear();
}

void CombReverb::Line::clear() noexcept
{
    std::fill (buffer.begin(), buffer.end(), 0.0f);
}

namespace
{
// Four rows of four floats turned into four columns.
NIGHTMOOR_LANE_INLINE void transpose (Lanes4& a, Lanes4& b, Lanes4& c, Lanes4& d) noexcept
{
    // ab0 holds a0 b0 a1 b1 and ab1 holds a2 b2 a3 b3; the second step gives a = a0 b0 c0 d0, b =
    // a1 b1 c1 d1, and so on.
    const Lanes4 ab0 = __builtin_shufflevector (a, b, 0, 4, 1, 5), ab1 = __builtin_shufflevector (a, b, 2, 6, 3, 7);
    const Lanes4 cd0 = __builtin_shufflevector (c, d, 0, 4, 1, 5), cd1 = __builtin_shufflevector (c, d, 2, 6, 3, 7);
    a = __builtin_shufflevector (ab0, cd0, 0, 1, 4, 5);
    b = __builtin_shufflevector (ab0, cd0, 2, 3, 6, 7);
    c = __builtin_shufflevector (ab1, cd1, 0, 1, 4, 5);
    d = __builtin_shufflevector (ab1, cd1, 2, 3, 6, 7);
}

NIGHTMOOR_LANE_INLINE Lanes4 load4 (const float* p) noexcept
{
    Lanes4 x;
    std::memcpy (&x, p, sizeof x);
    return x;
}

NIGHTMOOR_LANE_INLINE void store4 (float* p, Lanes4 x) noexcept
{
    std::memcpy (p, &x, sizeof x);
}

// A stretch of one allpass that does not wrap round.
NIGHTMOOR_LANE_INLINE void passThrough (float* line, float* samples, int numSamples) noexcept
{
    int k = 0;

    // Four at a time is exact because each slot is read before it is written and is touched once
    // per run.
    for (; k + 4 <= numSamples; k += 4)
    {
        const auto buffered = load4 (line + k);
        const auto passed = load4 (samples + k);
        auto slot = passed + (buffered * 0.5f);
        undenormalise (slot);
        store4 (line + k, slot);
        store4 (samples + k, buffered - passed);
    }

    for (; k < numSamples; ++k)
    {
        const auto buffered = line[k];
        auto slot = samples[k] + (buffered * 0.5f);
        undenormalise (slot);
        line[k] = slot;
        samples[k] = buffered - samples[k];
    }
}
} // namespace

// The combs' feedback runs through time one sample after another, so their arithmetic goes in
// lanes of combs: four samples of four lines are read as rows and turned into columns, and
// back again to be written. Their sum and the allpasses depend on nothing earlier in the run
// (a run never reaches round to where it started), so they go along time, four samples at once.
// A line that wraps round within the run splits it there: the combs' pieces end wherever any
// of them wraps, each allpass's wherever it wraps itself.
// Every sample sees the framework's operations in the framework's order.
NIGHTMOOR_WIDE_CLONES void CombReverb::Channel::processRun (const float* input, const float* damp, const float* feedbackLevel, float* out, int numSamples) noexcept
{
    static_assert (numCombs == 8);
    std::array<float*, numCombs> lines;

    // Each comb reads the slot it is about to overwrite, so its delay is its whole length.
    for (size_t j = 0; j < numCombs; ++j)
        lines[j] = combs[j].buffer.data() + combs[j].index;

    // `lasts` holds each comb's damping-filter state, one lane per comb, split here into combs 0
    // to 3 and 4 to 7.
    Lanes4 lastsLow = __builtin_shufflevector (lasts, lasts, 0, 1, 2, 3);
    Lanes4 lastsHigh = __builtin_shufflevector (lasts, lasts, 4, 5, 6, 7);

    for (int start = 0; start < numSamples;)
    {
        auto end = numSamples;

        // A piece ends at the nearest comb wrap. Runs never exceed `shortestLine`, so each comb
        // wraps at most once per run.
        for (size_t j = 0; j < numCombs; ++j)
            end = std::min (end, start + static_cast<int> (combs[j].buffer.data() + combs[j].buffer.size() - lines[j]));

        int i = start;

        for (; i + 4 <= end; i += 4)
        {
            std::array<Lanes4, numCombs> rows;

            for (size_t j = 0; j < numCombs; ++j)
                rows[j] = load4 (lines[j] + (i - start));

            // The output is the sum of the delayed values before they are overwritten, added from
            // zero and in comb order.
            auto sum = 0.0f + rows[0];

            for (size_t j = 1; j < numCombs; ++j)
                sum += rows[j];

            store4 (out + i, sum);

            // Columns from here on: rows[k] holds combs 0 to 3 at sample k, rows[k + 4] combs 4 to 7.
            transpose (rows[0], rows[1], rows[2], rows[3]);
            transpose (rows[4], rows[5], rows[6], rows[7]);

            for (size_t k = 0; k < 4; ++k)
            {
                // One-pole lowpass per comb: last = out × (1 − damp) + last × damp. The comb then
                // writes input + last × feedback, with each sample using its own glide values.
                const auto d = damp[i + (int) k], toLast = 1.0f - d, back = feedbackLevel[i + (int) k], in = input[i + (int) k];
                auto& low = rows[k];
                auto& high = rows[k + 4];
                lastsLow = (low * toLast) + (lastsLow * d);
                lastsHigh = (high * toLast) + (lastsHigh * d);
                undenormalise (lastsLow);
                undenormalise (lastsHigh);
                low = in + (lastsLow * back);
                high = in + (lastsHigh * back);
                undenormalise (low);
                undenormalise (high);
            }

            transpose (rows[0], rows[1], rows[2], rows[3]);
            transpose (rows[4], rows[5], rows[6], rows[7]);

            for (size_t j = 0; j < numCombs; ++j)
                store4 (lines[j] + (i - start), rows[j]);
        }

        // Fewer than four samples remain; these go sample by sample with all eight combs in one
        // vector.
        auto lastsAll = __builtin_shufflevector (lastsLow, lastsHigh, 0, 1, 2, 3, 4, 5, 6, 7);

        for (; i < end; ++i)
        {
            Lanes8 outputs;

            for (size_t j = 0; j < numCombs; ++j)
                outputs[j] = lines[j][i - start];

            lastsAll = (outputs * (1.0f - damp[i])) + (lastsAll * damp[i]);
            undenormalise (lastsAll);
            auto written = input[i] + (lastsAll * feedbackLevel[i]);
            undenormalise (written);
            auto sum = 0.0f;

            for (size_t j = 0; j < numCombs; ++j)
            {
                lines[j][i - start] = written[j];
                sum += outputs[j];
            }

            out[i] = sum;
        }

        lastsLow = __builtin_shufflevector (lastsAll, lastsAll, 0, 1, 2, 3);
        lastsHigh = __builtin_shufflevector (lastsAll, lastsAll, 4, 5, 6, 7);

        // `end` is a minimum, so a pointer can reach its buffer's end but not pass it; reaching it
        // wraps to the start.
        for (size_t j = 0; j < numCombs; ++j)
        {
            lines[j] += end - start;

            if (lines[j] == combs[j].buffer.data() + combs[j].buffer.size())
                lines[j] = combs[j].buffer.data();
        }

        start = end;
    }

    lasts = __builtin_shufflevector (lastsLow, lastsHigh, 0, 1, 2, 3, 4, 5, 6, 7);

    for (auto& allPass : allPasses)
    {
        // Each allpass handles the whole run in at most two stretches split at its own wrap; when
        // it does not wrap, the second call has zero samples.
        const auto untilWrap = std::min (numSamples, static_cast<int> (allPass.buffer.size()) - allPass.index);
        passThrough (allPass.buffer.data() + allPass.index, out, untilWrap);
        passThrough (allPass.buffer.data(), out + untilWrap, numSamples - untilWrap);
    }

    // The loops moved only local pointers, so the stored indexes are advanced here, after every
    // line has been used.
    advance (numSamples);
}

void CombReverb::Channel::advance (int numSamples) noexcept
{
    // One subtraction is enough, since numSamples never exceeds any line's length.
    const auto move = [numSamples] (Line& line) {
        line.index += numSamples;

        if (line.index >= static_cast<int> (line.buffer.size()))
            line.index -= static_cast<int> (line.buffer.size());
    };

    std::for_each (combs.begin(), combs.end(), move);
    std::for_each (allPasses.begin(), allPasses.end(), move);
}

CombReverb::CombReverb()
{
    setParameters ({});
    setSampleRate (44100.0);
}

void CombReverb::setSampleRate (double sampleRate)
{
    // Lengths in samples at 44100 Hz, scaled to the rate with integer division. At 48 kHz the
    // first comb gets 48000 × 1116 / 44100 = 1214 slots.
    static constexpr short combTunings[] = { 1116, 1188, 1277, 1356, 1422, 1491, 1557, 1617 };
    static constexpr short allPassTunings[] = { 556, 441, 341, 225 };
    constexpr int stereoSpread = 23;
    const auto intSampleRate = static_cast<int> (sampleRate);

    for (int c = 0; c < 2; ++c)
    {
        // The right channel adds 23 samples at 44100 Hz to every line, so its tail differs from
        // the left's.
        const auto spread = c * stereoSpread;
        channels[(size_t) c].lasts = Lanes8 {};

        for (int i = 0; i < numCombs; ++i)
            channels[(size_t) c].combs[(size_t) i].setSize ((intSampleRate * (combTunings[i] + spread)) / 44100);

        for (int i = 0; i < numAllPasses; ++i)
            channels[(size_t) c].allPasses[(size_t) i].setSize ((intSampleRate * (allPassTunings[i] + spread)) / 44100);
    }

    // Bounds every run: at 48 kHz the shortest is the last allpass, 48000 × 225 / 44100 = 244
    // samples.
    shortestLine = std::numeric_limits<int>::max();

    for (const auto& channel : channels)
    {
        for (const auto& comb : channel.combs)
            shortestLine = std::min (shortestLine, static_cast<int> (comb.buffer.size()));

        for (const auto& allPass : channel.allPasses)
            shortestLine = std::min (shortestLine, static_cast<int> (allPass.buffer.size()));
    }

    constexpr double glideSeconds = 0.01;

    // Resetting a glide at the new rate also jumps it to its target.
    for (auto* value : { &damping, &feedback, &dryGain, &wetGain1, &wetGain2 })
        value->reset (sampleRate, glideSeconds);
}

void CombReverb::setParameters (const juce::Reverb::Parameters& newParameters) noexcept
{
    // Width splits the wet gain between a channel's own output and the other's. With wetLevel 0.33
    // and width 1, wet1 = 0.99 and wet2 = 0; with width 0 both are 0.495.
    const auto wet = newParameters.wetLevel * 3.0f;
    dryGain.setTargetValue (newParameters.dryLevel * 2.0f);
    wetGain1.setTargetValue (0.5f * wet * (1.0f + newParameters.width));
    wetGain2.setTargetValue (0.5f * wet * (1.0f - newParameters.width));

    // Frozen, the input gain drops to zero, damping to zero and feedback to one, so the combs keep
    // recirculating what they hold. Otherwise feedback runs 0.7 to 0.98; room size 0.5 gives 0.84.
    const auto frozen = newParameters.freezeMode >= 0.5f;
    gain = frozen ? 0.0f : 0.015f;
    damping.setTargetValue (frozen ? 0.0f : newParameters.damping * 0.4f);
    feedback.setTargetValue (frozen ? 1.0f : newParameters.roomSize * 0.28f + 0.7f);
}

// Empties lines and filter states; indexes and glides stay where they are.
void CombReverb::reset() noexcept
{
    for (auto& channel : channels)
    {
        channel.lasts = Lanes8 {};

        for (auto& comb : channel.combs)
            comb.clear();

        for (auto& allPass : channel.allPasses)
            allPass.clear();
    }
}

NIGHTMOOR_WIDE_CLONES void CombReverb::processStereo (float* left, float* right, int numSamples) noexcept
{
    for (int start = 0; start < numSamples;)
    {
        const auto run = std::min ({ numSamples - start, maxRun, shortestLine });
        auto* const l = left + start;
        auto* const r = right + start;

        for (int i = 0; i < run; ++i)
            inputs[(size_t) i] = (l[i] + r[i]) * gain;

        fillGlide (damping, damps.data(), (size_t) run);
        fillGlide (feedback, feedbacks.data(), (size_t) run);
        // The damping and feedback values are filled once and shared, so the two channels differ
        // only in their line lengths.
        channels[0].processRun (inputs.data(), damps.data(), feedbacks.data(), outputs[0].data(), run);
        channels[1].processRun (inputs.data(), damps.data(), feedbacks.data(), outputs[1].data(), run);

        fillGlide (dryGain, dries.data(), (size_t) run);
        fillGlide (wetGain1, wets1.data(), (size_t) run);
        fillGlide (wetGain2, wets2.data(), (size_t) run);

        for (int i = 0; i < run; ++i)
        {
            const auto outL = outputs[0][(size_t) i], outR = outputs[1][(size_t) i];
            const auto dry = dries[(size_t) i], wet1 = wets1[(size_t) i], wet2 = wets2[(size_t) i];
            // Each side gets its own wet output at wet1, the other side's at wet2, and its dry
            // input.
            l[i] = outL * wet1 + outR * wet2 + l[i] * dry;
            r[i] = outR * wet1 + outL * wet2 + r[i] * dry;
        }

        start += run;
    }
}

// Uses only the left channel's lines and wet1; the right lines and wetGain2 are not touched.
NIGHTMOOR_WIDE_CLONES void CombReverb::processMono (float* samples, int numSamples) noexcept
{
    for (int start = 0; start < numSamples;)
    {
        const auto run = std::min ({ numSamples - start, maxRun, shortestLine });
        auto* const s = samples + start;

        for (int i = 0; i < run; ++i)
            inputs[(size_t) i] = s[i] * gain;

        fillGlide (damping, damps.data(), (size_t) run);
        fillGlide (feedback, feedbacks.data(), (size_t) run);
        channels[0].processRun (inputs.data(), damps.data(), feedbacks.data(), outputs[0].data(), run);

        fillGlide (dryGain, dries.data(), (size_t) run);
        fillGlide (wetGain1, wets1.data(), (size_t) run);

        for (int i = 0; i < run; ++i)
            s[i] = outputs[0][(size_t) i] * wets1[(size_t) i] + s[i] * dries[(size_t) i];

        start += run;
    }
}
} // namespace nightmoor::dsp

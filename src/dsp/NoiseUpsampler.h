#pragma once

#include "dsp/Lanes.h"

#include <algorithm>
#include <array>
#include <cstdint>

namespace nightmoor::dsp
{
// A voice's noise at rates above 88 kHz (raised notes, or a host running that fast): drawn
// on a clock between 44 and 88 kHz, the voice's rate halved as often as that allows, and
// brought up to the voice's rate an octave at a time by half-band interpolation. The same
// seed then gives the same noise at 48, 96 or 192 kHz, limited to the same band: the
// saturation ahead of the filter meets the same noise, and what the note sounds does not
// depend on the rate. White noise drawn at the voice's own rate would instead spread over
// the whole wider band, reach the saturation with more power, and differ from sample one.
namespace noise
{
constexpr int maxStages = 5;
constexpr int maxFactor = 1 << maxStages;
constexpr double lowestClock = 44000.0;

// A 23-tap half-band low-pass with a Kaiser window (beta 6), gain 2 for the zeros the
// doubling puts in between: flat to 0.02 dB up to a third of the clock's rate, -1.1 dB at
// 0.42, 18 dB down at 0.58 and 52 dB from two thirds. One of every two outputs is an input
// delayed; the other sums the taps below.
constexpr int halfTaps = 6;
constexpr std::array<float, halfTaps> taps { 0.6221029304f, -0.1724403794f, 0.0702291824f, -0.0264699940f, 0.0074386998f, -0.0008604392f };

// Octaves between a voice's rate and its noise clock: as many as keep the clock at 44 kHz or
// more, at most maxStages.
inline int stagesFor (double voiceRate) noexcept
{
    int stages = 0;

    while (stages < maxStages && voiceRate / (1 << (stages + 1)) >= lowestClock)
        ++stages;

    return stages;
}

// The interpolation's memory, for one voice (T = float) or a row of voices side by side.
template <typename T>
struct Stages
{
    // Each stage's last 2 halfTaps inputs, written twice so that they always lie in one run:
    // the newest at lines[stage][newest[stage] + 2 halfTaps - 1].
    static constexpr int length = 2 * halfTaps;
    std::array<std::array<T, 2 * length>, maxStages> lines {};
    std::array<int, maxStages> newest {};
    std::array<T, maxFactor> pending {};

    // A stage's inputs, oldest first (j = 0 .. length - 1).
    T input (int stage, int j) const noexcept { return lines[(size_t) stage][(size_t) (newest[(size_t) stage] + 1 + j)]; }

    // Sets them, oldest first, and lays them out as if the stage had just taken its newest.
    void setInput (int stage, int j, T value) noexcept
    {
        lines[(size_t) stage][(size_t) j] = lines[(size_t) stage][(size_t) (j + length)] = value;
        newest[(size_t) stage] = length - 1;
    }

    // Takes one value drawn on the clock and leaves the 2^numStages values it gives at the
    // voice's rate in pending.
    NIGHTMOOR_LANE_INLINE void refill (T drawn, int numStages) noexcept
    {
        std::array<T, maxFactor> other;
        auto* in = pending.data();
        auto* out = other.data();
        in[0] = drawn;
        int count = 1;

        for (int stage = 0; stage < numStages; ++stage)
        {
            auto& line = lines[(size_t) stage];
            auto& at = newest[(size_t) stage];

            for (int i = 0; i < count; ++i)
            {
                at = at + 1 == length ? 0 : at + 1;
                line[(size_t) at] = line[(size_t) (at + length)] = in[i];
                const auto* window = line.data() + at + 1; // oldest first, newest last

                auto between = taps[0] * (window[halfTaps] + window[halfTaps - 1]);
                for (int t = 1; t < halfTaps; ++t)
                    between += taps[(size_t) t] * (window[halfTaps + t] + window[halfTaps - 1 - t]);

                out[2 * i] = between;
                out[2 * i + 1] = window[halfTaps];
            }

            count *= 2;
            std::swap (in, out);
        }

        if (in != pending.data())
            std::copy (in, in + count, pending.begin());
    }
};

// The next sample at the voice's rate, position samples into the clock's period: when the
// period is over the clock ticks, draw() gives the value drawn at the clock's rate, and the
// period starts again.
template <typename T, typename Draw>
NIGHTMOOR_LANE_INLINE T nextSample (Stages<T>& stages, int numStages, int& position, Draw&& draw) noexcept
{
    if (position == 1 << numStages)
    {
        stages.refill (draw(), numStages);
        position = 0;
    }

    return stages.pending[(size_t) position++];
}
} // namespace noise

// One voice's noise clock and interpolation. Every voice's clock ticks on the same samples
// (those whose number since the synthesiser started is a multiple of the clock's period), so
// a row of voices draws together.
class NoiseUpsampler
{
public:
    // Sets the octaves and clears everything. firstSample is the number of the note's first
    // sample at the voice's rate, counted since the synthesiser started.
    void start (int numStages, std::int64_t firstSample) noexcept
    {
        stages = numStages < 0 ? 0 : numStages > noise::maxStages ? noise::maxStages : numStages;
        factor = 1 << stages;
        const auto intoPeriod = static_cast<int> (firstSample % factor);
        position = intoPeriod == 0 ? factor : intoPeriod;
        state = {};
    }

    int getStages() const noexcept { return stages; }

    // The clock's period in samples at the voice's rate.
    int getFactor() const noexcept { return factor; }

    // Samples of the current period already played: the clock ticks before the next sample
    // when this equals the factor.
    int getPosition() const noexcept { return position; }
    void setPosition (int newPosition) noexcept { position = newPosition; }

    // How many times the clock ticks within the next numSamples samples, from a position.
    static int ticksWithin (int numSamples, int fromPosition, int factor) noexcept
    {
        const auto left = factor - fromPosition;
        return numSamples <= left ? 0 : 1 + (numSamples - left - 1) / factor;
    }

    // The position numSamples later.
    static int positionAfter (int numSamples, int fromPosition, int factor) noexcept
    {
        const auto left = factor - fromPosition;
        return numSamples <= left ? fromPosition + numSamples : (numSamples - left - 1) % factor + 1;
    }

    // The next sample at the voice's rate. draw() is called when the clock ticks and gives
    // the value drawn at the clock's rate.
    template <typename Draw>
    float next (Draw&& draw) noexcept
    {
        return noise::nextSample (state, stages, position, draw);
    }

    // Moves on by numSamples without sounding them; returns how many times the clock ticked,
    // that is how many values next() would have drawn.
    int skip (int numSamples) noexcept
    {
        if (numSamples <= 0)
            return 0;

        const auto ticks = ticksWithin (numSamples, position, factor);
        position = positionAfter (numSamples, position, factor);
        return ticks;
    }

    noise::Stages<float> state;

private:
    int stages = 0, factor = 1, position = 1;
};
} // namespace nightmoor::dsp

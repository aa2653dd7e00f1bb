#pragma once

#include "dsp/Lanes.h"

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
    std::array<std::array<T, 2 * halfTaps>, maxStages> history {};
    std::array<T, maxFactor> pending {};

    // Takes one value drawn on the clock and leaves the 2^numStages values it gives at the
    // voice's rate in pending.
    NIGHTMOOR_LANE_INLINE void refill (T drawn, int numStages) noexcept
    {
        pending[0] = drawn;
        int count = 1;

        for (int stage = 0; stage < numStages; ++stage)
        {
            auto& line = history[(size_t) stage];
            std::array<T, maxFactor> doubled;

            for (int i = 0; i < count; ++i)
            {
                // line.back() is the newest input.
                for (size_t j = 0; j + 1 < line.size(); ++j)
                    line[j] = line[j + 1];

                line.back() = pending[(size_t) i];

                auto between = taps[0] * (line[(size_t) halfTaps] + line[(size_t) halfTaps - 1]);
                for (size_t t = 1; t < (size_t) halfTaps; ++t)
                    between += taps[t] * (line[(size_t) halfTaps + t] + line[(size_t) halfTaps - 1 - t]);

                doubled[(size_t) (2 * i)] = between;
                doubled[(size_t) (2 * i + 1)] = line[(size_t) halfTaps];
            }

            count *= 2;

            for (int i = 0; i < count; ++i)
                pending[(size_t) i] = doubled[(size_t) i];
        }
    }
};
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
        if (position == factor)
        {
            state.refill (draw(), stages);
            position = 0;
        }

        return state.pending[(size_t) position++];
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

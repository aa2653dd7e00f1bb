#pragma once

#include <array>
#include <cstddef>

namespace nightmoor::dsp
{
// A voice's noise at rates above 88 kHz (raised notes, or a host running that fast): drawn
// on a clock between 44 and 88 kHz, the voice's rate halved as often as that allows, and
// brought up to the voice's rate an octave at a time by half-band interpolation. The same
// seed then gives the same noise at 48, 96 or 192 kHz, limited to the same band: the
// saturation ahead of the filter meets the same noise, and what the note sounds does not
// depend on the rate. White noise drawn at the voice's own rate would instead spread over
// the whole wider band, reach the saturation with more power, and differ from sample one.
class NoiseUpsampler
{
public:
    static constexpr int maxStages = 5;
    static constexpr int maxFactor = 1 << maxStages;
    static constexpr double lowestClock = 44000.0;

    // Octaves between the voice's rate and the noise clock: as many as keep the clock at
    // 44 kHz or more, at most maxStages.
    static int stagesFor (double voiceRate) noexcept
    {
        int stages = 0;

        while (stages < maxStages && voiceRate / (1 << (stages + 1)) >= lowestClock)
            ++stages;

        return stages;
    }

    // Sets the octaves and clears everything, so the next sample draws.
    void start (int numStages) noexcept
    {
        stages = numStages < 0 ? 0 : numStages > maxStages ? maxStages : numStages;
        factor = 1 << stages;
        position = factor;
        history = {};
        pending = {};
    }

    int getStages() const noexcept { return stages; }

    // The noise clock's period in samples at the voice's rate.
    int getFactor() const noexcept { return factor; }

    // The next sample at the voice's rate. draw() is called when the clock ticks and gives
    // the value drawn at the clock's rate.
    template <typename Draw>
    float next (Draw&& draw) noexcept
    {
        if (position == factor)
        {
            refill (draw());
            position = 0;
        }

        return pending[(size_t) position++];
    }

    // Moves on by numSamples without sounding them; returns how many times the clock ticked,
    // that is how many values next() would have drawn.
    int skip (int numSamples) noexcept
    {
        const auto left = factor - position;

        if (numSamples <= left)
        {
            position += numSamples < 0 ? 0 : numSamples;
            return 0;
        }

        const auto beyond = numSamples - left - 1;
        position = beyond % factor + 1;
        return 1 + beyond / factor;
    }

private:
    // A 23-tap half-band low-pass with a Kaiser window (beta 6), gain 2 for the zeros the
    // doubling puts in between: flat to 0.02 dB up to a third of the clock's rate, -1.1 dB at
    // 0.42, 18 dB down at 0.58 and 52 dB from 0.67. One of every two outputs is an input
    // delayed; the other sums the taps below.
    static constexpr int halfTaps = 6;
    static constexpr std::array<float, halfTaps> taps { 0.6221029304f, -0.1724403794f, 0.0702291824f, -0.0264699940f, 0.0074386998f, -0.0008604392f };

    void refill (float drawn) noexcept
    {
        pending[0] = drawn;
        int count = 1;

        for (int stage = 0; stage < stages; ++stage)
        {
            auto& line = history[(size_t) stage];
            std::array<float, maxFactor> doubled;

            for (int i = 0; i < count; ++i)
            {
                // line[2 halfTaps - 1] is the newest input.
                for (size_t j = 0; j + 1 < line.size(); ++j)
                    line[j] = line[j + 1];

                line.back() = pending[(size_t) i];

                auto between = 0.0f;
                for (size_t t = 0; t < (size_t) halfTaps; ++t)
                    between += taps[t] * (line[(size_t) halfTaps + t] + line[(size_t) halfTaps - 1 - t]);

                doubled[(size_t) (2 * i)] = between;
                doubled[(size_t) (2 * i + 1)] = line[(size_t) halfTaps];
            }

            count *= 2;
            std::copy (doubled.begin(), doubled.begin() + count, pending.begin());
        }
    }

    int stages = 0, factor = 1, position = 1;
    std::array<std::array<float, 2 * halfTaps>, maxStages> history {};
    std::array<float, maxFactor> pending {};
};
} // namespace nightmoor::dsp

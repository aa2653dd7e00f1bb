#pragma once

#include <algorithm>
#include <array>
#include <cstddef>

namespace nightmoor::dsp
{
// Halves a signal's sample rate: a linear-phase half-band low-pass (Kaiser window), then
// every second sample is dropped. Only the odd taps and the centre are non-zero. The output
// is delayed by Design::halfLength / 2 samples.
template <typename Design, int maxInputSamples>
class HalfBandDecimator
{
public:
    static constexpr int maxInput = maxInputSamples;

    void reset() noexcept
    {
        line.fill (0.0f);
        ringing = 0;
    }

    // True while earlier input still reaches the output.
    bool isRinging() const noexcept { return ringing > 0; }

    // Takes numInput (even, at most maxInput) samples and adds the numInput / 2 samples they
    // give at half the rate into out. Silent input just lets the filter run out.
    void process (const float* input, int numInput, bool inputIsSilent, float* out) noexcept
    {
        std::copy (input, input + numInput, line.begin() + historyLength);

        // Only the centre tap meets odd samples and only the odd taps meet even ones, so the
        // line is split by parity: every output is then a sum over runs of consecutive samples,
        // and the loops over outputs vectorise. Each output still adds its terms in tap order.
        const auto numOutput = numInput / 2;
        constexpr auto first = (Design::halfLength - 1) / 2;

        for (int j = 0; j < (historyLength + numInput) / 2; ++j)
        {
            evens[(size_t) j] = line[(size_t) (2 * j)];
            odds[(size_t) j] = line[(size_t) (2 * j + 1)];
        }

        for (int m = 0; m < numOutput; ++m)
            sums[(size_t) m] = Design::centre * odds[(size_t) (first + m)];

        for (int k = 0; k < (int) Design::odd.size(); ++k)
        {
            const auto tap = Design::odd[(size_t) k];
            const auto* before = evens.data() + first - k;
            const auto* after = evens.data() + first + 1 + k;

            for (int m = 0; m < numOutput; ++m)
                sums[(size_t) m] += tap * (before[m] + after[m]);
        }

        for (int m = 0; m < numOutput; ++m)
            out[m] += sums[(size_t) m];

        std::copy (line.begin() + numInput, line.begin() + numInput + historyLength, line.begin());
        ringing = inputIsSilent ? std::max (0, ringing - numInput) : historyLength;
    }

private:
    static constexpr int historyLength = 2 * Design::halfLength;

    static_assert (Design::halfLength % 2 == 1, "the centre tap falls on an odd sample");

    std::array<float, static_cast<size_t> (historyLength + maxInput)> line {};
    std::array<float, static_cast<size_t> ((historyLength + maxInput) / 2)> evens {}, odds {};
    std::array<float, static_cast<size_t> (maxInput / 2)> sums {};
    int ringing = 0;
};

// From twice the host's rate to it: 95 taps keep everything below 20 kHz (at 44.1 kHz and
// more) within 0.005 dB, and take what lies from 24.1 kHz up to the doubled rate's half
// down by 65 dB. Delay 23.5 samples.
struct NarrowHalfBand
{
    static constexpr int halfLength = 47;
    static constexpr float centre = 5.000096352e-01f;
    static constexpr std::array<float, 24> odd {
        3.178512809e-01f, -1.047180937e-01f, 6.137416399e-02f, -4.231674571e-02f, 3.138959206e-02f, -2.419402166e-02f,
        1.904335962e-02f, -1.515366082e-02f, 1.211148103e-02f, -9.677767636e-03f, 7.703839124e-03f, -6.091267697e-03f,
        4.771113687e-03f, -3.692503605e-03f, 2.816058781e-03f, -2.109993678e-03f, 1.547753623e-03f, -1.106572125e-03f,
        7.665906269e-04f, -5.103256258e-04f, 3.223488060e-04f, -1.890937795e-04f, 9.873284956e-05f, -4.108666278e-05f
    };
};

// From four times the host's rate to twice it, ahead of NarrowHalfBand: what lands above the
// host's half there is taken away by that one, so 23 taps keep everything below 20 kHz within
// 0.001 dB and take what would fold below 24 kHz (from 0.375 of the rate up) down by 77 dB.
// Delay 5.5 samples at twice the rate.
struct WideHalfBand
{
    static constexpr int halfLength = 11;
    static constexpr float centre = 0.5f;
    static constexpr std::array<float, 6> odd { 3.101133251e-01f, -8.368363972e-02f, 3.231388668e-02f,
                                                -1.128164681e-02f, 2.926126739e-03f, -3.880520153e-04f };
};
} // namespace nightmoor::dsp

#include "Aliasing.h"

#include "OfflineRender.h"

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace nightmoor::soundcheck
{
namespace
{
constexpr int windowOrder = 11; // 2048 samples at the lower rate
constexpr int windowSize = 1 << windowOrder;
constexpr int hop = windowSize / 4;
constexpr int windowsPerRun = 16;
constexpr int maskReach = 5;  // a Blackman-Harris main lobe is four bins either side
constexpr int floorReach = 64; // bins either side that set the local noise floor
constexpr double soundLevel = 1.0e-8;   // -80 dB of the run's power
constexpr double aboveFloor = 5.0;      // well above the noise floor's tenth percentile
constexpr double clearlyAbove = 4.0;    // where the reference holds sound, fold stands 6 dB over it
constexpr double pitchReach = 0.03;     // half a semitone either side of a partial
constexpr double bound = 2.0;           // standard deviations for the lower bound
constexpr double audibleHz = 20000.0;
// A positive part of a zero-mean normal scatter averages 0.399 of its standard deviation.
constexpr double unbiasing = 0.3989;
// The tenth percentile of noise averaged over a run is about this fraction of its mean.
constexpr double tenthToMean = 0.65;

juce::AudioBuffer<float> renderNote (const FoldSettings& settings, double rate)
{
    render::RenderSettings render;
    render.presetIndex = settings.presetIndex;
    render.sampleRate = rate;
    render.blockSize = (int) std::lround (256.0 * rate / settings.sampleRate);
    render.lengthSeconds = settings.seconds;
    render.seed = settings.seed;

    render::Score score;
    score.events.push_back ({ 0.0, juce::MidiMessage::noteOn (1, settings.midiNote, 100.0f / 127.0f) });
    return render::renderToBuffer (render, score);
}

// Power density per bin (both channels) of one windowed stretch, up to `bins` bins: the
// same units at every rate, so bin k of a window r times longer at r times the rate reads
// the same for the same sound.
class Spectra
{
public:
    Spectra (int order, double rate) : fft (order), size (1 << order), sampleRate (rate), window ((size_t) size), data ((size_t) size * 2)
    {
        double sumOfSquares = 0.0;
        for (int i = 0; i < size; ++i)
        {
            const auto t = juce::MathConstants<double>::twoPi * i / size;
            window[(size_t) i] = 0.35875 - 0.48829 * std::cos (t) + 0.14128 * std::cos (2 * t) - 0.01168 * std::cos (3 * t);
            sumOfSquares += window[(size_t) i] * window[(size_t) i];
            windowSum += window[(size_t) i];
        }
        scale = 1.0 / (sumOfSquares * sampleRate);
    }

    void powerAt (const juce::AudioBuffer<float>& x, int start, std::vector<double>& power)
    {
        std::fill (power.begin(), power.end(), 0.0);

        for (int c = 0; c < x.getNumChannels(); ++c)
        {
            // Without the stretch's own level (the output may stand off zero): only what sounds.
            const auto* in = x.getReadPointer (c, start);
            double weighted = 0.0;
            for (int i = 0; i < size; ++i)
                weighted += window[(size_t) i] * in[i];
            const auto offset = weighted / windowSum;

            for (int i = 0; i < size; ++i)
                data[(size_t) i] = (float) (window[(size_t) i] * (in[i] - offset));
            std::fill (data.begin() + size, data.end(), 0.0f);

            fft.performFrequencyOnlyForwardTransform (data.data(), true);

            for (size_t k = 0; k < power.size(); ++k)
                power[k] += scale * (double) data[k] * data[k];
        }
    }

private:
    juce::dsp::FFT fft;
    int size;
    double sampleRate, scale = 1.0, windowSum = 0.0;
    std::vector<double> window;
    std::vector<float> data;
};

// The tenth percentile of the spectrum around each bin: the floor that noise sets.
std::vector<double> noiseFloor (const std::vector<double>& power)
{
    std::vector<double> floor (power.size()), near;
    const auto n = (int) power.size();

    for (int k = 0; k < n; ++k)
    {
        const auto from = std::max (0, k - floorReach), to = std::min (n, k + floorReach + 1);
        near.assign (power.begin() + from, power.begin() + to);
        const auto tenth = near.begin() + (ptrdiff_t) near.size() / 10;
        std::nth_element (near.begin(), tenth, near.end());
        floor[(size_t) k] = *tenth;
    }

    return floor;
}

double median (std::vector<double> values)
{
    if (values.empty())
        return 0.0;

    const auto middle = values.begin() + (ptrdiff_t) values.size() / 2;
    std::nth_element (values.begin(), middle, values.end());
    return *middle;
}
} // namespace

FoldedEnergy measureFoldedEnergy (const FoldSettings& settings)
{
    const auto ratio = (int) std::lround (settings.reference);
    jassert (ratio >= 2 && juce::isPowerOfTwo (ratio));
    const auto referenceRate = settings.sampleRate * ratio;

    const auto low = renderNote (settings, settings.sampleRate);
    const auto high = renderNote (settings, referenceRate);

    const auto bins = windowSize / 2 + 1;
    const auto audibleBins = std::min (bins, (int) (audibleHz * windowSize / settings.sampleRate));
    Spectra lowSpectra (windowOrder, settings.sampleRate);
    Spectra highSpectra (windowOrder + juce::roundToInt (std::log2 (ratio)), referenceRate);
    std::vector<double> lowPower ((size_t) bins), highPower ((size_t) bins);

    // Near a partial of the note (a harmonic of the octave below it, so a sub-oscillator, a
    // fifth or an octave layer is one), within a main lobe and the reach of vibrato, detune
    // and a settling pitch envelope.
    const auto binHz = settings.sampleRate / windowSize;
    const auto partialHz = 0.5 * 440.0 * std::pow (2.0, (settings.midiNote - 69) / 12.0);
    const auto isPartial = [&] (int k)
    {
        const auto hz = k * binHz;
        const auto nearest = std::max (1.0, std::round (hz / partialHz)) * partialHz;
        return std::abs (hz - nearest) <= maskReach * binHz + pitchReach * nearest;
    };

    const auto windows = (std::min (low.getNumSamples(), high.getNumSamples() / ratio) - windowSize) / hop + 1;
    double total = 0.0, lower = 0.0, central = 0.0;
    std::vector<FoldLine> clear;
    const auto toRunDb = [] (double power, double runPower) { return 10.0 * std::log10 (std::max (power / runPower, 1.0e-15)); };

    for (int first = 0; first < windows; first += windowsPerRun)
    {
        const auto count = std::min (windowsPerRun, windows - first);
        std::vector<double> lowMean ((size_t) bins, 0.0), highMean ((size_t) bins, 0.0);

        for (int w = first; w < first + count; ++w)
        {
            lowSpectra.powerAt (low, w * hop, lowPower);
            highSpectra.powerAt (high, w * hop * ratio, highPower);

            for (size_t k = 0; k < (size_t) bins; ++k)
            {
                lowMean[k] += lowPower[k] / count;
                highMean[k] += highPower[k] / count;
            }
        }

        double runPower = 0.0;
        for (size_t k = 1; k < lowMean.size(); ++k)
            runPower += lowMean[k];

        // What the reference holds as sound: loud enough to matter and standing above noise.
        const auto highFloor = noiseFloor (highMean), lowFloor = noiseFloor (lowMean);
        std::vector<bool> sound ((size_t) bins, false);

        for (int k = 0; k < bins; ++k)
            if (highMean[(size_t) k] > soundLevel * runPower && highMean[(size_t) k] > aboveFloor * highFloor[(size_t) k])
                for (int j = std::max (0, k - maskReach); j <= std::min (bins - 1, k + maskReach); ++j)
                    sound[(size_t) j] = true;

        // Noise that is white per sample has less density per hertz at the higher rate. Where
        // the reference holds no sound, the two mostly hold the same noise (fold is sparse), so
        // the median ratio there is how much denser the lower rate's noise is, and the reference
        // is scaled by it. With noise of the same density at both rates it is about one.
        std::vector<double> ratios;
        for (int k = 1; k < audibleBins; ++k)
            if (! sound[(size_t) k] && highMean[(size_t) k] > 0.0)
                ratios.push_back (lowMean[(size_t) k] / highMean[(size_t) k]);

        const auto noiseRatio = std::max (1.0, median (ratios));

        // A window's power of noise scatters by half its mean (two channels), and windows
        // overlapping by three quarters scatter nearly independently: on renders that cannot
        // fold, the excess divided by this deviation scatters by one.
        const auto independent = 2.0 * count;

        for (int k = 1; k < audibleBins; ++k)
        {
            // Where the reference holds sound, only a line off the note's partials that stands
            // well over it is fold (a rate-dependent stage may move a partial's level a little).
            if (sound[(size_t) k] && (isPartial (k) || lowMean[(size_t) k] < clearlyAbove * highMean[(size_t) k]))
                continue;

            // The excess, and its scatter: what the noise floor at both rates leaves in an
            // average of this many windows (a line that moves with the vibrato scatters too,
            // but it is no noise).
            const auto l = lowMean[(size_t) k], h = highMean[(size_t) k], g = noiseRatio;
            const auto mean = l - g * h;
            const auto lowNoise = lowFloor[(size_t) k] / tenthToMean, highNoise = g * highFloor[(size_t) k] / tenthToMean;
            const auto deviation = std::sqrt ((lowNoise * lowNoise + highNoise * highNoise) / independent);
            central += std::max (0.0, mean) - unbiasing * deviation;
            lower += std::max (0.0, mean - bound * deviation);

            if (settings.lines > 0 && mean > bound * deviation)
                clear.push_back ({ first * hop / settings.sampleRate, k * binHz, toRunDb (l, runPower), toRunDb (g * h, runPower),
                                   toRunDb (mean - bound * deviation, runPower), sound[(size_t) k] });
        }

        total += runPower;
    }

    const auto toDb = [total] (double energy) { return total > 0.0 ? 10.0 * std::log10 (std::max (energy / total, 1.0e-15)) : -150.0; };
    const auto kept = std::min (clear.size(), (size_t) std::max (0, settings.lines));
    std::partial_sort (clear.begin(), clear.begin() + (ptrdiff_t) kept, clear.end(), [] (const FoldLine& a, const FoldLine& b) { return a.excessDb > b.excessDb; });
    clear.resize (kept);
    return { toDb (lower), toDb (std::max (central, lower)), std::move (clear) };
}
} // namespace nightmoor::soundcheck

#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

#include <cmath>
#include <vector>

// Small measurements on rendered audio, shared by the sound tests.
namespace nightmoor::test
{
inline float peakOf (const float* x, int n)
{
    float p = 0.0f;
    for (int i = 0; i < n; ++i)
        p = std::max (p, std::abs (x[i]));
    return p;
}

// The largest change from one sample to the next in x[from .. to).
inline float largestStep (const std::vector<float>& x, size_t from, size_t to)
{
    float step = 0.0f;
    for (size_t i = std::max<size_t> (from, 1); i < std::min (to, x.size()); ++i)
        step = std::max (step, std::abs (x[i] - x[i - 1]));
    return step;
}

// The largest second difference in x[from .. to): blind to the smooth movement of a dark
// sound, it shows a step of any size as a spike of that size.
inline float largestKink (const std::vector<float>& x, size_t from, size_t to)
{
    float kink = 0.0f;
    for (size_t i = std::max<size_t> (from, 2); i < std::min (to, x.size()); ++i)
        kink = std::max (kink, std::abs (x[i] - 2.0f * x[i - 1] + x[i - 2]));
    return kink;
}

inline double rmsOf (const float* x, int n)
{
    double sum = 0.0;
    for (int i = 0; i < n; ++i)
        sum += (double) x[i] * x[i];
    return n > 0 ? std::sqrt (sum / n) : 0.0;
}

// Level in dB of what x holds from loHz up to hiHz: Welch's average of Hann-windowed power
// spectra 2^order samples long, overlapping by half.
inline double bandLevelDb (const std::vector<float>& x, double sampleRate, double loHz, double hiHz, int order = 12)
{
    const auto size = 1 << order;
    juce::dsp::FFT fft (order);
    std::vector<float> frame (2 * (size_t) size);
    double sum = 0.0, windowPower = 0.0;
    int frames = 0;

    for (int i = 0; i < size; ++i)
    {
        const auto w = 0.5 - 0.5 * std::cos (juce::MathConstants<double>::twoPi * i / size);
        windowPower += w * w;
    }

    for (size_t start = 0; start + (size_t) size <= x.size(); start += (size_t) size / 2, ++frames)
    {
        std::fill (frame.begin(), frame.end(), 0.0f);
        for (int i = 0; i < size; ++i)
            frame[(size_t) i] = x[start + (size_t) i] * (float) (0.5 - 0.5 * std::cos (juce::MathConstants<double>::twoPi * i / size));

        fft.performFrequencyOnlyForwardTransform (frame.data(), true);

        for (auto k = std::max (1, (int) std::ceil (loHz * size / sampleRate)); k * sampleRate / size < hiHz; ++k)
            sum += 2.0 * (double) frame[(size_t) k] * frame[(size_t) k];
    }

    return 10.0 * std::log10 (sum / (std::max (frames, 1) * windowPower * size) + 1.0e-30);
}

inline bool allFinite (const juce::AudioBuffer<float>& buffer)
{
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            if (! std::isfinite (buffer.getSample (c, i)))
                return false;
    return true;
}

// Fundamental frequency by normalised autocorrelation: the first lag whose correlation
// comes within 10 % of the best one, refined by parabolic interpolation. Good to a few
// cents on a second of a steady harmonic tone.
inline double estimateFrequency (const float* x, int n, double sampleRate, double minHz = 30.0, double maxHz = 4000.0)
{
    const int minLag = std::max (2, (int) (sampleRate / maxHz));
    const int maxLag = std::min (n / 2, (int) (sampleRate / minHz));
    const int window = n - maxLag - 1;

    if (window <= 0 || maxLag <= minLag)
        return 0.0;

    std::vector<double> r ((size_t) maxLag + 2, 0.0);
    double energy0 = 0.0;
    for (int i = 0; i < window; ++i)
        energy0 += (double) x[i] * x[i];

    for (int lag = minLag - 1; lag <= maxLag + 1; ++lag)
    {
        double sum = 0.0, energyLag = 0.0;
        for (int i = 0; i < window; ++i)
        {
            sum += (double) x[i] * x[i + lag];
            energyLag += (double) x[i + lag] * x[i + lag];
        }
        r[(size_t) lag] = sum / std::sqrt (std::max (energy0 * energyLag, 1.0e-30));
    }

    double best = -1.0;
    for (int lag = minLag; lag <= maxLag; ++lag)
        best = std::max (best, r[(size_t) lag]);

    for (int lag = minLag; lag <= maxLag; ++lag)
    {
        if (r[(size_t) lag] >= 0.9 * best && r[(size_t) lag] >= r[(size_t) lag - 1] && r[(size_t) lag] >= r[(size_t) lag + 1])
        {
            const auto a = r[(size_t) lag - 1], b = r[(size_t) lag], c = r[(size_t) lag + 1];
            const auto denominator = a - 2.0 * b + c;
            const auto offset = std::abs (denominator) > 1.0e-12 ? 0.5 * (a - c) / denominator : 0.0;
            return sampleRate / (lag + offset);
        }
    }

    return 0.0;
}

inline double centsBetween (double frequency, double reference) { return 1200.0 * std::log2 (frequency / reference); }
} // namespace nightmoor::test

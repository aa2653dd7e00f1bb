#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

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

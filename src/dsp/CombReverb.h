#pragma once

#include "dsp/Lanes.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <vector>

namespace nightmoor::dsp
{
// The framework reverb's design, sample for sample: eight damped feedback combs in parallel
// and four allpasses in series per channel (the right channel's lines 23 samples longer),
// fed the mono sum, with damping, room size and the output gains gliding over 10 ms. The
// framework steps each of its 24 lines with an integer division per sample; these lines move
// once per run of samples, which is most of what the reverb cost; and a channel's eight combs
// do their arithmetic side by side in lanes, four samples at a time.
class CombReverb
{
public:
    CombReverb();

    // Sizes the lines for the rate (from the tunings at 44.1 kHz) and clears them.
    void setSampleRate (double sampleRate);
    void setParameters (const juce::Reverb::Parameters& newParameters) noexcept;
    void reset() noexcept;

    void processStereo (float* left, float* right, int numSamples) noexcept;
    void processMono (float* samples, int numSamples) noexcept;

private:
    static constexpr int numCombs = 8, numAllPasses = 4;

    struct Line
    {
        std::vector<float> buffer;
        int index = 0;

        void setSize (int size);
        void clear() noexcept;
    };

    struct Channel
    {
        std::array<Line, numCombs> combs;
        std::array<Line, numAllPasses> allPasses;
        Lanes8 lasts {}; // the combs' damping filters

        // A run of samples (no longer than the shortest line) through the combs and the
        // allpasses, from the lines' positions, which then move on by the run's length.
        void processRun (const float* input, const float* damp, const float* feedback, float* out, int numSamples) noexcept;
        void advance (int numSamples) noexcept;
    };

    // A run no longer than this never reads what it has written (at very low rates the lines
    // are shorter than maxRun).
    int shortestLine = 1;

    // The longest run the scratch below holds.
    static constexpr int maxRun = 64;

    std::array<Channel, 2> channels;
    std::array<float, maxRun> inputs {}, damps {}, feedbacks {}, dries {}, wets1 {}, wets2 {};
    std::array<std::array<float, maxRun>, 2> outputs {};
    juce::SmoothedValue<float> damping, feedback, dryGain, wetGain1, wetGain2;
    float gain = 0.0f;
};
} // namespace nightmoor::dsp

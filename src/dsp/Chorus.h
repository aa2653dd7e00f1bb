#pragma once

#include <juce_dsp/juce_dsp.h>

#include <vector>

namespace nightmoor::dsp
{
// The framework chorus's design: a sine LFO sweeps a linearly interpolated delay around the
// centre delay (20 ms x depth / 2 either side, never under 1 ms); the delayed signal is fed
// back by subtraction and mixed linearly with the dry signal; rate, depth, feedback and mix
// glide over 50 ms. What it adds: a chorus at rest (a quiet input, and nothing but quiet in its
// line) passes the block through untouched and costs next to nothing until sound comes back,
// when it starts from an empty line; its LFO still steps through every sample, so the sweep is
// where it would have been, whatever the blocks.
class ModulatedChorus
{
public:
    // Set as the framework's chorus starts out, so that a chain prepared before it is told
    // anything glides from the same place.
    ModulatedChorus();

    void prepare (double newSampleRate, int channelCount);
    void reset() noexcept;

    // Rate in Hz, depth 0..1, centre delay in ms (held to 1..100), feedback -1..1, mix 0..1.
    void setParameters (float rateHz, float depth, float centreDelayMs, float feedback, float mix) noexcept;

    // inputPeak is the largest magnitude in the block, which decides whether the chorus rests.
    // Channels beyond the prepared ones are left alone.
    template <typename Functions>
    void process (const juce::dsp::AudioBlock<float>& block, float inputPeak) noexcept;

    // Whether the last block passed through untouched.
    bool isResting() const noexcept { return resting; }

    // What counts as quiet: -120 dBFS.
    static constexpr float quietLevel = 1.0e-6f;

private:
    void rest (size_t numSamples) noexcept;
    // The LFO's phase in radians before this sample's step, stepped in float as the
    // framework's oscillator steps it.
    float advanceLfo() noexcept;

    double sampleRate = 44100.0;
    int lineMask = 0;     // the line's length is a power of two
    int longestDelay = 1; // in samples, the farthest any read can reach back
    int writeIndex = 0;
    int quietWrites = 0;  // the most recent writes that were all quiet, up to longestDelay
    bool resting = false;
    float lfoPhase = 0.0f, lfoStep = 0.0f;
    float centreDelayMs = 7.0f;
    std::vector<std::vector<float>> lines;
    std::vector<float> lastOutputs;
    juce::SmoothedValue<float> lfoRate, lfoDepth, feedbackGain, dryGain, wetGain;
};
} // namespace nightmoor::dsp

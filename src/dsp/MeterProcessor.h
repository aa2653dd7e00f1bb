#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>

namespace nightmoor::dsp
{
// Smoothed output peak per side in dBFS and sticky clip flags, written by the audio thread
// and read by the editor.
class MeterProcessor
{
public:
    static constexpr float floorDb = -90.0f;
    static constexpr float clipThreshold = 0.985f;

    void prepare (double sampleRate);
    void processOutput (const juce::AudioBuffer<float>& buffer);

    std::atomic<float> leftLevelDb { floorDb };
    std::atomic<float> rightLevelDb { floorDb };
    std::atomic<bool> leftClip { false };
    std::atomic<bool> rightClip { false };

    float getReleaseCoefficient() const noexcept { return releaseCoefficient; }

private:
    void measureChannel (const float* samples, int numSamples, std::atomic<float>& levelDb, std::atomic<bool>& clip) noexcept;

    float releaseCoefficient = 0.85f;
};
} // namespace nightmoor::dsp

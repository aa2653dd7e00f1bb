/*
 * Turns each output block's peak per side into a decibel level that rises at once and falls back
 * slowly, and raises clip flags that only prepare clears.
 */
#include "dsp/MeterProcessor.h"

#include "dsp/Lanes.h"

#include <cmath>

namespace nightmoor::dsp
{
void MeterProcessor::prepare (double sampleRate)
{
    // Applied once per block: a 0.45 s fall time constant for 256-sample blocks.
    const auto blocksPerSecond = static_cast<float> (sampleRate / 256.0);
    // At 48 kHz, 0.45 × 187.5 = 84.375 blocks, so the coefficient is exp(-1/84.375) ≈ 0.988; the
    // one-block floor keeps it at least exp(-1).
    releaseCoefficient = std::exp (-1.0f / std::max (0.45f * blocksPerSecond, 1.0f));

    leftLevelDb.store (floorDb, std::memory_order_release);
    rightLevelDb.store (floorDb, std::memory_order_release);
    leftClip.store (false, std::memory_order_release);
    rightClip.store (false, std::memory_order_release);
}

NIGHTMOOR_WIDE_CLONES void MeterProcessor::measureChannel (const float* samples, int numSamples, std::atomic<float>& levelDb, std::atomic<bool>& clip) noexcept
{
    float peak = 0.0f;

    for (int i = 0; i < numSamples; ++i)
        peak = std::max (peak, std::abs (samples[i]));

    // A zero peak skips log10 of zero.
    const auto blockDb = peak > 0.0f ? std::max (20.0f * std::log10 (peak), floorDb) : floorDb;
    const auto old = levelDb.load (std::memory_order_relaxed);
    // Falling from -6 dB towards a silent block at 0.988: -90 × 0.012 + -6 × 0.988 ≈ -7.0 dB.
    const auto next = blockDb > old ? blockDb : blockDb * (1.0f - releaseCoefficient) + old * releaseCoefficient;
    levelDb.store (std::max (next, floorDb), std::memory_order_release);

    if (peak >= clipThreshold)
        clip.store (true, std::memory_order_release);
}

void MeterProcessor::processOutput (const juce::AudioBuffer<float>& buffer)
{
    const auto channels = buffer.getNumChannels();

    if (channels < 1)
        return;

    const auto n = buffer.getNumSamples();
    measureChannel (buffer.getReadPointer (0), n, leftLevelDb, leftClip);

    // Mono mirrors the left reading; channels past the second go unmeasured.
    if (channels == 1)
    {
        rightLevelDb.store (leftLevelDb.load (std::memory_order_relaxed), std::memory_order_release);
        rightClip.store (leftClip.load (std::memory_order_relaxed), std::memory_order_release);
        return;
    }

    measureChannel (buffer.getReadPointer (1), n, rightLevelDb, rightClip);
}
} // namespace nightmoor::dsp

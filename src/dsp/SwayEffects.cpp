#include "dsp/SwayEffects.h"

#include "dsp/FastMath.h"
#include "dsp/HissGenerator.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

namespace nightmoor::dsp
{
namespace
{
constexpr double maxDelaySeconds = 4.0;
constexpr double outputRampSeconds = 0.03;
constexpr float outputCeiling = 0.86f;
constexpr float saturationDrive = 1.35f;
constexpr float gateFloor = 0.22f;
constexpr float gateAttackCoefficient = 0.25f;

// The shortest of the reverb's delay lines is 225 samples at 44.1 kHz; below this rate it
// would have no length at all.
constexpr double minimumReverbRate = 196.0;

// A stage rests (is skipped) while its input and its own tail stay below -120 dBFS, 30 dB
// under the finest step of the tape stage that follows (2^-15), so resting changes nothing
// that can reach the output. A stage that wakes up starts from rest.
constexpr float silenceThreshold = 1.0e-6f;
static_assert (ModulatedChorus::quietLevel == silenceThreshold, "the chorus rests by the same measure");

// The reverb's longest path is a comb of 1640 samples at 44.1 kHz followed by its allpasses
// (under 600): a return that stays quiet for 0.1 s has gone round every loop.
constexpr double reverbSettleSeconds = 0.1;

float peakOf (const juce::dsp::AudioBlock<float>& block) noexcept
{
    auto peak = 0.0f;

    for (size_t c = 0; c < block.getNumChannels(); ++c)
    {
        const auto range = juce::FloatVectorOperations::findMinAndMax (block.getChannelPointer (c), static_cast<int> (block.getNumSamples()));
        peak = std::max ({ peak, -range.getStart(), range.getEnd() });
    }

    return peak;
}

// Runs a per-sample shaper over a run of samples with a second input per sample: eight at a
// time on lanes (one AVX register, or two SSE ones), then four, then the rest one by one. The
// lanes give bit for bit what the floats give. The shaper must be forced inline: eight lanes
// handed to a function built without AVX would travel differently.
template <typename Shape>
NIGHTMOOR_LANE_INLINE void applyInEights (float* samples, const float* second, size_t numSamples, Shape&& shape) noexcept
{
    size_t i = 0;

    const auto applyTo = [&] (auto tag) __attribute__ ((always_inline)) {
        decltype (tag) x, y;
        std::memcpy (&x, samples + i, sizeof x);
        std::memcpy (&y, second + i, sizeof y);
        x = shape (x, y);
        std::memcpy (samples + i, &x, sizeof x);
        i += sizeof x / sizeof (float);
    };

    while (i + 8 <= numSamples)
        applyTo (Lanes8 {});

    if (i + 4 <= numSamples)
        applyTo (Lanes4 {});

    for (; i < numSamples; ++i)
        samples[i] = shape (samples[i], second[i]);
}

constexpr size_t outputRunLength = 64;

int addCapped (int count, size_t samples, int cap) noexcept
{
    return static_cast<int> (std::min (static_cast<size_t> (count) + samples, static_cast<size_t> (cap)));
}

float clamp (float x, float lo, float hi) noexcept { return juce::jlimit (lo, hi, x); }

// The saturation shared by the delay feedback path and the output stage.
template <typename Functions, typename T>
NIGHTMOOR_LANE_INLINE T softClip (T x) noexcept
{
    return outputCeiling * Functions::tanh (saturationDrive * x);
}
} // namespace

EffectSettings EffectSettings::compute (const VoiceRenderContext& context, float outputGainDb)
{
    const auto& patch = context.patch;
    EffectSettings s;

    const auto chorusAmount = clamp (patch.chorusAmount + 0.34f * context.neon, 0.0f, 1.0f);
    s.chorusRate = 0.18f + 0.22f * context.age + 0.16f * context.neon;
    s.chorusDepth = 0.08f + 0.52f * chorusAmount;
    s.chorusCentreDelayMs = 7.0f + 3.0f * context.age;
    s.chorusFeedback = clamp (-0.04f + 0.08f * context.fright, -0.2f, 0.2f);
    s.chorusMix = 0.42f * chorusAmount;

    s.delayMix = clamp (patch.delayMix + 0.42f * context.space, 0.0f, 0.72f);
    s.delayFeedback = clamp (patch.delayFeedback + 0.3f * context.space + 0.08f * context.fright, 0.0f, 0.82f);
    const auto beats = static_cast<double> (clamp (patch.delayBeats, 0.125f, 2.0f));
    s.delaySeconds = context.tempoSync ? beats * 60.0 / juce::jlimit (30.0, 300.0, context.bpm)
                                       : 0.18 + 0.2 * beats;

    s.reverbWet = clamp (patch.reverbMix + 0.5f * context.space + 0.1f * context.fright, 0.0f, 0.78f);
    s.reverb.roomSize = clamp (0.22f + 0.12f * patch.reverbSize + 0.45f * context.space, 0.05f, 0.92f);
    s.reverb.damping = clamp (0.58f - 0.22f * context.neon + 0.18f * context.age, 0.04f, 0.88f);
    s.reverb.wetLevel = 0.62f * s.reverbWet;
    s.reverb.dryLevel = 0.0f;
    s.reverb.width = clamp (patch.stereoWidth + 0.24f * context.neon, 0.2f, 1.0f);
    s.reverb.freezeMode = 0.0f;
    s.gateReleaseCoefficient = 0.0018f + 0.0012f * context.space;
    s.gateOpenGain = 4.2f - 1.2f * context.punch;

    const auto squash = clamp (patch.compressorAmount + 0.35f * context.punch, 0.0f, 1.0f);
    s.compressorThresholdDb = -24.0f + 18.0f * (1.0f - squash);
    s.compressorRatio = 1.4f + 4.8f * squash;
    s.compressorAttackMs = 3.0f + 18.0f * (1.0f - context.punch);
    s.compressorReleaseMs = 80.0f + 120.0f * context.space;

    const auto tape = clamp (patch.tapeAmount + 0.62f * context.age, 0.0f, 1.0f);
    s.tapeBitDepth = clamp (15.0f - 6.0f * tape, 7.0f, 16.0f);
    s.tapeLevels = std::pow (2.0f, s.tapeBitDepth);
    s.tapeDrive = 1.0f + (0.12f + 0.34f * tape + 0.12f * context.punch);
    s.tapeNormaliser = std::tanh (s.tapeDrive);
    s.tapeHiss = 0.0045f * tape * tape + 0.0015f * context.fright;

    s.stereoWidth = clamp (0.7f + 0.35f * patch.stereoWidth + 0.28f * context.neon, 0.35f, 1.35f);
    s.outputGain = juce::Decibels::decibelsToGain (outputGainDb);
    return s;
}

SwayEffects::SwayEffects()
{
    // The stages must be prepared before they can run at all.
    prepare (44100.0, 512, 2);
}

void SwayEffects::prepare (double newSampleRate, int expectedBlockSize, int channelCount)
{
    sampleRate = newSampleRate;
    numChannels = channelCount;

    delayLength = static_cast<int> (std::ceil (maxDelaySeconds * sampleRate));
    delayLines.assign (static_cast<size_t> (numChannels), std::vector<float> (static_cast<size_t> (delayLength) + 1, 0.0f));

    // Headroom over the host's announced size; longer blocks are cut into pieces of this size.
    maxChunkSize = std::max (1, expectedBlockSize + expectedBlockSize / 2);

    // The reverb is fed at most two channels.
    scratch.setSize (2, maxChunkSize);
    scratch.clear();

    hissStages = noise::stagesFor (sampleRate);
    hissLines.assign (static_cast<size_t> (numChannels), {});

    chorus.prepare (sampleRate, numChannels);
    compressor.prepare (sampleRate, numChannels);
    limiter.prepare (sampleRate, numChannels);
    limiter.setParameters (-0.25f, 55.0f);
    reverbSettleSamples = static_cast<int> (std::ceil (reverbSettleSeconds * sampleRate));

    // setSampleRate snaps the reverb's smoothed gains to its current parameters. Left at the
    // framework defaults they would put a loud dry copy into the return for the first 10 ms.
    juce::Reverb::Parameters silent;
    silent.wetLevel = 0.0f;
    silent.dryLevel = 0.0f;
    reverb.setParameters (silent);
    reverb.setSampleRate (std::max (sampleRate, minimumReverbRate));

    outputGain.reset (sampleRate, outputRampSeconds);
    outputGain.setCurrentAndTargetValue (1.0f);

    if (hasFixedSeed)
        random.setSeed (fixedSeed);
    else
        random.setSeedRandomly();

    reset();
}

void SwayEffects::reset()
{
    for (auto& line : delayLines)
        std::fill (line.begin(), line.end(), 0.0f);

    delayWriteIndex = 0;
    delayQuietWrites = delayLength;
    reverb.reset();
    reverbAtRest = true;
    reverbQuietSamples = reverbSettleSamples;
    chorus.reset();
    compressor.reset();
    limiter.reset();
    gateEnvelope = 0.0f;

    for (auto& line : hissLines)
        line = {};

    hissPosition = 1 << hissStages;
}

void SwayEffects::setRandomSeed (juce::int64 seed)
{
    hasFixedSeed = true;
    fixedSeed = seed;
    random.setSeed (seed);
}

int SwayEffects::delaySamplesFor (double delaySeconds) const noexcept
{
    const auto samples = std::round (delaySeconds * sampleRate);

    if (samples < 1.0)
        return 1;

    return static_cast<int> (std::min (samples, static_cast<double> (delayLength - 1)));
}

void SwayEffects::process (juce::AudioBuffer<float>& buffer, const VoiceRenderContext& context, float outputGainDb)
{
    const juce::ScopedNoDenormals noDenormals;

    // The hiss and the grain of the tape's steps are white at the rate they are drawn at (the
    // hiss's clock, the steps' host rate); at rates other than the one they are set for, both
    // are scaled so that they sound as loud below 20 kHz.
    auto settings = EffectSettings::compute (context, outputGainDb);
    const auto noiseScale = std::sqrt (static_cast<float> (sampleRate) / noiseReferenceRate);
    settings.tapeHiss *= noiseScale / std::sqrt (static_cast<float> (1 << hissStages));
    settings.tapeLevels /= noiseScale;
    applySettings (settings);

    // The reverb's scratch buffer holds a prepared block and a half, so long blocks go through
    // in pieces. Everything that runs per sample carries over from one piece to the next, so
    // the result is the same as for one long block.
    const Block whole (buffer);
    const auto numSamples = buffer.getNumSamples();

    const auto standardMath = useStandardMath.load (std::memory_order_relaxed);

    for (int start = 0; start < numSamples; start += maxChunkSize)
    {
        const auto piece = whole.getSubBlock (static_cast<size_t> (start), static_cast<size_t> (std::min (maxChunkSize, numSamples - start)));

        if (standardMath)
            processChunk<StandardFunctions> (piece, settings);
        else
            processChunk<FastFunctions> (piece, settings);
    }
}

void SwayEffects::applySettings (const EffectSettings& settings)
{
    chorus.setParameters (settings.chorusRate, settings.chorusDepth, settings.chorusCentreDelayMs, settings.chorusFeedback, settings.chorusMix);

    delaySamples = delaySamplesFor (settings.delaySeconds);

    if (settings.reverbSkipped())
    {
        // A tail left inside the reverb would come back when the reverb is next turned up.
        if (! reverbAtRest)
            reverb.reset();

        reverbAtRest = true;
        reverbQuietSamples = reverbSettleSamples;
    }
    else
    {
        reverb.setParameters (settings.reverb);
    }

    compressor.setParameters (settings.compressorThresholdDb, settings.compressorRatio,
                              settings.compressorAttackMs, settings.compressorReleaseMs);

    outputGain.setTargetValue (settings.outputGain);
}

template <typename Functions>
NIGHTMOOR_WIDE_CLONES void SwayEffects::processChunk (const Block& block, const EffectSettings& settings)
{
    // The chorus and the dynamics keep state for the prepared channels only; any further
    // channels pass by them.
    auto preparedChannels = block.getSubsetChannelBlock (0, std::min (block.getNumChannels(), static_cast<size_t> (numChannels)));

    // A resting stage passes its input through untouched, so the peak stays valid past it.
    auto peak = peakOf (block);

    chorus.process<Functions> (preparedChannels, peak);

    if (! chorus.isResting())
        peak = peakOf (block);

    if (peak < silenceThreshold && delayQuietWrites >= delaySamples)
    {
        restDelay (block.getNumSamples());
    }
    else
    {
        processDelay<Functions> (block, settings);
        peak = peakOf (block);
    }

    if (! settings.reverbSkipped())
    {
        if (peak < silenceThreshold && reverbQuietSamples >= reverbSettleSamples)
        {
            restGatedReverb (block.getNumSamples(), settings);
        }
        else
        {
            processGatedReverb (block, settings);
            peak = peakOf (block);
        }
    }

    // Below its threshold the compressor's gain is exactly 1, so at rest only its follower,
    // already under the silence threshold, is dropped to zero.
    if (peak < silenceThreshold && compressor.getLargestEnvelope() < silenceThreshold)
        compressor.reset();
    else
        compressor.process<Functions> (preparedChannels);

    processTape<Functions> (block, settings);
    processWidth (block, settings);
    limiter.process<Functions> (preparedChannels);
    processOutputStage<Functions> (block);
}

template <typename Functions>
NIGHTMOOR_WIDE_CLONES void SwayEffects::processDelay (const Block& block, const EffectSettings& settings) noexcept
{
    const auto numBufferChannels = block.getNumChannels();
    const auto numSamples = block.getNumSamples();
    const auto mix = settings.delayMix;
    const auto feedback = settings.delayFeedback;
    auto loudestWrite = 0.0f;

    // One echo: the line gets the saturated sum of the input and the echo fed back, the
    // output the input plus the echo at the mix level. Returns the largest write.
    const auto echo = [&] (auto dry, auto delayed, float* write) noexcept {
        const auto written = softClip<Functions> (dry + delayed * feedback);
        std::memcpy (write, &written, sizeof written);
        return std::make_pair (dry + delayed * mix, lanes::abs (written));
    };

    for (size_t done = 0; done < numSamples;)
    {
        auto readIndex = delayWriteIndex - delaySamples;

        if (readIndex < 0)
            readIndex += delayLength;

        // Within a run no read reaches a place the run writes, in any line, so each channel
        // goes through the run on its own, four samples at a time, as if sample by sample.
        const auto run = std::max<size_t> (1, std::min ({ numSamples - done, static_cast<size_t> (std::min (delaySamples, delayLength - delaySamples)),
                                                          static_cast<size_t> (delayLength - delayWriteIndex), static_cast<size_t> (delayLength - readIndex) }));

        // Channels beyond the lines share them in turn.
        size_t lineIndex = 0;

        for (size_t c = 0; c < numBufferChannels; ++c)
        {
            auto* const samples = block.getChannelPointer (c) + done;
            const auto* const reads = delayLines[lineIndex].data() + readIndex;
            auto* const writes = delayLines[lineIndex].data() + delayWriteIndex;
            size_t i = 0;

            for (; i + 4 <= run; i += 4)
            {
                Lanes4 dry, delayed;
                std::memcpy (&dry, samples + i, sizeof dry);
                std::memcpy (&delayed, reads + i, sizeof delayed);
                const auto [out, level] = echo (dry, delayed, writes + i);
                std::memcpy (samples + i, &out, sizeof out);
                loudestWrite = std::max ({ loudestWrite, level[0], level[1], level[2], level[3] });
            }

            for (; i < run; ++i)
            {
                const auto [out, level] = echo (samples[i], reads[i], writes + i);
                samples[i] = out;
                loudestWrite = std::max (loudestWrite, level);
            }

            if (++lineIndex == delayLines.size())
                lineIndex = 0;
        }

        delayWriteIndex += static_cast<int> (run);

        if (delayWriteIndex == delayLength)
            delayWriteIndex = 0;

        done += run;
    }

    // Counted per block: a loud write anywhere restarts the count, which only errs on the
    // side of running.
    delayQuietWrites = loudestWrite < silenceThreshold ? addCapped (delayQuietWrites, numSamples, delayLength) : 0;
}

// Once the last delaySamples writes were quiet, a silent block reads only quiet echoes and
// writes only quiet ones: the lines get zeros in their place and the write index moves on.
void SwayEffects::restDelay (size_t numSamples) noexcept
{
    auto remaining = static_cast<int> (numSamples % static_cast<size_t> (delayLength));
    auto start = delayWriteIndex;

    if (numSamples >= static_cast<size_t> (delayLength))
    {
        for (auto& line : delayLines)
            std::fill (line.begin(), line.end(), 0.0f);
    }
    else
    {
        while (remaining > 0)
        {
            const auto run = std::min (remaining, delayLength - start);

            for (auto& line : delayLines)
                std::fill_n (line.begin() + start, run, 0.0f);

            remaining -= run;
            start = (start + run) % delayLength;
        }
    }

    delayWriteIndex = static_cast<int> ((static_cast<size_t> (delayWriteIndex) + numSamples) % static_cast<size_t> (delayLength));
    delayQuietWrites = addCapped (delayQuietWrites, numSamples, delayLength);
}

NIGHTMOOR_WIDE_CLONES void SwayEffects::processGatedReverb (const Block& block, const EffectSettings& settings) noexcept
{
    const auto numBufferChannels = static_cast<int> (block.getNumChannels());
    const auto numSamples = static_cast<int> (block.getNumSamples());
    const auto reverbChannels = std::min (numBufferChannels, 2);

    for (int c = 0; c < reverbChannels; ++c)
        scratch.copyFrom (c, 0, block.getChannelPointer (static_cast<size_t> (c)), numSamples);

    if (reverbChannels == 0)
        scratch.clear (0, 0, numSamples);

    reverbAtRest = false;

    if (reverbChannels == 2)
        reverb.processStereo (scratch.getWritePointer (0), scratch.getWritePointer (1), numSamples);
    else
        reverb.processMono (scratch.getWritePointer (0), numSamples);

    // Extra channels take the last return channel.
    const auto lastReturn = std::max (reverbChannels, 1) - 1;
    const auto release = settings.gateReleaseCoefficient;
    const auto openGain = settings.gateOpenGain;
    auto loudest = 0.0f;

    // The return is judged per unit of wet level, so that a tail hidden by a low setting is
    // still heard out before the reverb is cleared.
    const auto returnThreshold = silenceThreshold * settings.reverb.wetLevel;

    for (int c = 0; c < std::max (reverbChannels, 1); ++c)
    {
        const auto range = juce::FloatVectorOperations::findMinAndMax (scratch.getReadPointer (c), numSamples);

        if (-range.getStart() >= returnThreshold || range.getEnd() >= returnThreshold)
            loudest = 1.0f;
    }

    // A run at a time: the peaks over the channels, then the gate's follower, the one part that
    // steps from sample to sample, then the return added to each channel.
    constexpr int runLength = 64;
    std::array<float, runLength> peaks, gains;

    for (int start = 0; start < numSamples; start += runLength)
    {
        const auto n = std::min (runLength, numSamples - start);
        std::fill_n (peaks.begin(), n, 0.0f);

        for (int c = 0; c < numBufferChannels; ++c)
        {
            const auto* const samples = block.getChannelPointer (static_cast<size_t> (c)) + start;

            for (int i = 0; i < n; ++i)
                peaks[(size_t) i] = std::max (peaks[(size_t) i], std::abs (samples[i]));
        }

        for (int i = 0; i < n; ++i)
        {
            const auto peak = peaks[(size_t) i];
            loudest = std::max (loudest, peak);
            // Both steps are worked out and one is kept: the choice then waits on nothing
            // but the comparison, which runs alongside them.
            const auto rise = peak - gateEnvelope;
            const auto attacked = gateEnvelope + gateAttackCoefficient * rise;
            const auto released = gateEnvelope + release * rise;
            gateEnvelope = peak > gateEnvelope ? attacked : released;
            gains[(size_t) i] = clamp (gateFloor + gateEnvelope * openGain, 0.2f, 1.0f);
        }

        for (int c = 0; c < numBufferChannels; ++c)
        {
            auto* const samples = block.getChannelPointer (static_cast<size_t> (c)) + start;
            const auto* const returned = scratch.getReadPointer (std::min (c, lastReturn), start);

            for (int i = 0; i < n; ++i)
                samples[i] += gains[(size_t) i] * returned[i];
        }
    }

    reverbQuietSamples = loudest < silenceThreshold ? addCapped (reverbQuietSamples, static_cast<size_t> (numSamples), reverbSettleSamples) : 0;
}

// A settled reverb fed silence returns silence: it is cleared once, and the gate envelope
// falls as it would with no dry signal.
void SwayEffects::restGatedReverb (size_t numSamples, const EffectSettings& settings) noexcept
{
    if (! reverbAtRest)
        reverb.reset();

    reverbAtRest = true;
    gateEnvelope *= std::pow (1.0f - settings.gateReleaseCoefficient, static_cast<float> (numSamples));
}

template <typename Functions>
NIGHTMOOR_WIDE_CLONES void SwayEffects::processTape (const Block& block, const EffectSettings& settings) noexcept
{
    const auto numBufferChannels = block.getNumChannels();
    const auto numSamples = block.getNumSamples();

    if (numBufferChannels == 0)
        return;

    const auto levels = settings.tapeLevels;
    const auto drive = settings.tapeDrive;
    const auto normaliser = settings.tapeNormaliser;
    const auto hiss = settings.tapeHiss;

    const auto tape = [=] (auto sample, auto grain) __attribute__ ((always_inline)) {
        const auto quantised = fastmath::roundAwayFromZero ((sample + grain) * levels) / levels;
        return Functions::tanh (drive * quantised) / normaliser;
    };

    // The hiss takes the generator's numbers sample-major (tick-major on a clock), channel-
    // minor. Each channel walks its own share of that sequence with the generator's step taken
    // numChannels at a time, so a channel's noise comes as a run and the stage runs channel by
    // channel on lanes.
    const auto channelStride = HissGenerator::jump (numBufferChannels);
    const auto start = random.getSeed();
    const auto factor = 1 << hissStages;
    auto channelSeed = start;

    for (size_t c = 0; c < numBufferChannels; ++c)
    {
        channelSeed = HissGenerator::next (channelSeed);
        auto seed = channelSeed;
        auto* samples = block.getChannelPointer (c);
        auto* line = hissStages > 0 && c < hissLines.size() ? &hissLines[c] : nullptr;
        auto position = hissPosition;

        for (size_t done = 0; done < numSamples; done += HissGenerator::runLength)
        {
            const auto run = std::min (HissGenerator::runLength, numSamples - done);
            float grains[HissGenerator::runLength] {};

            for (size_t i = 0; i < run; ++i)
            {
                if (hissStages == 0)
                {
                    grains[i] = (2.0f * HissGenerator::uniformOf (seed) - 1.0f) * hiss;
                    seed = channelStride.advance (seed);
                }
                else if (line != nullptr)
                {
                    grains[i] = noise::nextSample (*line, hissStages, position, [&] () noexcept {
                        const auto grain = (2.0f * HissGenerator::uniformOf (seed) - 1.0f) * hiss;
                        seed = channelStride.advance (seed);
                        return grain;
                    });
                }
            }

            applyInEights (samples + done, grains, run, tape);
        }
    }

    const auto draws = hissStages == 0 ? numSamples : (size_t) NoiseUpsampler::ticksWithin ((int) numSamples, hissPosition, factor);
    hissPosition = NoiseUpsampler::positionAfter ((int) numSamples, hissPosition, factor);
    random.setSeed (HissGenerator::jump (numBufferChannels * draws).advance (start));
}

NIGHTMOOR_WIDE_CLONES void SwayEffects::processWidth (const Block& block, const EffectSettings& settings) noexcept
{
    if (block.getNumChannels() < 2)
        return;

    auto* left = block.getChannelPointer (0);
    auto* right = block.getChannelPointer (1);
    const auto sideGain = 0.5f * settings.stereoWidth;

    for (size_t i = 0; i < block.getNumSamples(); ++i)
    {
        const auto mid = (left[i] + right[i]) * 0.5f;
        const auto side = (left[i] - right[i]) * sideGain;
        left[i] = mid + side;
        right[i] = mid - side;
    }
}

template <typename Functions>
NIGHTMOOR_WIDE_CLONES void SwayEffects::processOutputStage (const Block& block) noexcept
{
    const auto numSamples = block.getNumSamples();
    const auto shape = [] (auto sample, auto gain) __attribute__ ((always_inline)) { return softClip<Functions> (gain * sample); };

    for (size_t done = 0; done < numSamples; done += outputRunLength)
    {
        const auto run = std::min (outputRunLength, numSamples - done);
        float gains[outputRunLength];

        for (size_t i = 0; i < run; ++i)
            gains[i] = outputGain.getNextValue();

        for (size_t c = 0; c < block.getNumChannels(); ++c)
            applyInEights (block.getChannelPointer (c) + done, gains, run, shape);
    }
}
} // namespace nightmoor::dsp

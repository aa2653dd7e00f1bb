#pragma once

#include "dsp/Chorus.h"
#include "dsp/CombReverb.h"
#include "dsp/Dynamics.h"
#include "dsp/NoiseUpsampler.h"
#include "dsp/SynthPatch.h"

#include <juce_dsp/juce_dsp.h>

#include <vector>

namespace nightmoor::dsp
{
// Every setting of the chain for one block, derived from the context and the master volume.
// Kept apart from the audio so the arithmetic can be checked on its own.
struct EffectSettings
{
    float chorusRate = 0.0f, chorusDepth = 0.0f, chorusCentreDelayMs = 0.0f, chorusFeedback = 0.0f, chorusMix = 0.0f;
    float delayMix = 0.0f, delayFeedback = 0.0f;
    double delaySeconds = 0.0;
    float reverbWet = 0.0f; // before the 0.62 wet-level factor; at most 0.001 skips the stage
    juce::Reverb::Parameters reverb {};
    float gateReleaseCoefficient = 0.0f, gateOpenGain = 0.0f; // gate gain = 0.22 + env x gateOpenGain
    float compressorThresholdDb = 0.0f, compressorRatio = 1.0f, compressorAttackMs = 0.0f, compressorReleaseMs = 0.0f;
    float tapeBitDepth = 0.0f, tapeLevels = 0.0f, tapeDrive = 1.0f, tapeNormaliser = 1.0f, tapeHiss = 0.0f;
    float stereoWidth = 1.0f;
    float outputGain = 1.0f;

    bool reverbSkipped() const noexcept { return reverbWet <= 0.001f; }

    static EffectSettings compute (const VoiceRenderContext& context, float outputGainDb);
};

// Chorus, tempo-synced delay, gated reverb, compressor, tape, width, limiter and the
// master volume, run in place on the summed voices.
class SwayEffects
{
public:
    // Ready for 44.1 kHz stereo until the host prepares it.
    SwayEffects();

    void prepare (double newSampleRate, int expectedBlockSize, int channelCount);

    // Clears every piece of audio state. Must not overlap process().
    void reset();

    // Any block size works: long blocks run in pieces no longer than the prepared maximum.
    void process (juce::AudioBuffer<float>& buffer, const VoiceRenderContext& context, float outputGainDb);

    // Makes the tape hiss repeat bit for bit; prepare() keeps the seed.
    void setRandomSeed (juce::int64 seed);

    // The delay length in samples for the given settings (for checks and tools).
    int delaySamplesFor (double delaySeconds) const noexcept;

    // Follower of the dry level that opens the reverb return.
    float getGateEnvelope() const noexcept { return gateEnvelope; }

private:
    using Block = juce::dsp::AudioBlock<float>;

    void applySettings (const EffectSettings& settings);
    // The stages with saturators come in two builds: the fast functions, and the standard
    // library's for reference renders (FastMath.h).
    template <typename Functions>
    void processChunk (const Block& block, const EffectSettings& settings);
    template <typename Functions>
    void processDelay (const Block& block, const EffectSettings& settings) noexcept;
    void restDelay (size_t numSamples) noexcept;
    void processGatedReverb (const Block& block, const EffectSettings& settings) noexcept;
    void restGatedReverb (size_t numSamples, const EffectSettings& settings) noexcept;
    template <typename Functions>
    void processTape (const Block& block, const EffectSettings& settings) noexcept;
    static void processWidth (const Block& block, const EffectSettings& settings) noexcept;
    template <typename Functions>
    void processOutputStage (const Block& block) noexcept;

    double sampleRate = 44100.0;
    int numChannels = 2;
    int delayLength = 1;
    int delayWriteIndex = 0;
    int delaySamples = 1;
    std::vector<std::vector<float>> delayLines;
    juce::AudioBuffer<float> scratch;
    ModulatedChorus chorus;
    PeakCompressor compressor;
    OutputLimiter limiter;
    CombReverb reverb;
    juce::Random random;
    // Above 88 kHz the hiss is drawn on a slower clock and brought up, as a voice's noise is;
    // one line a prepared channel, and further channels get none there.
    int hissStages = 0;
    int hissPosition = 1;
    std::vector<noise::Stages<float>> hissLines;
    juce::SmoothedValue<float> outputGain { 0.0f };
    float gateEnvelope = 0.0f;
    int maxChunkSize = 1;

    // Resting stages: how long each has been quiet, in samples (capped where the stage counts
    // as settled), and whether the reverb has been cleared since it last ran.
    int delayQuietWrites = 0;
    int reverbQuietSamples = 0;
    int reverbSettleSamples = 1;
    bool reverbAtRest = true;
    bool hasFixedSeed = false;
    juce::int64 fixedSeed = 0;
};
} // namespace nightmoor::dsp

#include "dsp/SwayVoice.h"

#include "dsp/FastMath.h"
#include "dsp/LaneRandom.h"
#include "dsp/VoiceWaveforms.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <type_traits>
#include <utility>

// How a block of voices becomes sound: the choice of row width for the processor, and the
// sample loop that renders a row of voices side by side.
namespace nightmoor::dsp
{
using namespace voice;

namespace
{
constexpr float layerOffLevel = 0.0001f;

// Everything about one sounding layer that stays fixed for a block; the pitch ratio differs
// from voice to voice with each note's detune.
struct LayerSetup
{
    int index = 0;
    Waveform waveform = Waveform::sine;
    float pulseWidth = 0.5f;
    float level = 0.0f;
    float crush = 0.0f;
    float crushSteps = 1.0f;
    float crushStepSize = 1.0f;
    float crushDrive = 1.0f;
    float fade = 1.0f;        // 1 when the layer does not fade
    float ringOffset = 1.0f;  // the layer is multiplied by ringOffset + ringDepth x oscillator 1
    float ringDepth = 0.0f;
    bool crushed = false;
};
} // namespace

namespace
{
// As many lanes as the processor's widest registers hold: sixteen with AVX-512 (with its
// 64-bit multiplies), eight with AVX2, four with SSE. Each wider loop is compiled for its
// instruction set in one function only, and everything it calls is forced inline, so no code
// built for it is ever reached on a processor without it. AVX-512 brings fused multiply-adds,
// which the compiler uses: that loop rounds differently, and its sound differs from the
// others' some 100 dB down.
const int widestLanes = [] {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_cpu_init(); // may run before the compiler's own start-up code has filled it in

    if (__builtin_cpu_supports ("avx512f") && __builtin_cpu_supports ("avx512dq"))
        return 16;

    if (__builtin_cpu_supports ("avx2"))
        return 8;
#endif
    return 4;
}();
} // namespace

// With AVX-512 a row takes as few lanes as hold its voices (the registers are the same cost
// at any width), and its waveforms are shaped sixteen floats at a time whatever its width.
#if defined(__x86_64__) || defined(__i386__)
[[gnu::target ("avx512f,avx512dq,avx512vl")]]
#endif
void SwayVoice::renderWithAvx512 (SwayVoice* const* voices, int numVoices, juce::AudioBuffer<float>& outputBuffer, int startSample, int numSamples, int clockSample) noexcept
{
    if (numVoices <= laneCountOf<Lanes4>)
        renderLanes<FastFunctions, Lanes4, UnalignedLanes16> (voices, numVoices, outputBuffer, startSample, numSamples, clockSample);
    else if (numVoices <= laneCountOf<Lanes8>)
        renderLanes<FastFunctions, Lanes8, UnalignedLanes16> (voices, numVoices, outputBuffer, startSample, numSamples, clockSample);
    else
        renderLanes<FastFunctions, Lanes16> (voices, numVoices, outputBuffer, startSample, numSamples, clockSample);
}

#if defined(__x86_64__) || defined(__i386__)
[[gnu::target ("avx2")]]
#endif
void SwayVoice::renderEightLanes (SwayVoice* const* voices, int numVoices, juce::AudioBuffer<float>& outputBuffer, int startSample, int numSamples, int clockSample) noexcept
{
    renderLanes<FastFunctions, Lanes8> (voices, numVoices, outputBuffer, startSample, numSamples, clockSample);
}

// A voice alone takes the loop for a plain float, and whatever does not depend on the sample
// before goes along time eight samples at once, in AVX2 registers. Written out as such rather
// than left to the compiler, which kept some of those loops (the waveforms) one by one.
#if defined(__x86_64__) || defined(__i386__)
[[gnu::target ("avx2")]]
#endif
void SwayVoice::renderOneVoice (SwayVoice* voice, juce::AudioBuffer<float>& outputBuffer, int startSample, int numSamples, int clockSample) noexcept
{
    renderLanes<FastFunctions, float, Lanes8> (&voice, 1, outputBuffer, startSample, numSamples, clockSample);
}

void SwayVoice::renderTogether (SwayVoice* const* voices, int numVoices, juce::AudioBuffer<float>& outputBuffer, int startSample, int numSamples)
{
    renderTogetherAt (voices, numVoices, outputBuffer, startSample, numSamples, startSample);
}

void SwayVoice::renderTogetherAt (SwayVoice* const* voices, int numVoices, juce::AudioBuffer<float>& outputBuffer, int startSample, int numSamples, int clockSample)
{
    jassert (numVoices <= maxLaneCount);
    jassert (startSample >= 0 && startSample + numSamples <= outputBuffer.getNumSamples());

    if (numVoices < 1)
        return;

    // The ladder and the burst decay towards zero; keep them out of denormal range.
    const juce::ScopedNoDenormals noDenormals;

    // The reference renders with the standard library's functions take the plain four lanes.
    // Every other row takes the widest instruction set there is, however few voices it holds:
    // a row costs about the same whatever its width, and the narrower sets lack instructions
    // the loop leans on (SSE has no rounding or blending; only AVX-512 multiplies the noise
    // generators' 64-bit numbers in one step), so they would cost more.
    const auto standardMath = useStandardMath.load (std::memory_order_relaxed);
    const auto laneLimit = voiceLaneLimit.load (std::memory_order_relaxed);
    auto width = standardMath ? laneCountOf<Lanes4> : widestLanes;

    while (width > laneCountOf<Lanes4> && width > laneLimit)
        width /= 2;

    for (int first = 0; first < numVoices; first += width)
    {
        const auto group = voices + first;
        const auto count = std::min (width, numVoices - first);

        if (standardMath)
            renderLanes<StandardFunctions, Lanes4> (group, count, outputBuffer, startSample, numSamples, clockSample);
        else if (count == 1 && widestLanes >= laneCountOf<Lanes8>)
            renderOneVoice (group[0], outputBuffer, startSample, numSamples, clockSample);
        else if (width == laneCountOf<Lanes16>)
            renderWithAvx512 (group, count, outputBuffer, startSample, numSamples, clockSample);
        else if (width == laneCountOf<Lanes8>)
            renderEightLanes (group, count, outputBuffer, startSample, numSamples, clockSample);
        else
            renderLanes<FastFunctions, Lanes4> (group, count, outputBuffer, startSample, numSamples, clockSample);
    }

    for (int i = 0; i < numVoices; ++i)
        if (! voices[i]->ampEnvelope.isActive())
            voices[i]->freeVoice();
}

template <typename Functions, typename L, typename W>
NIGHTMOOR_LANE_INLINE void SwayVoice::renderLanes (SwayVoice* const* voices, int numVoices, juce::AudioBuffer<float>& outputBuffer, int startSample, int numSamples, int clockSample) noexcept
{
    constexpr auto centsToOctaves = 1.0f / 1200.0f;
    constexpr auto numLanes = laneCountOf<L>;

    const auto& leader = *voices[0];
    const auto& context = leader.context;
    const auto& patch = context.patch;
    const auto sway = context.sway;
    const auto fright = context.fright;
    const auto neon = context.neon;
    const auto punch = context.punch;
    const auto age = context.age;
    const auto sampleRate = leader.sampleRate;
    const auto sampleRateF = static_cast<float> (sampleRate);
    const IncrementScale toIncrement (sampleRate);

    // Clock.
    const auto blockBeat = context.tempoSync && context.hostPlaying ? context.beatPosition : context.freeBeatPosition;
    const auto beatsPerSample = context.bpm / (60.0 * sampleRate);
    const auto gateRampBeats = gateRampSeconds * context.bpm / 60.0;
    const auto wobbleCyclesPerBeat = static_cast<double> (0.22f + 0.22f * age);
    const auto wobbleDepthCents = 9.0f * age + 4.0f * fright;

    // Pitch movement.
    const auto vibratoDepthCents = patch.vibratoDepthSemitones * 100.0f;
    const auto vibratoStep = static_cast<float> (std::max (patch.vibratoRateHz, 0.01f) * twoPi / sampleRate);
    const auto pitchEnvFactor = std::exp (-1.0f / std::max (patch.pitchEnvDecayMs * 0.001f * sampleRateF, 1.0f));

    // Oscillators.
    const auto osc2Ratio = std::exp2 (patch.osc2DetuneCents / 1200.0f);
    const auto osc2Width = std::clamp (patch.pulseWidth + 0.12f * (fright - 0.5f), 0.16f, 0.84f);
    const auto intervalSemitones = patch.intervalSemitones != 0.0f ? patch.intervalSemitones : (fright > 0.5f ? 6.0f : 7.0f);
    const auto intervalRatio = std::exp2 (intervalSemitones / 12.0f);
    const auto intervalGain = std::clamp (patch.intervalLevel + 0.16f * fright, 0.0f, 0.24f);
    // White noise spreads its power evenly up to half the rate it is drawn at, so at a higher
    // rate less of it falls in the audible band. The levels are set for 48 kHz: drawn at r
    // times that rate (44.1 kHz, or the clock of NoiseUpsampler above 88 kHz) the noise and
    // the burst come in by the square root of r higher, so that what is heard below 20 kHz
    // stays the same, and the burst decays per draw by the r-th root to last as long.
    const auto noiseStageCount = leader.noise.getStages();
    const auto noiseFactor = leader.noise.getFactor();
    const auto upsampledNoise = noiseStageCount > 0;
    const auto noiseRateRatio = sampleRateF / static_cast<float> (noiseFactor) / noiseReferenceRate;
    const auto noiseScale = std::sqrt (noiseRateRatio);
    const auto noiseGain = (patch.noiseLevel + 0.04f * fright + 0.018f * age) * noiseScale;
    const auto burstGain = (0.18f + 0.42f * punch) * noiseScale;
    const auto burstDecay = std::pow (0.955f - 0.035f * punch, 1.0f / noiseRateRatio);

    // Layers. Each one's pitch is the voice frequency times a fixed ratio for the block
    // (interval, fine tune and its share of the note's detune) times a fifth of the wobble.
    std::array<LayerSetup, 4> layers {};
    int numLayers = 0;

    for (int j = 0; j < 4; ++j)
    {
        const auto& layer = patch.layers[(size_t) j];

        if (layer.level <= layerOffLevel)
            continue;

        auto& setup = layers[(size_t) numLayers++];
        setup.index = j;
        setup.waveform = layer.waveform;
        setup.pulseWidth = layer.pulseWidth;
        setup.level = layer.level;
        setup.crush = std::clamp (layer.crush, 0.0f, 1.0f);
        setup.crushed = setup.crush > 0.0001f;
        setup.crushSteps = std::exp2 (std::clamp (15.0f - 8.0f * setup.crush, 5.0f, 15.0f));
        setup.crushStepSize = 1.0f / setup.crushSteps;
        setup.crushDrive = 1.0f + 1.8f * setup.crush;
        setup.fade = layer.decayMs > 0.0f ? std::exp (-1.0f / std::max (layer.decayMs * 0.001f * sampleRateF, 1.0f)) : 1.0f;
        setup.ringOffset = layer.ringByOsc1 ? 0.58f : 1.0f;
        setup.ringDepth = layer.ringByOsc1 ? 0.42f : 0.0f;
    }

    // Filter.
    const auto envelopeOctaves = (2.4f + 0.8f * punch) * patch.filterEnvAmount;
    const auto keyTrackingPerSemitone = patch.keyTracking / 12.0f;
    const auto frightCutoff = 1.0f - 0.18f * fright;
    const auto maxCutoff = 0.45f * sampleRateF;
    const auto cutoffToExponent = -twoPi / sampleRateF;
    const auto resonance = std::clamp (patch.resonance + 0.16f * fright - 0.05f * punch, 0.02f, 0.92f);
    const auto drive = patch.drive + 0.22f * punch + 0.08f * age;
    const auto saturationGain = 1.0f + 5.0f * drive;
    const auto saturationScale = 1.0f / Functions::tanh (saturationGain);
    const auto character = std::clamp (patch.filterCharacter + 0.24f * age, 0.0f, 1.0f);
    const auto ladderGain = 1.0f + drive * (1.7f + 1.2f * character);
    const auto ladderFeedback = ladderGain * resonance * (3.15f + 0.65f * character);
    const auto feedbackShape = 1.0f + resonance;
    const auto firstStageDamping = character > 0.0f;

    // Each voice's note and state in its lane. Lanes without a voice repeat the first voice at
    // no gain: they work through ordinary numbers and add nothing.
    L baseFrequency {}, noteGain {}, detuneCents {}, cutoffBase {};
    L vibratoPhase {}, pitchEnvCurrent {}, transientGain {}, glideOffset {}, glideStep {};
    std::array<L, 4> oscPhaseLanes {}, layerPhaseLanes {}, layerFadeLanes {}, layerRatios {};
    L lastPhase1 {}, y1 {}, y2 {}, y3 {}, y4 {};
    std::array<L, 4> saturators {}; // previous input and log cosh of the two saturators
    const auto averagedSaturation = leader.getOversampling() > 1;
    // Averaging the ladder's saturator lengthens the chain every sample waits on by half, and
    // most patches meet the folding goal without it: they keep the plain one. Should a preset
    // change turn it on mid-note, its first sample averages from an old input, which the four
    // poles after it smooth away (on a driven C6, to a few ten-thousandths of full scale).
    const auto averagedLadder = averagedSaturation && patch.averageLadderSaturation;

    for (int l = 0; l < numLanes; ++l)
    {
        const auto& voice = *voices[std::min (l, numVoices - 1)];
        lanes::at (baseFrequency, l) = 440.0f * std::exp2 ((static_cast<float> (voice.noteNumber) + voice.pitchBendSemitones - 69.0f) / 12.0f);
        lanes::at (noteGain, l) = l < numVoices ? voice.velocity * patch.velocitySensitivity + (1.0f - patch.velocitySensitivity) : 0.0f;
        lanes::at (detuneCents, l) = voice.randomDetuneCents;
        lanes::at (cutoffBase, l) = patch.cutoffHz * std::exp2 (patch.keyTracking * static_cast<float> (voice.noteNumber - 60) / 12.0f) * (0.55f + 2.1f * neon);
        lanes::at (vibratoPhase, l) = voice.vibratoPhase;
        lanes::at (pitchEnvCurrent, l) = voice.pitchEnvCurrent;
        lanes::at (transientGain, l) = voice.transientGain;
        lanes::at (glideOffset, l) = voice.glideOffset;
        lanes::at (glideStep, l) = voice.glideStep;
        lanes::at (lastPhase1, l) = voice.previousOsc1Phase;
        lanes::at (y1, l) = voice.ladderState[0];
        lanes::at (y2, l) = voice.ladderState[1];
        lanes::at (y3, l) = voice.ladderState[2];
        lanes::at (y4, l) = voice.ladderState[3];

        for (size_t i = 0; i < 4; ++i)
            lanes::at (saturators[i], l) = voice.saturatorHistory[i];

        for (size_t i = 0; i < 4; ++i)
            lanes::at (oscPhaseLanes[i], l) = voice.oscPhases[i];

        for (int i = 0; i < numLayers; ++i)
        {
            const auto index = (size_t) layers[(size_t) i].index;
            const auto& layer = patch.layers[index];
            const auto layerDetuneCents = voice.randomDetuneCents * (0.18f + 0.006f * std::abs (layer.semitones));
            lanes::at (layerPhaseLanes[(size_t) i], l) = voice.layerPhases[index];
            lanes::at (layerFadeLanes[(size_t) i], l) = voice.layerEnvelopes[index];
            lanes::at (layerRatios[(size_t) i], l) = std::exp2 ((layer.semitones + 0.01f * layer.fineCents) / 12.0f) * std::exp2 (layerDetuneCents * centsToOctaves);
        }
    }

    // The noise's interpolation, for rows above 88 kHz.
    const auto noiseStartPosition = leader.noise.getPosition();
    auto noisePosition = noiseStartPosition;
    noise::Stages<L> noiseStages;

    if (upsampledNoise)
    {
        for (int l = 0; l < numLanes; ++l)
        {
            const auto& state = voices[std::min (l, numVoices - 1)]->noise.state;
            jassert (voices[std::min (l, numVoices - 1)]->noise.getPosition() == noiseStartPosition);

            // Each voice's inputs in the row's one layout (a voice's own depends on when it started).
            for (int stage = 0; stage < noiseStageCount; ++stage)
                for (int j = 0; j < noise::Stages<float>::length; ++j)
                {
                    auto line = noiseStages.input (stage, j);
                    lanes::at (line, l) = state.input (stage, j);
                    noiseStages.setInput (stage, j, line);
                }

            for (int i = 0; i < noiseFactor; ++i)
                lanes::at (noiseStages.pending[(size_t) i], l) = state.pending[(size_t) i];
        }
    }

    // Only a row in which some voice glides pays for the glide.
    const auto gliding = std::any_of (voices, voices + numVoices, [] (const SwayVoice* voice) { return voice->glideOffset != 0.0f; });

    // The block goes through in chunks, and each chunk in stages: the clock and, voice by
    // voice, the envelopes (lanes without a voice keep theirs at 0); then pitch, noise,
    // phases, each waveform and the layers, every voice side by side in short loops; and last
    // the mix and the ladder, whose feedback makes it one long chain of dependent steps.
    constexpr int chunkSize = 32;
    using FloatChunk = std::array<float, chunkSize>;
    using Chunk = std::array<L, chunkSize>;

    struct Controls
    {
        FloatChunk gates, wobbles, layerWobbles;
        alignas (sizeof (W)) Chunk amps, filterLevels;
        bool steadyFilter; // every filter envelope holds still over the chunk (sustaining)
    };

    // Whatever depends only on the sample and the lane, not on the sample before, is worked
    // out in the widest registers the loop is built for (W): a narrow row takes several
    // samples to each, so that a few voices cost less than a full row. Every lane gets exactly
    // what it would on its own.
    static_assert (laneCountOf<W> % numLanes == 0);
    constexpr int samplesPerWide = laneCountOf<W> / numLanes;

    // Runs stage (a T to tell W from L, and the index of the T in a run) over the first n
    // samples of a chunk: whole Ws first, then the samples left over as Ls.
    const auto forEachWide = [] (int n, auto&& stage) noexcept __attribute__ ((always_inline)) {
        auto k = 0;

        if constexpr (samplesPerWide > 1)
            for (; k + samplesPerWide <= n; k += samplesPerWide)
                stage (W {}, k / samplesPerWide);

        for (; k < n; ++k)
            stage (L {}, k);
    };

    // A run viewed as Ts, and a lane's constant repeated across a T.
    const auto asRun = [] (auto tag, Chunk& run) noexcept __attribute__ ((always_inline)) {
        return reinterpret_cast<decltype (tag)*> (run.data());
    };
    const auto repeated = [] (auto tag, L value) noexcept __attribute__ ((always_inline)) {
        using T = decltype (tag);

        if constexpr (std::is_same_v<T, L>)
            return value;
        else if constexpr (! isLanes<L>)
            return splat<T> (value);
        else
            return repeatLanes<T> (value, std::make_index_sequence<(size_t) laneCountOf<T>>());
    };

    Controls controls {};
    FloatChunk envelopeRun {};
    alignas (sizeof (W)) Chunk increments1 {}, increments2 {}, subIncrements {}, intervalIncrements {}, layerFrequencies {};
    alignas (sizeof (W)) Chunk phases1 {}, phases2 {}, subPhases {}, intervalPhases {};
    alignas (sizeof (W)) Chunk s1 {}, s2 {}, sSub {}, sInterval {}, layerSum {}, v {};
    alignas (sizeof (W)) std::array<Chunk, 4> layerIncrementRuns {}, layerPhaseRuns {};
    alignas (sizeof (W)) Chunk noises {}, bursts {}, outputGains {}, coefficients {}, vibratoPhases {}, pitchEnvelope {}, glides {};
    alignas (sizeof (W)) Chunk wobbleLanes {}, layerWobbleLanes {}, gateLanes {}, drives {};

    // A waveform depends on nothing but its own phase and increment. Voices at raised rates,
    // the ones that average their saturation, round their edges over four samples.
    const auto renderShapeRun = [&] (Waveform waveform, Chunk& phases, Chunk& increments, float pulseWidth, Chunk& out, int n) noexcept
        __attribute__ ((always_inline)) {
        const auto wide = n / samplesPerWide;

        if constexpr (samplesPerWide > 1)
            renderShape<Functions> (waveform, averagedSaturation, asRun (W {}, phases), asRun (W {}, increments), pulseWidth, asRun (W {}, out), wide);

        const auto first = samplesPerWide > 1 ? wide * samplesPerWide : 0;
        renderShape<Functions> (waveform, averagedSaturation, phases.data() + first, increments.data() + first, pulseWidth, out.data() + first, n - first);
    };

    LaneRandom<L> random;

    for (int l = 0; l < numLanes; ++l)
        random.seed (l) = static_cast<std::uint64_t> (voices[std::min (l, numVoices - 1)]->random.getSeed());

    // The sample at which each voice's note ends, if it does: the row draws noise to the end
    // of the run, but a voice's generator must stop where its note stops, or the next note it
    // plays would depend on where the host's blocks happen to end.
    constexpr int stillPlaying = std::numeric_limits<int>::max();
    std::array<int, (size_t) numLanes> endSamples {};
    std::fill (endSamples.begin(), endSamples.end(), stillPlaying);

    // The gate and the wobble follow the beat; a held envelope, and a gate between its
    // ramps, fill the chunk at once.
    const auto computeControls = [&] (int chunkStart, int n) noexcept __attribute__ ((always_inline)) {
        const auto firstSample = clockSample + chunkStart;
        leader.fillRhythmGate (blockBeat, firstSample, beatsPerSample, sway, gateRampBeats, controls.gates.data(), n);

        // The wobble's phase is reduced in double so it stays exact for long sessions.
        for (int k = 0; k < n; ++k)
        {
            const auto cycles = wobbleCyclesPerBeat * (blockBeat + static_cast<double> (firstSample + k) * beatsPerSample);
            controls.wobbles[(size_t) k] = static_cast<float> (cycles - floorOf (cycles));
        }

        for (int k = 0; k < n; ++k)
        {
            const auto wobble = Functions::sinTurns (controls.wobbles[(size_t) k]) * wobbleDepthCents;
            controls.wobbles[(size_t) k] = wobble;
            controls.layerWobbles[(size_t) k] = Functions::exp2 (0.22f * wobble * centsToOctaves);
        }

        // The same for every lane, for the stages that take several samples at once.
        for (int k = 0; k < n; ++k)
        {
            wobbleLanes[(size_t) k] = splat<L> (controls.wobbles[(size_t) k]);
            layerWobbleLanes[(size_t) k] = splat<L> (controls.layerWobbles[(size_t) k]);
            gateLanes[(size_t) k] = splat<L> (controls.gates[(size_t) k]);
        }

        controls.steadyFilter = true;

        // A held chord: every envelope holds its level, and the row of levels fills the chunk.
        const auto holding = std::all_of (voices, voices + numVoices, [] (const SwayVoice* voice) {
            return voice->ampEnvelope.isHolding() && voice->filterEnvelope.isHolding();
        });

        if (holding)
        {
            L ampLevels {}, filterLevels {};

            for (int l = 0; l < numVoices; ++l)
            {
                lanes::at (ampLevels, l) = voices[l]->ampEnvelope.holdLevel();
                lanes::at (filterLevels, l) = voices[l]->filterEnvelope.holdLevel();
            }

            std::fill (controls.amps.begin(), controls.amps.begin() + n, ampLevels);
            std::fill (controls.filterLevels.begin(), controls.filterLevels.begin() + n, filterLevels);
            return;
        }

        for (int l = 0; l < numVoices; ++l)
        {
            auto& voice = *voices[l];
            const auto end = voice.ampEnvelope.render (envelopeRun.data(), n);

            if (end >= 0)
                endSamples[(size_t) l] = std::min (endSamples[(size_t) l], chunkStart + end);

            for (int k = 0; k < n; ++k)
                lanes::at (controls.amps[(size_t) k], l) = envelopeRun[(size_t) k];

            voice.filterEnvelope.render (envelopeRun.data(), n);

            for (int k = 0; k < n; ++k)
            {
                lanes::at (controls.filterLevels[(size_t) k], l) = envelopeRun[(size_t) k];
                controls.steadyFilter = controls.steadyFilter && envelopeRun[(size_t) k] == envelopeRun[0];
            }
        }
    };

    auto* const* channels = outputBuffer.getArrayOfWritePointers();
    const auto numChannels = outputBuffer.getNumChannels();

    for (int chunkStart = 0; chunkStart < numSamples; chunkStart += chunkSize)
    {
        const auto n = std::min (chunkSize, numSamples - chunkStart);
        computeControls (chunkStart, n);
        auto& [gates, wobbles, layerWobbles, amps, filterLevels, steadyFilter] = controls;

        // What runs from sample to sample: the vibrato's phase, the pitch envelope, the noise
        // and the burst. Kept apart from what does not, so that a voice alone has the rest
        // vectorised along time.
        for (int k = 0; k < n; ++k)
        {
            vibratoPhases[(size_t) k] = vibratoPhase;
            vibratoPhase += vibratoStep;
            vibratoPhase = select (vibratoPhase > twoPi, vibratoPhase - twoPi, vibratoPhase);

            pitchEnvelope[(size_t) k] = pitchEnvCurrent;
            pitchEnvCurrent = select (lanes::abs (pitchEnvCurrent) > 0.001f, pitchEnvCurrent * pitchEnvFactor, pitchEnvCurrent);
        }

        if (! upsampledNoise)
        {
            for (int k = 0; k < n; ++k)
            {
                noises[(size_t) k] = (2.0f * random.nextFloat() - 1.0f) * noiseGain;
                bursts[(size_t) k] = (2.0f * random.nextFloat() - 1.0f) * transientGain * burstGain;
                transientGain *= burstDecay;
            }
        }
        else
        {
            // Every voice's clock ticks on the same samples: the row draws the same two numbers
            // a tick the voices would draw a sample at the clock's rate, and the burst joins
            // the noise on its way up.
            const auto draw = [&] () noexcept __attribute__ ((always_inline)) {
                const auto breath = (2.0f * random.nextFloat() - 1.0f) * noiseGain;
                const auto burst = (2.0f * random.nextFloat() - 1.0f) * transientGain * burstGain;
                transientGain *= burstDecay;
                return breath + burst;
            };

            for (int k = 0; k < n; ++k)
                noises[(size_t) k] = noise::nextSample (noiseStages, noiseStageCount, noisePosition, draw);

            std::fill (bursts.begin(), bursts.begin() + n, splat<L> (0.0f));
        }

        // A glide moves the pitch in a straight line and stops exactly on the note: the step
        // that would overshoot lands on 0 instead. The filter's key tracking follows it.
        if (gliding)
        {
            for (int k = 0; k < n; ++k)
            {
                glides[(size_t) k] = glideOffset;
                pitchEnvelope[(size_t) k] += glideOffset;
                const auto next = glideOffset - glideStep;
                glideOffset = select (next * glideOffset > 0.0f, next, splat<L> (0.0f));
            }

            steadyFilter = false;
        }

        // Pitch: wobble, vibrato and the pitch envelope, and every oscillator's increment; the
        // output gains.
        forEachWide (n, [&] (auto tag, int i) noexcept __attribute__ ((always_inline)) {
            const auto vibrato = Functions::sin (asRun (tag, vibratoPhases)[i]) * vibratoDepthCents;
            const auto pitchEnvOctaves = asRun (tag, pitchEnvelope)[i] * (1.0f / 12.0f);
            const auto frequency = repeated (tag, baseFrequency)
                                   * Functions::exp2 (pitchEnvOctaves + (repeated (tag, detuneCents) + asRun (tag, wobbleLanes)[i] + vibrato) * centsToOctaves);
            const auto d1 = toIncrement (frequency);
            asRun (tag, increments1)[i] = d1;
            asRun (tag, subIncrements)[i] = 0.5f * d1;
            asRun (tag, increments2)[i] = toIncrement (frequency * osc2Ratio);
            asRun (tag, intervalIncrements)[i] = toIncrement (frequency * intervalRatio);
            asRun (tag, layerFrequencies)[i] = frequency * asRun (tag, layerWobbleLanes)[i];
            asRun (tag, outputGains)[i] = repeated (tag, noteGain) * asRun (tag, amps)[i] * asRun (tag, gateLanes)[i];
        });

        const auto coefficientFor = [&] (auto withGlide, auto tag, int i) noexcept __attribute__ ((always_inline)) {
            auto octaves = envelopeOctaves * asRun (tag, filterLevels)[i];

            if constexpr (decltype (withGlide)::value)
                octaves += keyTrackingPerSemitone * asRun (tag, glides)[i];

            const auto cutoff = limit (repeated (tag, cutoffBase) * Functions::exp2 (octaves) * frightCutoff, 35.0f, 18000.0f);
            asRun (tag, coefficients)[i] = 1.0f - Functions::exp (limit (cutoff, 0.0f, maxCutoff) * cutoffToExponent);
        };

        if (steadyFilter)
        {
            coefficientFor (std::false_type {}, L {}, 0);
            std::fill (coefficients.begin() + 1, coefficients.begin() + n, coefficients[0]);
        }
        else if (gliding)
        {
            forEachWide (n, [&] (auto tag, int i) noexcept __attribute__ ((always_inline)) { coefficientFor (std::true_type {}, tag, i); });
        }
        else
        {
            forEachWide (n, [&] (auto tag, int i) noexcept __attribute__ ((always_inline)) { coefficientFor (std::false_type {}, tag, i); });
        }

        // Phases. Hard sync restarts oscillator 2 when oscillator 1 wraps.
        {
            auto& [phase1, phase2, subPhase, intervalPhase] = oscPhaseLanes;

            for (int k = 0; k < n; ++k)
            {
                const auto p1 = phase1;
                phases1[(size_t) k] = p1;
                phase1 = advanced (p1, increments1[(size_t) k]);

                if (patch.hardSync)
                    phase2 = select (phase1 < p1, splat<L> (0.0f), phase2);

                phases2[(size_t) k] = phase2;
                phase2 = advanced (phase2, increments2[(size_t) k]);
                subPhases[(size_t) k] = subPhase;
                subPhase = advanced (subPhase, subIncrements[(size_t) k]);
                intervalPhases[(size_t) k] = intervalPhase;
                intervalPhase = advanced (intervalPhase, intervalIncrements[(size_t) k]);
            }

            lastPhase1 = phases1[(size_t) n - 1];
        }

        // Waveforms.
        renderShapeRun (patch.osc1Waveform, phases1, increments1, patch.pulseWidth, s1, n);
        renderShapeRun (patch.osc2Waveform, phases2, increments2, osc2Width, s2, n);
        renderShapeRun (patch.subWaveform, subPhases, subIncrements, 0.5f, sSub, n);
        renderShapeRun (Waveform::triangle, intervalPhases, intervalIncrements, 0.5f, sInterval, n);

        // Layers. The phases of all layers advance in one loop, so that their chains of
        // additions overlap; the loop is compiled for each number of sounding layers, which
        // keeps the running phases in registers.
        const auto advanceLayerPhases = [&] (auto layerCount) noexcept __attribute__ ((always_inline)) {
            constexpr int count = decltype (layerCount)::value;
            std::array<L, 4> phases = layerPhaseLanes;

            for (int k = 0; k < n; ++k)
            {
                for (size_t i = 0; i < count; ++i)
                {
                    const auto increment = toIncrement (layerFrequencies[(size_t) k] * layerRatios[i]);
                    layerIncrementRuns[i][(size_t) k] = increment;
                    layerPhaseRuns[i][(size_t) k] = phases[i];
                    phases[i] = advanced (phases[i], increment);
                }
            }

            layerPhaseLanes = phases;
        };

        switch (numLayers)
        {
            case 0:  break;
            case 1:  advanceLayerPhases (std::integral_constant<int, 1>()); break;
            case 2:  advanceLayerPhases (std::integral_constant<int, 2>()); break;
            case 3:  advanceLayerPhases (std::integral_constant<int, 3>()); break;
            default: advanceLayerPhases (std::integral_constant<int, 4>()); break;
        }

        // Each layer's waveform, ring, crush and fade, summed in layer order.
        std::fill (layerSum.begin(), layerSum.begin() + n, splat<L> (0.0f));

        for (int i = 0; i < numLayers; ++i)
        {
            const auto& setup = layers[(size_t) i];
            renderShapeRun (setup.waveform, layerPhaseRuns[(size_t) i], layerIncrementRuns[(size_t) i], setup.pulseWidth, v, n);

            forEachWide (n, [&] (auto tag, int j) noexcept __attribute__ ((always_inline)) {
                auto x = asRun (tag, v)[j] * (setup.ringOffset + setup.ringDepth * asRun (tag, s1)[j]);

                if (setup.crushed)
                {
                    const auto quantised = fastmath::roundAwayFromZero (x * setup.crushSteps) * setup.crushStepSize;
                    x += setup.crush * (Functions::tanh (setup.crushDrive * quantised) - x);
                }

                asRun (tag, v)[j] = x;
            });

            auto fade = layerFadeLanes[(size_t) i];

            for (int k = 0; k < n; ++k)
            {
                fade *= setup.fade;
                layerSum[(size_t) k] += v[(size_t) k] * setup.level * fade;
            }

            layerFadeLanes[(size_t) i] = fade;
        }

        // Mix, saturation and ladder. Each ladder stage is y += c (in - y), that is
        // (1 - c) y + c in. The last stage is written out in terms of the old states so that only
        // c^4 in waits on the input: the other stages are not on the way from one sample's
        // feedback to the next.
        // The mix and, at the host's rate, the saturation ahead of the filter; averaged, the
        // saturation follows its own input from sample to sample and waits for the ladder.
        forEachWide (n, [&] (auto tag, int i) noexcept __attribute__ ((always_inline)) {
            const auto mix = asRun (tag, s1)[i] * patch.osc1Level + asRun (tag, s2)[i] * patch.osc2Level + asRun (tag, sSub)[i] * patch.subLevel
                             + asRun (tag, sInterval)[i] * intervalGain + asRun (tag, layerSum)[i] + asRun (tag, noises)[i] + asRun (tag, bursts)[i];
            const auto mixDrive = saturationGain * mix;
            asRun (tag, drives)[i] = averagedSaturation ? mixDrive : ladderGain * (Functions::tanh (mixDrive) * saturationScale);
        });

        for (int k = 0; k < n; ++k)
        {
            const auto ladderInput = averagedSaturation ? ladderGain * (averagedTanh<Functions> (drives[(size_t) k], saturators[0], saturators[1]) * saturationScale)
                                                        : drives[(size_t) k];

            const auto c = coefficients[(size_t) k];
            const auto held = 1.0f - c;
            const auto c4 = (c * c) * (c * c);
            const auto damping = firstStageDamping ? 0.08f * Functions::tanh (y1 * character) : splat<L> (0.0f);
            const auto settled = held * (y4 + c * (y3 + c * (y2 + c * y1)));
            const auto ladderDrive = ladderInput - ladderFeedback * Functions::tanh (y4 * feedbackShape);
            const auto u = averagedLadder ? averagedTanh<Functions> (ladderDrive, saturators[2], saturators[3]) : Functions::tanh (ladderDrive);
            const auto stageInput = u - damping;
            y1 = held * y1 + c * stageInput;
            y2 = held * y2 + c * y1;
            y3 = held * y3 + c * y2;
            y4 = settled + c4 * stageInput;

            const auto out = lanes::sum (limit (outputGains[(size_t) k] * y4, -1.5f, 1.5f));

            for (int ch = 0; ch < numChannels; ++ch)
                channels[ch][startSample + chunkStart + k] += out;
        }
    }

    for (int l = 0; l < numVoices; ++l)
    {
        auto& generator = voices[l]->random;
        const auto end = endSamples[(size_t) l];

        if (end == stillPlaying)
        {
            generator.setSeed (static_cast<juce::int64> (random.seed (l)));
        }
        else
        {
            // Two numbers per sample (or tick of the noise's clock) up to and including the
            // last sample the note played.
            const auto draws = upsampledNoise ? NoiseUpsampler::ticksWithin (end + 1, noiseStartPosition, noiseFactor) : end + 1;

            for (int i = 0; i < draws; ++i)
            {
                generator.nextInt();
                generator.nextInt();
            }
        }
    }

    for (int l = 0; l < numVoices; ++l)
    {
        auto& voice = *voices[l];

        for (size_t i = 0; i < 4; ++i)
            voice.oscPhases[i] = lanes::at (oscPhaseLanes[i], l);

        voice.previousOsc1Phase = lanes::at (lastPhase1, l);
        voice.vibratoPhase = lanes::at (vibratoPhase, l);
        voice.pitchEnvCurrent = lanes::at (pitchEnvCurrent, l);
        voice.transientGain = lanes::at (transientGain, l);
        voice.glideOffset = lanes::at (glideOffset, l);
        voice.ladderState = { lanes::at (y1, l), lanes::at (y2, l), lanes::at (y3, l), lanes::at (y4, l) };

        for (size_t i = 0; i < 4; ++i)
            voice.saturatorHistory[i] = lanes::at (saturators[i], l);

        if (upsampledNoise)
        {
            for (int stage = 0; stage < noiseStageCount; ++stage)
                for (int j = 0; j < noise::Stages<float>::length; ++j)
                {
                    auto line = noiseStages.input (stage, j);
                    voice.noise.state.setInput (stage, j, lanes::at (line, l));
                }

            for (int i = 0; i < noiseFactor; ++i)
                voice.noise.state.pending[(size_t) i] = lanes::at (noiseStages.pending[(size_t) i], l);

            voice.noise.setPosition (noisePosition);
        }

        for (int i = 0; i < numLayers; ++i)
        {
            const auto index = (size_t) layers[(size_t) i].index;
            voice.layerPhases[index] = lanes::at (layerPhaseLanes[(size_t) i], l);
            voice.layerEnvelopes[index] = lanes::at (layerFadeLanes[(size_t) i], l);
        }
    }
}
} // namespace nightmoor::dsp

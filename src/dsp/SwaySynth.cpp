#include "dsp/SwaySynth.h"

#include "dsp/FastMath.h"

#include <algorithm>
#include <cmath>

namespace nightmoor::dsp
{
namespace
{
constexpr float twoPi = juce::MathConstants<float>::twoPi;
constexpr float layerOffLevel = 0.0001f;
constexpr float maxIncrement = 0.49f;

// floor() without a library call (SSE2 has no rounding instruction). Exact: doubles of 2^52
// and more are whole already, and a NaN passes through.
inline double floorOf (double x) noexcept
{
    if (! (std::abs (x) < 4503599627370496.0))
        return x;

    const auto truncated = static_cast<double> (static_cast<std::int64_t> (x));
    return truncated > x ? truncated - 1.0 : truncated;
}

// Two-sample polynomial step that rounds off a waveform jump at q = 0. Both ends are worked
// out and the right one picked without a branch, so loops over a chunk of samples vectorise;
// an increment of 0 (or less) selects neither end.
inline float polyBlep (float q, float increment) noexcept
{
    const auto scale = 1.0f / increment;
    const auto rising = q * scale;
    const auto falling = (q - 1.0f) * scale;
    const auto afterEdge = 2.0f * rising - rising * rising - 1.0f;
    const auto beforeEdge = falling * falling + 2.0f * falling + 1.0f;
    const auto isAfterEdge = q < increment;
    const auto isBeforeEdge = q > 1.0f - increment;
    return isAfterEdge ? afterEdge : (isBeforeEdge ? beforeEdge : 0.0f);
}

inline float sawSample (float phase, float increment) noexcept
{
    return 2.0f * phase - 1.0f - polyBlep (phase, increment);
}

inline float pulseSample (float phase, float increment, float width) noexcept
{
    const auto high = phase < width;
    const auto sinceFall = phase - width;
    const auto fallingEdge = high ? sinceFall + 1.0f : sinceFall;
    return (high ? 1.0f : -1.0f) + polyBlep (phase, increment) - polyBlep (fallingEdge, increment);
}

inline float triangleSample (float phase) noexcept
{
    const auto x = phase - 0.25f;
    return 1.0f - 4.0f * std::abs (x - fastmath::roundAwayFromZero (x));
}

// Keeps a phase in [0, 1). The usual step past 1 is taken off without a branch on the wrap
// (a wrap comes at random times, which a branch would guess wrong); the floor only matters
// for negative phases or steps of a cycle or more, and the last check catches a tiny
// negative phase that rounds up to 1 when 1 is added.
inline void wrapPhase (float& phase) noexcept
{
    if (phase >= 0.0f && phase < 2.0f)
    {
        phase -= static_cast<float> (static_cast<std::int32_t> (phase));
        return;
    }

    phase -= std::floor (phase);

    if (phase >= 1.0f)
        phase = 0.0f;
}

// std::clamp as two independent selects, which loops can vectorise.
inline float limit (float x, float lo, float hi) noexcept
{
    const auto raised = x < lo ? lo : x;
    return raised > hi ? hi : raised;
}

// Turns frequencies into increments (cycles per sample), limited to 0..0.49; anything that
// is not a number gives 0. The sample period is held as the sum of two floats, so the
// product is as good as one formed in double and then rounded to float: a single float
// period would tune every note off by the same tiny ratio, which phases accumulate.
struct IncrementScale
{
    explicit IncrementScale (double sampleRate) noexcept
        : high (static_cast<float> (1.0 / sampleRate)),
          low (static_cast<float> (1.0 / sampleRate - static_cast<double> (high))),
          highestFrequency (static_cast<float> (static_cast<double> (maxIncrement) * sampleRate))
    {
    }

    float operator() (float frequency) const noexcept
    {
        const auto below = limit (frequency, 0.0f, highestFrequency);
        const auto cycles = below * high + below * low;
        const auto increment = cycles < maxIncrement ? cycles : maxIncrement;
        return frequency > 0.0f ? increment : 0.0f;
    }

    float high, low, highestFrequency;
};

// One waveform over a run of samples, from their phases and increments. The shape is chosen
// once for the run, and each case is a plain loop the compiler can vectorise. Kept out of
// line: one copy serves every oscillator and layer, which keeps the voice loop small.
template <typename Functions>
[[gnu::noinline]] void renderShape (Waveform waveform, const float* phases, const float* increments, float pulseWidth, float* out, int numSamples) noexcept
{
    switch (waveform)
    {
        case Waveform::saw:
            for (int k = 0; k < numSamples; ++k)
                out[k] = sawSample (phases[k], increments[k]);
            break;

        case Waveform::square:
            for (int k = 0; k < numSamples; ++k)
                out[k] = pulseSample (phases[k], increments[k], 0.5f);
            break;

        case Waveform::pulse:
        {
            const auto width = std::clamp (pulseWidth, 0.08f, 0.92f);

            for (int k = 0; k < numSamples; ++k)
                out[k] = pulseSample (phases[k], increments[k], width);
            break;
        }

        case Waveform::triangle:
            for (int k = 0; k < numSamples; ++k)
                out[k] = triangleSample (phases[k]);
            break;

        case Waveform::sine:
            for (int k = 0; k < numSamples; ++k)
                out[k] = Functions::sinTurns (phases[k]);
            break;

        default:
            std::fill (out, out + numSamples, 0.0f);
            break;
    }
}

// Everything about one sounding layer that stays fixed for a block.
struct LayerSetup
{
    int index = 0;
    float level = 0.0f;
    float pitchRatio = 1.0f; // 2^((semitones + fineCents / 100) / 12) x this layer's share of the note's detune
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

SwayVoice::SwayVoice() = default;
SwayVoice::~SwayVoice() = default;

void SwayVoice::prepare (double newSampleRate)
{
    if (hasFixedSeed)
        random.setSeed (fixedSeed);
    else
        random.setSeedRandomly();

    sampleRate = newSampleRate;
    ampEnvelope.setSampleRate (newSampleRate);
    filterEnvelope.setSampleRate (newSampleRate);
    ladderState.fill (0.0f);
}

void SwayVoice::setRandomSeed (juce::int64 seed)
{
    hasFixedSeed = true;
    fixedSeed = seed;
    random.setSeed (seed);
}

bool SwayVoice::canPlaySound (juce::SynthesiserSound* sound)
{
    return dynamic_cast<NightmoorSound*> (sound) != nullptr;
}

void SwayVoice::startNote (int midiNoteNumber, float newVelocity, juce::SynthesiserSound*, int currentPitchWheelPosition)
{
    pitchWheelMoved (currentPitchWheelPosition);
    randomDetuneCents = 7.0f * random.nextFloat() - 3.5f;
    noteNumber = midiNoteNumber;
    velocity = std::clamp (newVelocity, 0.0f, 1.0f);

    for (auto& phase : oscPhases)
        phase = random.nextFloat();

    for (auto& phase : layerPhases)
        phase = random.nextFloat();

    layerEnvelopes.fill (1.0f);
    vibratoPhase = twoPi * random.nextFloat();

    const auto& patch = context.patch;
    pitchEnvCurrent = patch.pitchEnvSemitones;
    previousOsc1Phase = oscPhases[0];
    transientGain = patch.transientLevel * (0.35f + 0.65f * velocity);
    ladderState.fill (0.0f);

    released = false;
    updateEnvelopeParameters();
    ampEnvelope.noteOn();
    filterEnvelope.noteOn();
}

void SwayVoice::stopNote (float, bool allowTailOff)
{
    if (! allowTailOff)
    {
        freeVoice();
        return;
    }

    // A second note-off (all-notes-off over a releasing voice) would restart the fade from
    // the current level with the full release time; the first one stands.
    if (released)
        return;

    released = true;
    ampEnvelope.noteOff();
    filterEnvelope.noteOff();
}

void SwayVoice::pitchWheelMoved (int newPitchWheelValue)
{
    pitchBendSemitones = 2.0f * std::clamp (static_cast<float> (newPitchWheelValue - 8192) / 8192.0f, -1.0f, 1.0f);
}

void SwayVoice::controllerMoved (int, int) {}

void SwayVoice::updateEnvelopeParameters()
{
    // juce::ADSR recomputes its release rate from the sustain level on every parameter
    // change, which would cut a release short (or drop it to 0 at once with sustain 0).
    // A released note therefore keeps the line it was given at note-off.
    if (released)
        return;

    const auto& patch = context.patch;
    const auto punch = context.punch;

    ampEnvelope.setParameters ({ std::max (patch.ampAttackMs * (1.0f - 0.62f * punch), 0.2f) * 0.001f,
                                 std::max (patch.ampDecayMs * (1.0f - 0.18f * punch), 8.0f) * 0.001f,
                                 std::clamp (patch.ampSustain, 0.0f, 1.0f),
                                 std::max (patch.ampReleaseMs * (1.0f + 0.28f * context.space), 12.0f) * 0.001f });

    filterEnvelope.setParameters ({ std::max (patch.filterAttackMs * (1.0f - 0.55f * punch), 0.1f) * 0.001f,
                                    std::max (patch.filterDecayMs * (1.0f - 0.12f * punch), 8.0f) * 0.001f,
                                    std::clamp (patch.filterSustain, 0.0f, 1.0f),
                                    patch.filterReleaseMs * 0.001f });
}

float SwayVoice::nextOscillatorSample (Waveform waveform, float& phase, float increment, float pulseWidth) noexcept
{
    auto sample = 0.0f;

    if (useStandardMath.load (std::memory_order_relaxed))
        renderShape<StandardFunctions> (waveform, &phase, &increment, pulseWidth, &sample, 1);
    else
        renderShape<FastFunctions> (waveform, &phase, &increment, pulseWidth, &sample, 1);

    phase += increment;
    wrapPhase (phase);
    return sample;
}

float SwayVoice::rhythmGateForBeat (double beat, float depth) const noexcept
{
    // Accent of each sixteenth of a 4/4 bar.
    static constexpr std::array<float, 16> pattern { 1.0f, 0.42f, 0.78f, 0.34f, 0.92f, 0.52f, 0.70f, 0.48f,
                                                     1.0f, 0.38f, 0.84f, 0.30f, 0.76f, 0.58f, 0.64f, 0.44f };

    const auto sixteenths = 4.0 * beat;
    const auto whole = floorOf (sixteenths);
    // Masking the two's-complement value keeps beats before the bar start in 0..15.
    const auto step = static_cast<std::size_t> (static_cast<std::int64_t> (whole) & 15);
    const auto withinStep = sixteenths - whole;
    const auto duty = withinStep < static_cast<double> (0.58f - 0.18f * depth) ? 1.0f : 0.34f;
    return 1.0f - 0.72f * depth * (1.0f - pattern[step] * duty);
}

void SwayVoice::renderNextBlock (juce::AudioBuffer<float>& outputBuffer, int startSample, int numSamples)
{
    if (getCurrentlyPlayingNote() < 0)
        return;

    jassert (startSample >= 0 && startSample + numSamples <= outputBuffer.getNumSamples());

    // The ladder and the burst decay towards zero; keep them out of denormal range.
    const juce::ScopedNoDenormals noDenormals;

    if (useStandardMath.load (std::memory_order_relaxed))
        renderSamples<StandardFunctions> (outputBuffer, startSample, numSamples);
    else
        renderSamples<FastFunctions> (outputBuffer, startSample, numSamples);

    if (! ampEnvelope.isActive())
        freeVoice();
}

template <typename Functions>
void SwayVoice::renderSamples (juce::AudioBuffer<float>& outputBuffer, int startSample, int numSamples) noexcept
{
    constexpr auto centsToOctaves = 1.0f / 1200.0f;

    const auto& patch = context.patch;
    const auto sway = context.sway;
    const auto fright = context.fright;
    const auto neon = context.neon;
    const auto punch = context.punch;
    const auto age = context.age;
    const auto sampleRateF = static_cast<float> (sampleRate);
    const IncrementScale toIncrement (sampleRate);

    // Pitch and level of the note for this block.
    const auto baseFrequency = 440.0f * std::exp2 ((static_cast<float> (noteNumber) + pitchBendSemitones - 69.0f) / 12.0f);
    const auto noteGain = velocity * patch.velocitySensitivity + (1.0f - patch.velocitySensitivity);
    const auto blockBeat = context.tempoSync && context.hostPlaying ? context.beatPosition : context.freeBeatPosition;
    const auto beatsPerSample = context.bpm / (60.0 * sampleRate);

    const auto wobbleCyclesPerBeat = static_cast<double> (0.22f + 0.22f * age);
    const auto wobbleDepthCents = 9.0f * age + 4.0f * fright;
    const auto vibratoDepthCents = patch.vibratoDepthSemitones * 100.0f;
    const auto vibratoStep = static_cast<float> (std::max (patch.vibratoRateHz, 0.01f) * twoPi / sampleRate);
    const auto pitchEnvFactor = std::exp (-1.0f / std::max (patch.pitchEnvDecayMs * 0.001f * sampleRateF, 1.0f));

    // Oscillators.
    const auto osc2Ratio = std::exp2 (patch.osc2DetuneCents / 1200.0f);
    const auto osc2Width = std::clamp (patch.pulseWidth + 0.12f * (fright - 0.5f), 0.16f, 0.84f);
    const auto intervalSemitones = patch.intervalSemitones != 0.0f ? patch.intervalSemitones : (fright > 0.5f ? 6.0f : 7.0f);
    const auto intervalRatio = std::exp2 (intervalSemitones / 12.0f);
    const auto intervalGain = std::clamp (patch.intervalLevel + 0.16f * fright, 0.0f, 0.24f);
    const auto noiseGain = patch.noiseLevel + 0.04f * fright + 0.018f * age;
    const auto burstGain = 0.18f + 0.42f * punch;
    const auto burstDecay = 0.955f - 0.035f * punch;
    const auto osc1Level = patch.osc1Level;
    const auto osc2Level = patch.osc2Level;
    const auto subLevel = patch.subLevel;
    const auto hardSync = patch.hardSync;

    // Each layer's pitch is the voice frequency times a fixed ratio for the block (interval,
    // fine tune and its share of the note's detune) times a fifth of the wobble, which all
    // layers share.
    std::array<LayerSetup, 4> layers {};
    int numLayers = 0;

    for (int j = 0; j < 4; ++j)
    {
        const auto& layer = patch.layers[(size_t) j];

        if (layer.level <= layerOffLevel)
            continue;

        auto& setup = layers[(size_t) numLayers++];
        const auto detuneCents = randomDetuneCents * (0.18f + 0.006f * std::abs (layer.semitones));
        setup.index = j;
        setup.level = layer.level;
        setup.pitchRatio = std::exp2 ((layer.semitones + 0.01f * layer.fineCents) / 12.0f) * std::exp2 (detuneCents * centsToOctaves);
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
    const auto cutoffBase = patch.cutoffHz * std::exp2 (patch.keyTracking * static_cast<float> (noteNumber - 60) / 12.0f)
                            * (0.55f + 2.1f * neon);
    const auto envelopeOctaves = (2.4f + 0.8f * punch) * patch.filterEnvAmount;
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

    auto y1 = ladderState[0];
    auto y2 = ladderState[1];
    auto y3 = ladderState[2];
    auto y4 = ladderState[3];

    auto* const* channels = outputBuffer.getArrayOfWritePointers();
    const auto numChannels = outputBuffer.getNumChannels();

    // The block goes through in chunks, and each chunk in stages: the state that moves from
    // sample to sample (envelopes, clocks, noise, phases) in plain loops; the pitch, the
    // waveforms and the mix as loops over the whole chunk that the compiler vectorises; and
    // last the ladder, whose feedback makes it one long chain of dependent steps. The ladder
    // leaves the processor mostly waiting, so the clocks, envelopes and noise of the next
    // chunk are worked out in the same loop.
    constexpr int chunkSize = 32;
    using Chunk = std::array<float, chunkSize>;

    struct Controls
    {
        Chunk gates, amps, filterLevels, wobblePhases, vibratoPhases, pitchEnvOctaves, noises, bursts;
    };

    // Every chunk-long loop without state runs over the whole chunk, also in a last, shorter
    // chunk: a fixed length lets the compiler vectorise it without remainder code. The
    // arrays start cleared, so the samples past the end are harmless old values.
    std::array<Controls, 2> controlChunks {};
    Chunk increments1 {}, increments2 {}, subIncrements {}, intervalIncrements {}, layerFrequencies {};
    Chunk phases1 {}, phases2 {}, subPhases {}, intervalPhases {};
    std::array<Chunk, 4> layerIncrementRuns {}, layerPhaseRuns {}, layerFadeRuns {};
    Chunk s1 {}, s2 {}, sSub {}, sInterval {}, v {}, layerSum {};
    Chunk ladderInput {}, coefficients {}, outputGains {};

    const auto advanceControls = [&] (Controls& controls, int k, int sampleIndex) noexcept {
        const auto beat = blockBeat + static_cast<double> (startSample + sampleIndex) * beatsPerSample;
        controls.gates[(size_t) k] = rhythmGateForBeat (beat, sway);

        // The wobble's phase is reduced in double so it stays exact for long sessions.
        const auto cycles = wobbleCyclesPerBeat * beat;
        controls.wobblePhases[(size_t) k] = static_cast<float> (cycles - floorOf (cycles));

        controls.amps[(size_t) k] = ampEnvelope.getNextSample();
        controls.filterLevels[(size_t) k] = filterEnvelope.getNextSample();

        controls.vibratoPhases[(size_t) k] = vibratoPhase;
        vibratoPhase += vibratoStep;

        if (vibratoPhase > twoPi)
            vibratoPhase -= twoPi;

        controls.pitchEnvOctaves[(size_t) k] = pitchEnvCurrent * (1.0f / 12.0f);

        if (std::abs (pitchEnvCurrent) > 0.001f)
            pitchEnvCurrent *= pitchEnvFactor;

        controls.noises[(size_t) k] = (2.0f * random.nextFloat() - 1.0f) * noiseGain;
        controls.bursts[(size_t) k] = (2.0f * random.nextFloat() - 1.0f) * transientGain * burstGain;
        transientGain *= burstDecay;
    };

    for (int k = 0; k < std::min (chunkSize, numSamples); ++k)
        advanceControls (controlChunks[0], k, k);

    for (int chunkStart = 0, chunkIndex = 0; chunkStart < numSamples; chunkStart += chunkSize, ++chunkIndex)
    {
        // Only the last chunk can be shorter, so the next one is never longer than this one.
        const auto n = std::min (chunkSize, numSamples - chunkStart);
        const auto nextLength = std::clamp (numSamples - chunkStart - chunkSize, 0, chunkSize);
        auto& controls = controlChunks[(size_t) (chunkIndex & 1)];
        auto& nextControls = controlChunks[(size_t) ((chunkIndex + 1) & 1)];
        const auto& [gates, amps, filterLevels, wobblePhases, vibratoPhases, pitchEnvOctaves, noises, bursts] = controls;

        // Pitch: wobble and vibrato in cents, the voice frequency and every oscillator's
        // increment. The layers follow a fifth of the wobble.

        for (int k = 0; k < chunkSize; ++k)
        {
            const auto wobble = Functions::sinTurns (wobblePhases[(size_t) k]) * wobbleDepthCents;
            const auto vibrato = Functions::sin (vibratoPhases[(size_t) k]) * vibratoDepthCents;
            const auto frequency = baseFrequency
                                   * Functions::exp2 (pitchEnvOctaves[(size_t) k] + (randomDetuneCents + wobble + vibrato) * centsToOctaves);
            const auto d1 = toIncrement (frequency);
            increments1[(size_t) k] = d1;
            subIncrements[(size_t) k] = 0.5f * d1;
            increments2[(size_t) k] = toIncrement (frequency * osc2Ratio);
            intervalIncrements[(size_t) k] = toIncrement (frequency * intervalRatio);
            layerFrequencies[(size_t) k] = frequency * Functions::exp2 (0.22f * wobble * centsToOctaves);
        }

        for (int l = 0; l < numLayers; ++l)
        {
            const auto ratio = layers[(size_t) l].pitchRatio;

            for (int k = 0; k < chunkSize; ++k)
                layerIncrementRuns[(size_t) l][(size_t) k] = toIncrement (layerFrequencies[(size_t) k] * ratio);
        }

        // Phases and layer fades: every oscillator side by side, so that their chains of
        // additions (and multiplications) overlap. The loop is compiled for each number of
        // sounding layers, which keeps all running values in registers.

        const auto advancePhases = [&] (auto layerCount) noexcept {
            constexpr int numRunning = decltype (layerCount)::value;
            auto phase1 = oscPhases[0], phase2 = oscPhases[1], subPhase = oscPhases[2], intervalPhase = oscPhases[3];
            std::array<float, 4> runningPhases {}, runningFades {}, fadeSteps {};

            for (int l = 0; l < numRunning; ++l)
            {
                const auto index = (size_t) layers[(size_t) l].index;
                runningPhases[(size_t) l] = layerPhases[index];
                runningFades[(size_t) l] = layerEnvelopes[index];
                fadeSteps[(size_t) l] = layers[(size_t) l].fade;
            }

            for (int k = 0; k < n; ++k)
            {
                phases1[(size_t) k] = phase1;
                phase1 += increments1[(size_t) k];
                wrapPhase (phase1);

                // Hard sync restarts oscillator 2 when oscillator 1 wraps.
                phase2 = hardSync && phase1 < phases1[(size_t) k] ? 0.0f : phase2;
                phases2[(size_t) k] = phase2;
                phase2 += increments2[(size_t) k];
                wrapPhase (phase2);

                subPhases[(size_t) k] = subPhase;
                subPhase += subIncrements[(size_t) k];
                wrapPhase (subPhase);

                intervalPhases[(size_t) k] = intervalPhase;
                intervalPhase += intervalIncrements[(size_t) k];
                wrapPhase (intervalPhase);

                for (int l = 0; l < numRunning; ++l)
                {
                    layerPhaseRuns[(size_t) l][(size_t) k] = runningPhases[(size_t) l];
                    runningPhases[(size_t) l] += layerIncrementRuns[(size_t) l][(size_t) k];
                    wrapPhase (runningPhases[(size_t) l]);

                    runningFades[(size_t) l] *= fadeSteps[(size_t) l];
                    layerFadeRuns[(size_t) l][(size_t) k] = runningFades[(size_t) l];
                }
            }

            oscPhases = { phase1, phase2, subPhase, intervalPhase };

            for (int l = 0; l < numRunning; ++l)
            {
                const auto index = (size_t) layers[(size_t) l].index;
                layerPhases[index] = runningPhases[(size_t) l];
                layerEnvelopes[index] = runningFades[(size_t) l];
            }
        };

        switch (numLayers)
        {
            case 0:  advancePhases (std::integral_constant<int, 0>()); break;
            case 1:  advancePhases (std::integral_constant<int, 1>()); break;
            case 2:  advancePhases (std::integral_constant<int, 2>()); break;
            case 3:  advancePhases (std::integral_constant<int, 3>()); break;
            default: advancePhases (std::integral_constant<int, 4>()); break;
        }

        previousOsc1Phase = phases1[(size_t) n - 1];

        // Waveforms.
        renderShape<Functions> (patch.osc1Waveform, phases1.data(), increments1.data(), patch.pulseWidth, s1.data(), chunkSize);
        renderShape<Functions> (patch.osc2Waveform, phases2.data(), increments2.data(), osc2Width, s2.data(), chunkSize);
        renderShape<Functions> (patch.subWaveform, subPhases.data(), subIncrements.data(), 0.5f, sSub.data(), chunkSize);
        renderShape<Functions> (Waveform::triangle, intervalPhases.data(), intervalIncrements.data(), 0.5f, sInterval.data(), chunkSize);

        // Layers: waveform, ring, crush and fade, summed in layer order.
        layerSum.fill (0.0f);

        for (int l = 0; l < numLayers; ++l)
        {
            const auto& setup = layers[(size_t) l];
            const auto& layer = patch.layers[(size_t) setup.index];
            renderShape<Functions> (layer.waveform, layerPhaseRuns[(size_t) l].data(), layerIncrementRuns[(size_t) l].data(),
                                    layer.pulseWidth, v.data(), chunkSize);

            for (int k = 0; k < chunkSize; ++k)
                v[(size_t) k] *= setup.ringOffset + setup.ringDepth * s1[(size_t) k];

            if (setup.crushed)
            {
                for (int k = 0; k < chunkSize; ++k)
                {
                    const auto quantised = fastmath::roundAwayFromZero (v[(size_t) k] * setup.crushSteps) * setup.crushStepSize;
                    v[(size_t) k] += setup.crush * (Functions::tanh (setup.crushDrive * quantised) - v[(size_t) k]);
                }
            }

            const auto& fades = layerFadeRuns[(size_t) l];

            for (int k = 0; k < chunkSize; ++k)
                layerSum[(size_t) k] += v[(size_t) k] * setup.level * fades[(size_t) k];
        }

        // Mix, saturation and output gain.

        for (int k = 0; k < chunkSize; ++k)
        {
            const auto mix = s1[(size_t) k] * osc1Level + s2[(size_t) k] * osc2Level + sSub[(size_t) k] * subLevel
                             + sInterval[(size_t) k] * intervalGain + layerSum[(size_t) k] + noises[(size_t) k] + bursts[(size_t) k];
            ladderInput[(size_t) k] = ladderGain * (Functions::tanh (saturationGain * mix) * saturationScale);
            outputGains[(size_t) k] = noteGain * amps[(size_t) k] * gates[(size_t) k];
        }

        // Filter coefficient. It only moves with the filter envelope, which holds still while
        // sustaining: a chunk at one level gets a single coefficient.
        const auto coefficientFor = [&] (float level) noexcept {
            const auto cutoff = limit (cutoffBase * Functions::exp2 (envelopeOctaves * level) * frightCutoff, 35.0f, 18000.0f);
            return 1.0f - Functions::exp (limit (cutoff, 0.0f, maxCutoff) * cutoffToExponent);
        };

        if (std::all_of (filterLevels.begin() + 1, filterLevels.begin() + n, [&] (float level) { return level == filterLevels[0]; }))
            std::fill (coefficients.begin(), coefficients.begin() + n, coefficientFor (filterLevels[0]));
        else
            for (int k = 0; k < chunkSize; ++k)
                coefficients[(size_t) k] = coefficientFor (filterLevels[(size_t) k]);

        // Ladder. Each stage is y += c (in - y), that is (1 - c) y + c in. The last stage is
        // written out in terms of the old states so that only c^4 in waits on the input: the
        // other stages are not on the way from one sample's feedback to the next.
        for (int k = 0; k < n; ++k)
        {
            const auto c = coefficients[(size_t) k];
            const auto held = 1.0f - c;
            const auto c4 = (c * c) * (c * c);
            const auto damping = firstStageDamping ? 0.08f * Functions::tanh (y1 * character) : 0.0f;
            const auto settled = held * (y4 + c * (y3 + c * (y2 + c * y1)));
            const auto u = Functions::tanh (ladderInput[(size_t) k] - ladderFeedback * Functions::tanh (y4 * feedbackShape));
            const auto stageInput = u - damping;
            y1 = held * y1 + c * stageInput;
            y2 = held * y2 + c * y1;
            y3 = held * y3 + c * y2;
            y4 = settled + c4 * stageInput;

            const auto out = std::clamp (outputGains[(size_t) k] * y4, -1.5f, 1.5f);

            for (int ch = 0; ch < numChannels; ++ch)
                channels[ch][startSample + chunkStart + k] += out;

            if (k < nextLength)
                advanceControls (nextControls, k, chunkStart + chunkSize + k);
        }
    }

    ladderState = { y1, y2, y3, y4 };
}

void SwayVoice::freeVoice()
{
    clearCurrentNote();
    ampEnvelope.reset();
    filterEnvelope.reset();
    released = false;
}
} // namespace nightmoor::dsp

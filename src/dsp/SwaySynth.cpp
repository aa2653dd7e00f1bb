#include "dsp/SwaySynth.h"

#include <algorithm>
#include <cmath>

namespace nightmoor::dsp
{
namespace
{
constexpr float twoPi = juce::MathConstants<float>::twoPi;
constexpr float layerOffLevel = 0.0001f;
constexpr float maxIncrement = 0.49f;

// Two-sample polynomial step that rounds off a waveform jump at q = 0.
inline float polyBlep (float q, float increment) noexcept
{
    if (increment <= 0.0f)
        return 0.0f;

    if (q < increment)
    {
        const auto t = q / increment;
        return 2.0f * t - t * t - 1.0f;
    }

    if (q > 1.0f - increment)
    {
        const auto t = (q - 1.0f) / increment;
        return t * t + 2.0f * t + 1.0f;
    }

    return 0.0f;
}

inline float pulseSample (float phase, float increment, float width) noexcept
{
    auto fallingEdge = phase - width;

    if (fallingEdge < 0.0f)
        fallingEdge += 1.0f;

    return (phase < width ? 1.0f : -1.0f) + polyBlep (phase, increment) - polyBlep (fallingEdge, increment);
}

inline float triangleSample (float phase) noexcept
{
    const auto x = phase - 0.25f;
    return 1.0f - 4.0f * std::abs (x - std::round (x));
}

// Keeps a phase in [0, 1). Within range this is exactly one subtraction (or addition) of 1;
// the floor only matters for steps of a cycle or more, and the last check catches a tiny
// negative phase that rounds up to 1 when 1 is added.
inline void wrapPhase (float& phase) noexcept
{
    if (phase >= 1.0f || phase < 0.0f)
    {
        phase -= std::floor (phase);

        if (phase >= 1.0f)
            phase = 0.0f;
    }
}

// Cycles per sample, limited to 0..0.49; anything that is not a number gives 0.
inline float toIncrement (double cyclesPerSample) noexcept
{
    if (! (cyclesPerSample > 0.0))
        return 0.0f;

    return cyclesPerSample < static_cast<double> (maxIncrement) ? static_cast<float> (cyclesPerSample) : maxIncrement;
}

// Everything about one sounding layer that stays fixed for a block.
struct LayerSetup
{
    int index = 0;
    float level = 0.0f;
    float pitchRatio = 1.0f;  // 2^((semitones + fineCents / 100) / 12)
    float detuneCents = 0.0f; // this layer's share of the note's random detune
    float crush = 0.0f;
    float crushSteps = 1.0f;
    float crushDrive = 1.0f;
    float fade = 1.0f;
    bool crushed = false;
    bool fades = false;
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
    const auto p = phase;
    auto sample = 0.0f;

    switch (waveform)
    {
        case Waveform::saw:      sample = 2.0f * p - 1.0f - polyBlep (p, increment); break;
        case Waveform::square:   sample = pulseSample (p, increment, 0.5f); break;
        case Waveform::pulse:    sample = pulseSample (p, increment, std::clamp (pulseWidth, 0.08f, 0.92f)); break;
        case Waveform::triangle: sample = triangleSample (p); break;
        case Waveform::sine:     sample = std::sin (twoPi * p); break;
        default:                 break;
    }

    phase = p + increment;
    wrapPhase (phase);
    return sample;
}

float SwayVoice::rhythmGateForBeat (double beat, float depth) const noexcept
{
    // Accent of each sixteenth of a 4/4 bar.
    static constexpr std::array<float, 16> pattern { 1.0f, 0.42f, 0.78f, 0.34f, 0.92f, 0.52f, 0.70f, 0.48f,
                                                     1.0f, 0.38f, 0.84f, 0.30f, 0.76f, 0.58f, 0.64f, 0.44f };

    const auto sixteenths = 4.0 * beat;
    const auto whole = std::floor (sixteenths);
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

    const auto& patch = context.patch;
    const auto sway = context.sway;
    const auto fright = context.fright;
    const auto neon = context.neon;
    const auto punch = context.punch;
    const auto age = context.age;
    const auto sampleRateF = static_cast<float> (sampleRate);
    const auto hzToCycles = 1.0 / sampleRate;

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

    std::array<LayerSetup, 4> layers {};
    int numLayers = 0;

    for (int j = 0; j < 4; ++j)
    {
        const auto& layer = patch.layers[(size_t) j];

        if (layer.level <= layerOffLevel)
            continue;

        auto& setup = layers[(size_t) numLayers++];
        setup.index = j;
        setup.level = layer.level;
        setup.pitchRatio = std::exp2 ((layer.semitones + 0.01f * layer.fineCents) / 12.0f);
        setup.detuneCents = randomDetuneCents * (0.18f + 0.006f * std::abs (layer.semitones));
        setup.crush = std::clamp (layer.crush, 0.0f, 1.0f);
        setup.crushed = setup.crush > 0.0001f;
        setup.crushSteps = std::exp2 (std::clamp (15.0f - 8.0f * setup.crush, 5.0f, 15.0f));
        setup.crushDrive = 1.0f + 1.8f * setup.crush;
        setup.fades = layer.decayMs > 0.0f;
        setup.fade = std::exp (-1.0f / std::max (layer.decayMs * 0.001f * sampleRateF, 1.0f));
    }

    // Filter.
    const auto cutoffBase = patch.cutoffHz * std::exp2 (patch.keyTracking * static_cast<float> (noteNumber - 60) / 12.0f)
                            * (0.55f + 2.1f * neon);
    const auto envelopeOctaves = 2.4f + 0.8f * punch;
    const auto frightCutoff = 1.0f - 0.18f * fright;
    const auto maxCutoff = 0.45f * sampleRateF;
    const auto resonance = std::clamp (patch.resonance + 0.16f * fright - 0.05f * punch, 0.02f, 0.92f);
    const auto drive = patch.drive + 0.22f * punch + 0.08f * age;
    const auto saturationGain = 1.0f + 5.0f * drive;
    const auto saturationNorm = std::tanh (saturationGain);
    const auto character = std::clamp (patch.filterCharacter + 0.24f * age, 0.0f, 1.0f);
    const auto ladderGain = 1.0f + drive * (1.7f + 1.2f * character);
    const auto feedbackGain = resonance * (3.15f + 0.65f * character);
    const auto feedbackShape = 1.0f + resonance;
    const auto firstStageDamping = character > 0.0f;

    auto y1 = ladderState[0];
    auto y2 = ladderState[1];
    auto y3 = ladderState[2];
    auto y4 = ladderState[3];
    // The coefficient only changes with the filter envelope (it holds still while sustaining);
    // envelope levels are never negative, so the first sample always computes it.
    auto coefficientLevel = -1.0f;
    auto coefficient = 0.0f;
    auto pitchEnvRatio = std::exp2 (pitchEnvCurrent / 12.0f);

    auto* const* channels = outputBuffer.getArrayOfWritePointers();
    const auto numChannels = outputBuffer.getNumChannels();

    for (int i = 0; i < numSamples; ++i)
    {
        const auto beat = blockBeat + static_cast<double> (startSample + i) * beatsPerSample;
        const auto gate = rhythmGateForBeat (beat, sway);
        const auto amp = ampEnvelope.getNextSample();
        const auto filterLevel = filterEnvelope.getNextSample();

        // Beat-locked wobble, in cents; the phase is reduced in double so it stays exact for
        // long sessions.
        auto wobble = 0.0f;

        if (wobbleDepthCents != 0.0f)
        {
            const auto cycles = wobbleCyclesPerBeat * beat;
            wobble = std::sin (twoPi * static_cast<float> (cycles - std::floor (cycles))) * wobbleDepthCents;
        }

        const auto vibrato = vibratoDepthCents != 0.0f ? std::sin (vibratoPhase) * vibratoDepthCents : 0.0f;
        vibratoPhase += vibratoStep;

        if (vibratoPhase > twoPi)
            vibratoPhase -= twoPi;

        const auto frequency = baseFrequency * pitchEnvRatio * std::exp2 ((randomDetuneCents + wobble + vibrato) / 1200.0f);

        if (std::abs (pitchEnvCurrent) > 0.001f)
        {
            pitchEnvCurrent *= pitchEnvFactor;
            pitchEnvRatio = std::exp2 (pitchEnvCurrent / 12.0f);
        }

        const auto d1 = toIncrement (static_cast<double> (frequency) * hzToCycles);
        const auto d2 = toIncrement (static_cast<double> (frequency * osc2Ratio) * hzToCycles);
        const auto dInterval = toIncrement (static_cast<double> (frequency * intervalRatio) * hzToCycles);

        previousOsc1Phase = oscPhases[0];
        const auto s1 = nextOscillatorSample (patch.osc1Waveform, oscPhases[0], d1, patch.pulseWidth);

        if (patch.hardSync && oscPhases[0] < previousOsc1Phase)
            oscPhases[1] = 0.0f;

        const auto s2 = nextOscillatorSample (patch.osc2Waveform, oscPhases[1], d2, osc2Width);
        const auto sSub = nextOscillatorSample (patch.subWaveform, oscPhases[2], 0.5f * d1, 0.5f);
        const auto sInterval = nextOscillatorSample (Waveform::triangle, oscPhases[3], dInterval, 0.5f);

        auto layerSum = 0.0f;

        for (int n = 0; n < numLayers; ++n)
        {
            const auto& setup = layers[(size_t) n];
            const auto j = (size_t) setup.index;
            const auto& layer = patch.layers[j];
            const auto cents = setup.detuneCents + 0.22f * wobble;
            const auto increment = toIncrement (static_cast<double> (frequency * setup.pitchRatio * std::exp2 (cents / 1200.0f)) * hzToCycles);
            auto v = nextOscillatorSample (layer.waveform, layerPhases[j], increment, layer.pulseWidth);

            if (layer.ringByOsc1)
                v *= 0.58f + 0.42f * s1;

            if (setup.crushed)
            {
                const auto quantised = std::round (v * setup.crushSteps) / setup.crushSteps;
                v = v + setup.crush * (std::tanh (setup.crushDrive * quantised) - v);
            }

            if (setup.fades)
                layerEnvelopes[j] *= setup.fade;

            layerSum += v * setup.level * layerEnvelopes[j];
        }

        const auto noise = 2.0f * random.nextFloat() - 1.0f;
        const auto burst = 2.0f * random.nextFloat() - 1.0f;

        const auto mix = s1 * patch.osc1Level + s2 * patch.osc2Level + sSub * patch.subLevel + sInterval * intervalGain
                         + layerSum + noise * noiseGain + burst * transientGain * burstGain;
        transientGain *= burstDecay;

        if (filterLevel != coefficientLevel)
        {
            coefficientLevel = filterLevel;
            const auto cutoff = std::clamp (cutoffBase * std::exp2 (envelopeOctaves * filterLevel * patch.filterEnvAmount) * frightCutoff,
                                            35.0f, 18000.0f);
            coefficient = 1.0f - std::exp (-twoPi * std::min (cutoff, maxCutoff) / sampleRateF);
        }

        const auto x = std::tanh (saturationGain * mix) / saturationNorm;
        const auto u = std::tanh (ladderGain * (x - feedbackGain * std::tanh (y4 * feedbackShape)));
        const auto damping = firstStageDamping ? 0.08f * std::tanh (y1 * character) : 0.0f;
        y1 += coefficient * (u - damping - y1);
        y2 += coefficient * (y1 - y2);
        y3 += coefficient * (y2 - y3);
        y4 += coefficient * (y3 - y4);

        const auto out = std::clamp (noteGain * amp * gate * y4, -1.5f, 1.5f);

        for (int ch = 0; ch < numChannels; ++ch)
            channels[ch][startSample + i] += out;
    }

    ladderState = { y1, y2, y3, y4 };

    if (! ampEnvelope.isActive())
        freeVoice();
}

void SwayVoice::freeVoice()
{
    clearCurrentNote();
    ampEnvelope.reset();
    filterEnvelope.reset();
    released = false;
}
} // namespace nightmoor::dsp

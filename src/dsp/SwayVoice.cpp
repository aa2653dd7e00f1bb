#include "dsp/SwayVoice.h"

#include "dsp/FastMath.h"
#include "dsp/HissGenerator.h"
#include "dsp/VoiceWaveforms.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace nightmoor::dsp
{
using namespace voice;

SwayVoice::SwayVoice() = default;
SwayVoice::~SwayVoice() = default;

void SwayVoice::prepare (double newSampleRate)
{
    if (hasFixedSeed)
        random.setSeed (fixedSeed);
    else
        random.setSeedRandomly();

    sampleRate = newSampleRate;
    hostSampleRate = newSampleRate;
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
    if (std::exchange (legatoTakeover, false))
    {
        // The level goes on as it was (a new velocity would step it); only the pitch moves.
        const auto from = getSoundingPitch();
        pitchWheelMoved (currentPitchWheelPosition);
        noteNumber = midiNoteNumber;
        glideFrom (from);
        return;
    }

    pitchWheelMoved (currentPitchWheelPosition);
    glideOffset = 0.0f;
    glideStep = 0.0f;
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
    saturatorHistory.fill (0.0f);

    released = false;
    sampleRate = nextNoteOversampling * hostSampleRate;
    noise.start (noise::stagesFor (sampleRate), nextNoteStart * nextNoteOversampling);
    ampEnvelope.setSampleRate (sampleRate);
    filterEnvelope.setSampleRate (sampleRate);
    updateEnvelopeParameters();
    ampEnvelope.noteOn();
    filterEnvelope.noteOn();
}

void SwayVoice::stopNote (float, bool allowTailOff)
{
    if (! allowTailOff)
    {
        if (legatoTakeover)
            return;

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

void SwayVoice::continueStolenNote (const SwayVoice& stolen)
{
    context = stolen.context;
    ampEnvelope = stolen.ampEnvelope;
    filterEnvelope = stolen.filterEnvelope;
    ladderState = stolen.ladderState;
    random = stolen.random;
    sampleRate = stolen.sampleRate;
    hostSampleRate = stolen.hostSampleRate;
    noteNumber = stolen.noteNumber;
    velocity = stolen.velocity;
    pitchBendSemitones = stolen.pitchBendSemitones;
    randomDetuneCents = stolen.randomDetuneCents;
    oscPhases = stolen.oscPhases;
    layerPhases = stolen.layerPhases;
    layerEnvelopes = stolen.layerEnvelopes;
    vibratoPhase = stolen.vibratoPhase;
    pitchEnvCurrent = stolen.pitchEnvCurrent;
    transientGain = stolen.transientGain;
    noise = stolen.noise;
    previousOsc1Phase = stolen.previousOsc1Phase;
    saturatorHistory = stolen.saturatorHistory;
    glideOffset = stolen.glideOffset;
    glideStep = stolen.glideStep;

    // A straight line from wherever the level is down to 0; the filter goes on as it was.
    // With a full sustain no stage can end the moment the times change (a release towards
    // a sustain of 0 would), so the release always starts from the current level.
    ampEnvelope.setParameters ({ stealFadeSeconds, stealFadeSeconds, 1.0f, stealFadeSeconds });
    ampEnvelope.noteOff();
    released = true;
}

void SwayVoice::glideFrom (float fromPitch) noexcept
{
    const auto glideSamples = context.patch.glideMs * 0.001f * static_cast<float> (sampleRate);
    glideOffset = glideSamples > 0.0f && std::isfinite (fromPitch) ? fromPitch - static_cast<float> (noteNumber) : 0.0f;
    glideStep = glideOffset / std::max (glideSamples, 1.0f);
}

void SwayVoice::pitchWheelMoved (int newPitchWheelValue)
{
    pitchBendSemitones = 2.0f * std::clamp (static_cast<float> (newPitchWheelValue - 8192) / 8192.0f, -1.0f, 1.0f);
}

void SwayVoice::controllerMoved (int, int) {}

void SwayVoice::updateEnvelopeParameters()
{
    // The envelope, like juce::ADSR, recomputes its release rate from the sustain level on
    // every parameter change, which would cut a release short (or drop it to 0 at once with
    // sustain 0). A released note therefore keeps the line it was given at note-off.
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
    const auto sample = useStandardMath.load (std::memory_order_relaxed)
                            ? shapeSample<StandardFunctions, 2> (waveform, phase, increment, pulseWidth)
                            : shapeSample<FastFunctions, 2> (waveform, phase, increment, pulseWidth);
    phase = wrapped (phase + increment);
    return sample;
}

namespace
{
// Accent of each sixteenth of a 4/4 bar.
constexpr std::array<float, 16> gatePattern { 1.0f, 0.42f, 0.78f, 0.34f, 0.92f, 0.52f, 0.70f, 0.48f,
                                              1.0f, 0.38f, 0.84f, 0.30f, 0.76f, 0.58f, 0.64f, 0.44f };

// Where a beat falls in the bar of sixteenths, and where within its sixteenth the gate
// moves from the step's first, open part to its second, closed part.
struct GatePosition
{
    explicit GatePosition (double beat, float depth) noexcept
    {
        const auto sixteenths = 4.0 * beat;
        const auto whole = floorOf (sixteenths);
        // Masking the two's-complement value keeps beats before the bar start in 0..15.
        step = static_cast<std::size_t> (static_cast<std::int64_t> (whole) & 15);
        withinStep = sixteenths - whole;
        split = static_cast<double> (0.58f - 0.18f * depth);
        openPart = withinStep < split;
    }

    std::size_t step;
    double withinStep, split;
    bool openPart;
};

float gateGain (std::size_t step, bool openPart, float depth) noexcept
{
    const auto duty = openPart ? 1.0f : 0.34f;
    return 1.0f - 0.72f * depth * (1.0f - gatePattern[step] * duty);
}
} // namespace

float SwayVoice::rhythmGateForBeat (double beat, float depth) const noexcept
{
    const GatePosition at (beat, depth);
    return gateGain (at.step, at.openPart, depth);
}

void SwayVoice::fillRhythmGate (double blockBeat, int firstSample, double beatsPerSample, float depth, double rampBeats, float* gates, int numSamples) const noexcept
{
    const auto beatAt = [&] (int k) { return blockBeat + static_cast<double> (firstSample + k) * beatsPerSample; };

    // Within one part of one sixteenth and past the part's ramp, every sample gets the part's
    // level: how far into the part a sample is only grows from the first to the last.
    const auto firstBeat = beatAt (0), lastBeat = beatAt (numSamples - 1);
    const GatePosition first (firstBeat, depth), last (lastBeat, depth);
    const auto since = first.openPart ? first.withinStep : first.withinStep - first.split;

    if (floorOf (4.0 * firstBeat) == floorOf (4.0 * lastBeat) && first.openPart == last.openPart && since >= std::min (4.0 * rampBeats, 0.25))
    {
        std::fill_n (gates, numSamples, gateGain (first.step, first.openPart, depth));
        return;
    }

    for (int k = 0; k < numSamples; ++k)
        gates[k] = smoothedRhythmGate (beatAt (k), depth, rampBeats);
}

float SwayVoice::smoothedRhythmGate (double beat, float depth, double rampBeats) const noexcept
{
    const GatePosition at (beat, depth);
    const auto target = gateGain (at.step, at.openPart, depth);

    // Sixteenths since the gate last changed level; the ramp never outlasts a part.
    const auto since = at.openPart ? at.withinStep : at.withinStep - at.split;
    const auto ramp = std::min (4.0 * rampBeats, 0.25);

    if (! (since < ramp))
        return target;

    const auto previous = at.openPart ? gateGain ((at.step + 15) & 15, false, depth) : gateGain (at.step, true, depth);
    const auto t = static_cast<float> (since / ramp);
    return previous + (target - previous) * (t * t * t * (10.0f + t * (6.0f * t - 15.0f)));
}

void SwayVoice::renderNextBlock (juce::AudioBuffer<float>& outputBuffer, int startSample, int numSamples)
{
    if (getCurrentlyPlayingNote() < 0)
        return;

    auto* const self = this;
    renderTogether (&self, 1, outputBuffer, startSample, numSamples);
}

void SwayVoice::skipSilentSamples (int numSamples) noexcept
{
    // Rendering draws two numbers a sample, or a tick of the noise's clock.
    const auto voiceSamples = std::max (numSamples, 0) * getOversampling();
    const auto draws = noise.getStages() > 0 ? noise.skip (voiceSamples) : voiceSamples;
    const auto steps = 2 * static_cast<size_t> (draws);
    random.setSeed (HissGenerator::jump (steps).advance (random.getSeed()));
}

void SwayVoice::freeVoice()
{
    clearCurrentNote();
    legatoTakeover = false;
    ampEnvelope.reset();
    filterEnvelope.reset();
    released = false;
}
} // namespace nightmoor::dsp

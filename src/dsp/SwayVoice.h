#pragma once

#include "dsp/Envelope.h"
#include "dsp/Lanes.h"
#include "dsp/NoiseUpsampler.h"
#include "dsp/SynthPatch.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <atomic>
#include <cmath>

namespace nightmoor::dsp
{
// The one sound every voice plays.
class NightmoorSound : public juce::SynthesiserSound
{
public:
    bool appliesToNote (int) override { return true; }
    bool appliesToChannel (int) override { return true; }
};

// One mono voice: three oscillators, the interval triangle, four layers, noise and a
// note-on burst through a saturating ladder filter, two envelopes and the rhythm gate.
class SwayVoice final : public juce::SynthesiserVoice
{
public:
    SwayVoice();
    ~SwayVoice() override;

    // Re-seeds the generator randomly (unless a fixed seed was given), sets the rate of
    // both envelopes and clears the filter.
    void prepare (double newSampleRate);

    // Makes detune, start phases and noise repeat bit for bit; prepare() keeps the seed.
    void setRandomSeed (juce::int64 seed);

    bool canPlaySound (juce::SynthesiserSound*) override;
    void startNote (int midiNoteNumber, float velocity, juce::SynthesiserSound*, int currentPitchWheelPosition) override;
    void stopNote (float velocity, bool allowTailOff) override;
    void pitchWheelMoved (int newPitchWheelValue) override;
    void controllerMoved (int controllerNumber, int newControllerValue) override;
    void renderNextBlock (juce::AudioBuffer<float>& outputBuffer, int startSample, int numSamples) override;
    using juce::SynthesiserVoice::renderNextBlock;

    // Renders up to maxLaneCount playing voices side by side, each adding into the buffer what
    // renderNextBlock would add (to rounding), and frees those whose note has ended. They play
    // the first voice's context: the block renderer gives every voice the same one.
    static void renderTogether (SwayVoice* const* voices, int numVoices, juce::AudioBuffer<float>& outputBuffer, int startSample, int numSamples);

    // Recomputes both envelopes from the context. A release already under way keeps the
    // rate it was given at note-off.
    void updateEnvelopeParameters();

    static float nextOscillatorSample (Waveform waveform, float& phase, float increment, float pulseWidth) noexcept;
    float rhythmGateForBeat (double beat, float depth) const noexcept;

    // The gate as the voice plays it: where rhythmGateForBeat steps from one level to the
    // next, this one moves along an S-curve lasting rampBeats, so that no change of gain
    // is a click. It depends on the beat alone, so every voice and every block agrees.
    float smoothedRhythmGate (double beat, float depth, double rampBeats) const noexcept;

    // smoothedRhythmGate for numSamples samples from firstSample, sample k falling on beat
    // blockBeat + (firstSample + k) x beatsPerSample, into gates.
    void fillRhythmGate (double blockBeat, int firstSample, double beatsPerSample, float depth, double rampBeats, float* gates, int numSamples) const noexcept;

    // How long the gate takes to move between levels: 2 ms reads as the same sharp
    // sixteenth (the shortest part of a step lasts 20 ms even at 300 bpm), while the
    // gain change itself carries almost nothing above a few kHz.
    static constexpr double gateRampSeconds = 0.004;

    // How long the note of a stolen voice takes to fade out while the new note starts.
    static constexpr float stealFadeSeconds = 0.005f;

    // Continues the note the synthesiser is about to take away from another voice and fades
    // it out over stealFadeSeconds. The voice is not one of the synthesiser's own.
    void continueStolenNote (const SwayVoice& stolen);

    // True while the envelope still makes sound (a voice the synthesiser does not track
    // asks this instead of its current note).
    bool isSounding() const noexcept { return ampEnvelope.isActive(); }

    // True while the note is held at an amplitude sustain of 0: it adds nothing, and every
    // part of its sound starts afresh with the next note, so it need not be rendered.
    bool isHoldingSilence() const noexcept { return ampEnvelope.holdsSilence(); }

    // Stands in for rendering numSamples host samples while the note holds silence: the
    // voice's generator moves on by what the rendering would have drawn, so that the next
    // note starts where it would have.
    void skipSilentSamples (int numSamples) noexcept;

    // How many times the host's rate the next note renders at (1, 2 or 4), for a synthesiser
    // that brings it back down (SwaySynthesiser does, for high notes): the saturation and the
    // ladder then fold far less back below 20 kHz. A note keeps the rate it started with.
    void setOversampling (int factor) noexcept { nextNoteOversampling = factor; }

    // Where the next note starts, in samples at the host's rate since the synthesiser started:
    // the noise clocks of all voices at one rate tick on the same samples.
    void setNextNoteStart (std::int64_t hostSample) noexcept { nextNoteStart = hostSample; }
    int getOversampling() const noexcept { return static_cast<int> (std::lround (sampleRate / hostSampleRate)); }

    // The note's pitch starts at fromPitch (a note number, fractions allowed) and moves to its
    // own in a straight line in semitones over the patch's glide time, whatever the interval:
    // the glide's length is part of the phrase's rhythm, so a leap arrives as soon as a step.
    // Without a glide time the note sounds its own pitch at once.
    void glideFrom (float fromPitch) noexcept;

    // The note number the voice sounds now, between two notes while it glides (without the
    // wheel, vibrato, wobble and pitch envelope).
    float getSoundingPitch() const noexcept { return static_cast<float> (noteNumber) + glideOffset; }

    // The next startNote takes the sounding note over instead of starting one: the envelopes,
    // phases and filter carry on, and the pitch glides from where it is. The cut that the
    // synthesiser issues before starting a note on a busy voice is ignored for it.
    void takeOverWithNextNote() noexcept { legatoTakeover = true; }

    // Overwritten by the block renderer at the start of every block.
    VoiceRenderContext context {};

private:
    void freeVoice();

    // The sample loop, one voice per lane (L), compiled once with the fast functions and once
    // with the standard library's (FastMath.h). W is the widest row the loop's instruction
    // set holds, for the stages that can take several samples of a narrow row at once.
    template <typename Functions, typename L, typename W = L>
    NIGHTMOOR_LANE_INLINE static void renderLanes (SwayVoice* const* voices, int numVoices, juce::AudioBuffer<float>& outputBuffer, int startSample, int numSamples, int clockSample) noexcept;
    static void renderWithAvx512 (SwayVoice* const* voices, int numVoices, juce::AudioBuffer<float>& outputBuffer, int startSample, int numSamples, int clockSample) noexcept;
    static void renderEightLanes (SwayVoice* const* voices, int numVoices, juce::AudioBuffer<float>& outputBuffer, int startSample, int numSamples, int clockSample) noexcept;
    static void renderOneVoice (SwayVoice* voice, juce::AudioBuffer<float>& outputBuffer, int startSample, int numSamples, int clockSample) noexcept;

    // renderTogether with the clock read at clockSample for the first sample (in samples at
    // the voices' rate since the start of the host's block) wherever the buffer starts.
    static void renderTogetherAt (SwayVoice* const* voices, int numVoices, juce::AudioBuffer<float>& outputBuffer, int startSample, int numSamples, int clockSample);
    friend class SwaySynthesiser;

    Envelope ampEnvelope;
    Envelope filterEnvelope;
    std::array<float, 4> ladderState {};
    juce::Random random;
    double sampleRate = 44100.0;     // the rate the voice renders at
    double hostSampleRate = 44100.0; // the rate it was prepared for
    int nextNoteOversampling = 1;
    std::int64_t nextNoteStart = 0;
    int noteNumber = 60;
    float velocity = 0.0f;
    float pitchBendSemitones = 0.0f;
    float randomDetuneCents = 0.0f;
    std::array<float, 4> oscPhases {};
    std::array<float, 4> layerPhases {};
    std::array<float, 4> layerEnvelopes {};
    float vibratoPhase = 0.0f;
    float pitchEnvCurrent = 0.0f;
    float transientGain = 0.0f;
    NoiseUpsampler noise; // above 88 kHz the noise and the burst are drawn on a slower clock
    float previousOsc1Phase = 0.0f;
    std::array<float, 4> saturatorHistory {}; // last input and its log cosh, for each saturator
    float glideOffset = 0.0f; // semitones from the note's own pitch, 0 once arrived
    float glideStep = 0.0f;   // semitones a sample, the sign of glideOffset
    bool legatoTakeover = false;
    bool released = false;
    bool hasFixedSeed = false;
    juce::int64 fixedSeed = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SwayVoice)
};

// The most voices rendered side by side: 16, 8 or 4, and never more than the processor's
// registers hold. Read once per render; lowered by checks that compare the loops built for
// each instruction set.
inline std::atomic<int> voiceLaneLimit { maxLaneCount };
} // namespace nightmoor::dsp

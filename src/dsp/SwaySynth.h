#pragma once

#include "dsp/Envelope.h"
#include "dsp/HalfBandDecimator.h"
#include "dsp/Lanes.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <memory>
#include <type_traits>

namespace nightmoor
{
// Oscillator shapes. Any other value is legal data and sounds as silence.
enum class Waveform : std::int32_t
{
    saw = 0,
    square = 1,
    pulse = 2,
    triangle = 3,
    sine = 4
};

// One of the four extra oscillators of a patch.
struct PatchLayer
{
    Waveform waveform = Waveform::sine;
    float level = 0.0f;      // linear; 0.0001 or less switches the layer off
    float semitones = 0.0f;  // above the voice pitch; fractions give inharmonic partials
    float fineCents = 0.0f;
    float pulseWidth = 0.5f; // used clamped to 0.08..0.92
    float decayMs = 0.0f;    // exponential fade time constant; 0 or less = no fade
    float crush = 0.0f;      // quantise-and-saturate amount 0..1
    bool ringByOsc1 = false; // multiply by (0.58 + 0.42 x oscillator 1)
};

// The complete hidden sound of a factory preset. Plain data: a byte copy is a full copy.
struct SynthPatch
{
    Waveform osc1Waveform = Waveform::saw;
    Waveform osc2Waveform = Waveform::pulse;
    Waveform subWaveform = Waveform::square;
    float osc1Level = 0.7f;
    float osc2Level = 0.3f;
    float subLevel = 0.25f;
    float noiseLevel = 0.02f;
    float osc2DetuneCents = 0.0f;
    float pulseWidth = 0.5f;
    bool hardSync = false;
    float intervalSemitones = 0.0f; // 0 = a fifth (a tritone when FRIGHT > 0.5)
    float intervalLevel = 0.0f;
    float cutoffHz = 1200.0f;
    float resonance = 0.18f;
    float filterEnvAmount = 0.25f;
    float keyTracking = 0.25f;
    float drive = 0.12f;
    float filterCharacter = 0.35f;
    float ampAttackMs = 4.0f;
    float ampDecayMs = 180.0f;
    float ampSustain = 0.45f;
    float ampReleaseMs = 120.0f;
    float filterAttackMs = 4.0f;
    float filterDecayMs = 180.0f;
    float filterSustain = 0.45f;
    float filterReleaseMs = 120.0f;
    float vibratoDepthSemitones = 0.15f;
    float vibratoRateHz = 1.0f;
    float chorusAmount = 0.12f;
    float delayMix = 0.05f;
    float reverbMix = 0.06f;
    float tapeAmount = 0.15f;
    float compressorAmount = 0.35f;
    float stereoWidth = 0.55f;
    float delayBeats = 0.5f;
    float delayFeedback = 0.18f;
    float reverbSize = 1.2f;
    float macroSway = 0.52f;
    float macroFright = 0.18f;
    float macroNeon = 0.35f;
    float macroPunch = 0.68f;
    float macroSpace = 0.12f;
    float macroAge = 0.22f;
    float velocitySensitivity = 0.72f;
    float transientLevel = 0.25f;
    float pitchEnvSemitones = 0.0f;
    float pitchEnvDecayMs = 1.0f;
    std::array<PatchLayer, 4> layers {};
    bool oversampleHighNotes = false; // render from C5 up at twice the rate, so the saturation folds less
    bool averageLadderSaturation = false; // there, average the ladder's own saturator as well as the one ahead of it
};

static_assert (std::is_trivially_copyable_v<PatchLayer>);
static_assert (std::is_trivially_copyable_v<SynthPatch>);
static_assert (sizeof (Waveform) == 4);

namespace dsp
{
// Everything a voice and the effects chain need for one block: the current patch, the six
// macros as fractions and the transport.
struct VoiceRenderContext
{
    SynthPatch patch {};
    float sway = 0.5f;
    float fright = 0.2f;
    float neon = 0.4f;
    float punch = 0.6f;
    float space = 0.2f;
    float age = 0.2f;
    double bpm = 120.0;
    double beatPosition = 0.0;
    double freeBeatPosition = 0.0;
    bool hostPlaying = false;
    bool tempoSync = true;
};

static_assert (std::is_trivially_copyable_v<VoiceRenderContext>);

// The one sound every voice plays.
class NightmoorSound : public juce::SynthesiserSound
{
public:
    bool appliesToNote (int) override { return true; }
    bool appliesToChannel (int) override { return true; }
};

// One mono voice: three oscillators, the interval triangle, four layers, noise and a
// note-on burst through a saturating ladder filter, two envelopes and the rhythm gate.
class SwayVoice : public juce::SynthesiserVoice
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
    static constexpr double gateRampSeconds = 0.002;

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
    int getOversampling() const noexcept { return static_cast<int> (std::lround (sampleRate / hostSampleRate)); }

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
    float previousOsc1Phase = 0.0f;
    std::array<float, 4> saturatorHistory {}; // last input and its log cosh, for each saturator
    bool released = false;
    bool hasFixedSeed = false;
    juce::int64 fixedSeed = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SwayVoice)
};

// The most voices rendered side by side: 16, 8 or 4, and never more than the processor's
// registers hold. Read once per render; lowered by checks that compare the loops built for
// each instruction set.
inline std::atomic<int> voiceLaneLimit { maxLaneCount };

// The synthesiser that plays SwayVoices: it renders its playing voices in groups of
// up to maxLaneCount instead of one after the other. Other voice types render the usual way.
//
// A stolen note does not stop dead: a few extra voices, outside the synthesiser's own list,
// play out the stolen notes' last milliseconds while the stealing notes start on time.
class SwaySynthesiser : public juce::Synthesiser
{
public:
    static constexpr int numStealTails = 4;

    // For patches that ask for it (bright, driven sounds whose saturation folds audibly),
    // notes from C5 up render at twice the host's rate: what folds back below 20 kHz then
    // stays 50 dB under the sound at C6 and 40 dB at C7. Lower notes, and the other patches,
    // fold little, and there it would only cost.
    static constexpr int doubleRateFromNote = 72;

    SwaySynthesiser();
    ~SwaySynthesiser() override;

    // Hands the block's context to every voice, the fading ones included, and brings their
    // envelopes up to date.
    void setRenderContext (const VoiceRenderContext& context);

    // While nothing is heard (bypass), the keys and pedals let go of and the wheel still reach
    // the voices, so that no note hangs and no pitch is stale once sound returns; new notes
    // and everything else are dropped.
    void handleReleasesOnly (const juce::MidiBuffer& midi);

    void setCurrentPlaybackSampleRate (double newRate) override;
    void allNotesOff (int midiChannel, bool allowTailOff) override;

    // How many stolen notes are still fading out.
    int getNumFadingTails() const noexcept;

protected:
    void renderVoices (juce::AudioBuffer<float>& outputAudio, int startSample, int numSamples) override;
    using juce::Synthesiser::renderVoices;

    juce::SynthesiserVoice* findFreeVoice (juce::SynthesiserSound*, int midiChannel, int midiNoteNumber, bool stealIfNoneAvailable) const override;

    // The framework's choice of the voice to steal, the same voice by the same rules, without
    // the list it rebuilds on the heap for every stolen note.
    juce::SynthesiserVoice* findVoiceToSteal (juce::SynthesiserSound*, int midiChannel, int midiNoteNumber) const override;

private:
    struct Rows;
    void renderOversampled (const Rows& doubled, juce::AudioBuffer<float>& outputAudio, int startSample, int numSamples);

    // Voices at higher rates render in chunks of this many samples at the host's rate.
    static constexpr int oversampledChunk = 128;

    std::array<std::unique_ptr<SwayVoice>, numStealTails> stealTails;
    mutable int nextStealTail = 0;
    HalfBandDecimator<NarrowHalfBand, 2 * oversampledChunk> fromDouble;
    std::array<float, 2 * oversampledChunk> doubleScratch {};
    std::array<float, oversampledChunk> hostRateScratch {};
};
} // namespace dsp
} // namespace nightmoor

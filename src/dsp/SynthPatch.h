#pragma once

#include <array>
#include <cstdint>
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

// When a note glides from the pitch of the note before it.
enum class GlideMode : std::int32_t
{
    always = 0, // unless every key has been up for a rest (SwaySynthesiser::glideRestSeconds)
    legato = 1  // only while another key is still held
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
    int raisedRateFromNote = 128; // notes from this one up render at twice the rate, so the saturation folds less (128: none)
    int fourTimesRateFromNote = 128; // and from this one up at four times the rate (128: none)
    bool averageLadderSaturation = false; // there, average the ladder's own saturator as well as the one ahead of it
    float glideMs = 0.0f;                     // time a note takes to glide to its pitch, whatever the interval; 0 = no glide
    GlideMode glideMode = GlideMode::always;
    bool mono = false; // one note at a time: the newest key takes the sounding voice over, legato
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

// The rate at which the patch's noise levels and the tape's hiss and grain sound as written.
// White noise drawn at another rate is scaled so that its level below 20 kHz stays the same.
inline constexpr float noiseReferenceRate = 48000.0f;
} // namespace dsp
} // namespace nightmoor

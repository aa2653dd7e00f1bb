#include "presets/FactoryPresets.h"

namespace nightmoor
{
namespace
{
constexpr auto saw = Waveform::saw;
constexpr auto square = Waveform::square;
constexpr auto pulse = Waveform::pulse;
constexpr auto triangle = Waveform::triangle;
constexpr auto sine = Waveform::sine;

// A patch written as a few named groups, so each preset reads as a short sheet instead of
// 48 positional numbers. The groups are copied field by field; nothing is derived.
struct Sources
{
    Waveform osc1, osc2, sub;
    float osc1Level, osc2Level, subLevel, noiseLevel;
    float osc2DetuneCents, pulseWidth;
    float intervalSemitones, intervalLevel;
};

struct Filter
{
    float cutoffHz, resonance, envAmount, keyTracking, drive, character;
};

struct Envelope
{
    float attackMs, decayMs, sustain, releaseMs;
};

// The compressor has no make-up gain, so its amount is also where a designed preset's level
// is set: they are trimmed with it to about -12 LUFS integrated on their category's demo
// phrase (docs/preset-audit.md). Note onsets pass before it acts, so a higher amount here
// keeps the attacks and lowers the body, instead of leaning on the limiter.
struct Effects
{
    float chorus, delayMix, reverbMix, tape, compressor, stereoWidth, delayBeats, delayFeedback, reverbSize;
};

struct Macros
{
    float sway, fright, neon, punch, space, age;
};

// What most presets leave alone: the gentle vibrato, the standard note-on burst and no
// pitch envelope.
struct Motion
{
    float vibratoDepthSemitones = 0.15f;
    float vibratoRateHz = 1.0f;
    float transientLevel = 0.25f;
    float pitchEnvSemitones = 0.0f;
    float pitchEnvDecayMs = 1.0f;
};

using Layers = std::array<PatchLayer, 4>;

SynthPatch makePatch (const Sources& s, const Filter& f, const Envelope& amp, const Envelope& fenv, const Effects& fx,
                      const Macros& m, const Motion& motion = {}, const Layers& layers = {})
{
    SynthPatch p;
    p.osc1Waveform = s.osc1;
    p.osc2Waveform = s.osc2;
    p.subWaveform = s.sub;
    p.osc1Level = s.osc1Level;
    p.osc2Level = s.osc2Level;
    p.subLevel = s.subLevel;
    p.noiseLevel = s.noiseLevel;
    p.osc2DetuneCents = s.osc2DetuneCents;
    p.pulseWidth = s.pulseWidth;
    p.hardSync = false;
    p.intervalSemitones = s.intervalSemitones;
    p.intervalLevel = s.intervalLevel;

    p.cutoffHz = f.cutoffHz;
    p.resonance = f.resonance;
    p.filterEnvAmount = f.envAmount;
    p.keyTracking = f.keyTracking;
    p.drive = f.drive;
    p.filterCharacter = f.character;

    p.ampAttackMs = amp.attackMs;
    p.ampDecayMs = amp.decayMs;
    p.ampSustain = amp.sustain;
    p.ampReleaseMs = amp.releaseMs;
    p.filterAttackMs = fenv.attackMs;
    p.filterDecayMs = fenv.decayMs;
    p.filterSustain = fenv.sustain;
    p.filterReleaseMs = fenv.releaseMs;

    p.vibratoDepthSemitones = motion.vibratoDepthSemitones;
    p.vibratoRateHz = motion.vibratoRateHz;

    p.chorusAmount = fx.chorus;
    p.delayMix = fx.delayMix;
    p.reverbMix = fx.reverbMix;
    p.tapeAmount = fx.tape;
    p.compressorAmount = fx.compressor;
    p.stereoWidth = fx.stereoWidth;
    p.delayBeats = fx.delayBeats;
    p.delayFeedback = fx.delayFeedback;
    p.reverbSize = fx.reverbSize;

    p.macroSway = m.sway;
    p.macroFright = m.fright;
    p.macroNeon = m.neon;
    p.macroPunch = m.punch;
    p.macroSpace = m.space;
    p.macroAge = m.age;

    p.velocitySensitivity = 0.72f;
    p.transientLevel = motion.transientLevel;
    p.pitchEnvSemitones = motion.pitchEnvSemitones;
    p.pitchEnvDecayMs = motion.pitchEnvDecayMs;
    p.layers = layers;
    return p;
}

// The patches from index 10 on have no layers and share the neutral ladder colour.
constexpr float plainCharacter = 0.35f;

SynthPatch rdFunkBrassPatch()
{
    return makePatch ({ saw, pulse, square, 0.58f, 0.58f, 0.05f, 0.01f, 1200.0f, 0.5f, 12.0f, 0.22f },
                      { 95.0f, 0.46f, 1.0f, 0.26f, 0.4f, 0.84f },
                      { 0.2f, 190.0f, 0.0f, 48.0f },
                      { 0.2f, 190.0f, 0.0f, 45.0f },
                      { 0.16f, 0.06f, 0.12f, 0.08f, 0.42f, 0.62f, 0.5f, 0.18f, 1.2f },
                      { 0.2f, 0.34f, 0.66f, 0.84f, 0.16f, 0.1f },
                      { 0.15f, 1.0f, 0.42f },
                      { { { saw, 0.18f, 12.0f, 3.0f, 0.5f, 0.0f, 0.0f, false },
                          { pulse, 0.14f, 12.0f, -5.0f, 0.42f, 0.0f, 0.0f, false } } });
}

std::vector<FactoryPreset> buildBank()
{
    return {
        { "Midnight Growl Bass", "Bass", "Layered saw/pulse low-end growl with ladder-style snap and octave weight.",
          { "bass", "analog-layered", "ladder-style", "snappy" },
          makePatch ({ saw, pulse, square, 0.72f, 0.52f, 0.34f, 0.004f, 6.5f, 0.5f, 0.0f, 0.0f },
                     { 150.0f, 0.54f, 0.92f, 0.12f, 0.34f, 0.92f },
                     { 0.2f, 95.0f, 0.38f, 45.0f },
                     { 0.2f, 92.0f, 0.26f, 45.0f },
                     { 0.025f, 0.012f, 0.012f, 0.06f, 0.48f, 0.3f, 0.5f, 0.18f, 1.2f },
                     { 0.44f, 0.2f, 0.12f, 0.82f, 0.04f, 0.12f },
                     { 0.15f, 1.0f, 0.56f },
                     { { { pulse, 0.14f, 0.0f, -9.0f, 0.38f, 0.0f, 0.0f, false },
                         { triangle, 0.18f, -12.0f, 0.0f, 0.5f, 0.0f, 0.0f, false } } }) },

        // A soft triangle with faint third and fifth harmonics for the vowel; the breath is
        // a little noise, the slow attack lets the fast vibrato bloom.
        { "Ghost Whistle Glide", "Lead", "High triangle whistle lead with vocal-like overtones, vibrato, and slow attack.",
          { "lead", "whistle", "triangle", "glide" },
          makePatch ({ triangle, sine, sine, 0.62f, 0.16f, 0.05f, 0.018f, 1200.0f, 0.5f, 0.0f, 0.0f },
                     { 2400.0f, 0.22f, 0.16f, 0.5f, 0.06f, 0.42f },
                     { 170.0f, 500.0f, 0.84f, 420.0f },
                     { 220.0f, 700.0f, 0.7f, 400.0f },
                     { 0.1f, 0.16f, 0.3f, 0.12f, 0.85f, 0.62f, 0.75f, 0.3f, 2.4f },
                     { 0.08f, 0.42f, 0.16f, 0.06f, 0.4f, 0.26f },
                     { 0.065f, 6.0f },
                     { { { sine, 0.07f, 19.02f, 0.0f, 0.5f, 0.0f, 0.0f, false },
                         { sine, 0.035f, 27.86f, 4.0f, 0.5f, 0.0f, 0.0f, true },
                         { triangle, 0.05f, 12.0f, -5.0f, 0.5f, 900.0f, 0.0f, false } } }) },

        // Four near-unison saws around two oscillators, one an octave down for the dark body;
        // the brass comes from the slow filter swell.
        { "Wide Verse Brass Pad", "Pad", "Warm wide analog brass pad with several detuned saw layers and darker body.",
          { "pad", "analog-layered", "warm", "brass" },
          makePatch ({ saw, saw, triangle, 0.4f, 0.34f, 0.16f, 0.006f, 9.0f, 0.5f, 0.0f, 0.0f },
                     { 620.0f, 0.2f, 0.42f, 0.28f, 0.16f, 0.62f },
                     { 320.0f, 900.0f, 0.8f, 1400.0f },
                     { 560.0f, 1500.0f, 0.5f, 1200.0f },
                     { 0.3f, 0.08f, 0.32f, 0.14f, 0.9f, 0.92f, 1.0f, 0.22f, 2.8f },
                     { 0.16f, 0.2f, 0.44f, 0.16f, 0.36f, 0.18f },
                     { 0.03f, 0.48f },
                     { { { saw, 0.18f, 0.0f, -13.0f, 0.5f, 0.0f, 0.0f, false },
                         { saw, 0.16f, 0.0f, 15.0f, 0.5f, 0.0f, 0.0f, false },
                         { saw, 0.14f, -12.0f, 5.0f, 0.5f, 0.0f, 0.0f, false },
                         { pulse, 0.08f, 0.0f, -4.0f, 0.4f, 0.0f, 0.0f, false } } }) },

        { "Falling Star Sweep", "FX", "High saw sweep with layered rumble and a long falling pitch envelope.",
          { "fx", "sweep", "pitch-envelope", "cinematic" },
          makePatch ({ saw, triangle, sine, 0.6f, 0.18f, 0.28f, 0.09f, -12.0f, 0.5f, 0.0f, 0.0f },
                     { 1900.0f, 0.26f, 0.08f, 0.05f, 0.24f, 0.78f },
                     { 0.2f, 2550.0f, 0.0f, 950.0f },
                     { 0.2f, 2300.0f, 0.0f, 820.0f },
                     { 0.07f, 0.24f, 0.62f, 0.3f, 0.12f, 0.86f, 1.0f, 0.36f, 3.4f },
                     { 0.18f, 0.72f, 0.16f, 0.2f, 0.74f, 0.46f },
                     { 0.15f, 1.0f, 0.25f, 50.0f, 2600.0f },
                     { { { sine, 0.16f, -24.0f, 0.0f, 0.5f, 2800.0f, 0.0f, false },
                         { triangle, 0.08f, 7.0f, -6.0f, 0.5f, 1300.0f, 0.1f, false } } }) },

        { "Funk Brass Stack", "Stab", "Bright aggressive saw/pulse brass stab with layered octave-up bite.",
          { "stab", "brass", "analog-layered", "octave" },
          rdFunkBrassPatch() },

        // Saw bass with the triangle sub doubled by a layer an octave down; a slightly
        // narrower pulse layer keeps the mids warm without smearing the low end.
        { "Night Drive Bass", "Bass", "Deep focused saw bass with reinforced triangle sub weight and warm pulse.",
          { "bass", "analog-layered", "sub", "focused" },
          makePatch ({ saw, pulse, triangle, 0.6f, 0.28f, 0.32f, 0.004f, -5.0f, 0.46f, 0.0f, 0.0f },
                     { 260.0f, 0.36f, 0.72f, 0.16f, 0.26f, 0.8f },
                     { 0.5f, 240.0f, 0.55f, 70.0f },
                     { 0.5f, 170.0f, 0.3f, 70.0f },
                     { 0.03f, 0.01f, 0.015f, 0.08f, 0.34f, 0.28f, 0.5f, 0.15f, 1.0f },
                     { 0.56f, 0.1f, 0.2f, 0.64f, 0.035f, 0.14f },
                     {},
                     { { { triangle, 0.22f, -12.0f, 0.0f, 0.5f, 0.0f, 0.0f, false },
                         { pulse, 0.1f, 0.0f, 6.0f, 0.62f, 0.0f, 0.0f, false } } }) },

        // A nasal pulse through a resonant mid filter gives the vowel; breath is noise, the
        // formant partials ring off oscillator 1 and are crushed for the 8-bit grit.
        { "Breathy Vox Stab", "Bell", "Synthetic breathy ah/oh texture with layered formant tones and 8-bit coloration.",
          { "vox", "sampler-style", "breathy", "eerie" },
          makePatch ({ saw, pulse, sine, 0.42f, 0.2f, 0.1f, 0.12f, 7.0f, 0.5f, 0.0f, 0.0f },
                     { 1000.0f, 0.44f, 0.3f, 0.12f, 0.1f, 0.5f },
                     { 24.0f, 700.0f, 0.3f, 380.0f },
                     { 40.0f, 520.0f, 0.4f, 350.0f },
                     { 0.18f, 0.14f, 0.36f, 0.3f, 0.9f, 0.72f, 0.75f, 0.28f, 2.4f },
                     { 0.14f, 0.5f, 0.22f, 0.1f, 0.4f, 0.7f },
                     {},
                     { { { sine, 0.12f, 19.0f, 0.0f, 0.5f, 0.0f, 0.0f, false },
                         { sine, 0.1f, 24.0f, 6.0f, 0.5f, 0.0f, 0.0f, true },
                         { triangle, 0.06f, 31.0f, -4.0f, 0.5f, 600.0f, 0.5f, false },
                         { pulse, 0.07f, 12.0f, 0.0f, 0.5f, 0.0f, 0.72f, false } } }) },

        { "Phased Metal Bell", "Bell", "Large non-harmonic metallic bell with decaying additive-style partials.",
          { "bell", "metallic", "digital-style", "gong" },
          makePatch ({ sine, triangle, sine, 0.46f, 0.38f, 0.12f, 0.01f, 1687.0f, 0.5f, 19.0f, 0.2f },
                     { 5400.0f, 0.07f, 0.05f, 0.12f, 0.1f, 0.35f },
                     { 0.2f, 3600.0f, 0.0f, 4100.0f },
                     { 0.2f, 2800.0f, 0.0f, 3200.0f },
                     { 0.22f, 0.26f, 0.46f, 0.24f, 0.06f, 0.9f, 1.0f, 0.32f, 3.4f },
                     { 0.08f, 0.32f, 0.62f, 0.24f, 0.68f, 0.3f },
                     {},
                     { { { sine, 0.24f, 7.14f, -11.0f, 0.5f, 1900.0f, 0.38f, false },
                         { triangle, 0.2f, 19.18f, 13.0f, 0.5f, 2400.0f, 0.46f, true },
                         { sine, 0.14f, 28.7f, -17.0f, 0.5f, 1450.0f, 0.58f, false },
                         { sine, 0.1f, 31.2f, 21.0f, 0.5f, 1200.0f, 0.68f, true } } }) },

        // Square plus a triangle an octave up; short sine partials two octaves up make the
        // drip, a slow octave shimmer hangs on after it.
        { "Luminous Water Arp", "Lead", "Dreamy square/triangle water-drop arpeggio tone with bright octave shimmer.",
          { "lead", "arp", "analog-bright", "water-drop" },
          makePatch ({ square, triangle, sine, 0.42f, 0.3f, 0.08f, 0.004f, 1200.0f, 0.5f, 0.0f, 0.0f },
                     { 1700.0f, 0.34f, 0.62f, 0.5f, 0.08f, 0.4f },
                     { 1.0f, 380.0f, 0.18f, 320.0f },
                     { 0.5f, 160.0f, 0.1f, 200.0f },
                     { 0.22f, 0.26f, 0.28f, 0.08f, 0.72f, 0.8f, 0.75f, 0.36f, 2.2f },
                     { 0.88f, 0.06f, 0.76f, 0.2f, 0.3f, 0.1f },
                     {},
                     { { { sine, 0.16f, 24.0f, 0.0f, 0.5f, 240.0f, 0.0f, false },
                         { triangle, 0.08f, 19.0f, 3.0f, 0.5f, 170.0f, 0.0f, false },
                         { sine, 0.1f, 12.0f, 7.0f, 0.5f, 700.0f, 0.0f, false } } }) },

        // Several pulses of different widths detuned apart; a resonant filter snapping shut
        // gives the rubbery "bwow".
        { "Rubber Chorus Lead", "Lead", "Rubbery multi-pulse chorus lead with resonant envelope bite and playful movement.",
          { "lead", "pulse", "rubbery", "chorus" },
          makePatch ({ pulse, pulse, square, 0.48f, 0.38f, 0.1f, 0.004f, 11.0f, 0.42f, 0.0f, 0.0f },
                     { 650.0f, 0.6f, 0.86f, 0.35f, 0.22f, 0.7f },
                     { 2.0f, 320.0f, 0.66f, 160.0f },
                     { 1.0f, 240.0f, 0.22f, 160.0f },
                     { 0.36f, 0.1f, 0.14f, 0.1f, 0.79f, 0.7f, 0.5f, 0.24f, 1.6f },
                     { 0.34f, 0.18f, 0.6f, 0.38f, 0.22f, 0.14f },
                     {},
                     { { { pulse, 0.16f, 0.0f, -14.0f, 0.8f, 0.0f, 0.0f, false },
                         { pulse, 0.12f, -12.0f, 6.0f, 0.68f, 0.0f, 0.0f, false } } }) },

        // From here on: no layers and the neutral ladder colour; the sound comes from the
        // three oscillators, the interval triangle, noise, filter and envelopes.

        { "Midnight Bassline", "Bass", "Tight dry horror-funk bass with analog pulse and short decay.",
          { "bass", "funk", "dry", "punchy" },
          makePatch ({ pulse, saw, square, 0.66f, 0.36f, 0.3f, 0.004f, -7.0f, 0.44f, 0.0f, 0.0f },
                     { 340.0f, 0.44f, 0.8f, 0.15f, 0.3f, plainCharacter },
                     { 0.3f, 160.0f, 0.38f, 40.0f },
                     { 0.3f, 120.0f, 0.2f, 40.0f },
                     { 0.02f, 0.01f, 0.01f, 0.06f, 0.3f, 0.25f, 0.5f, 0.12f, 1.0f },
                     { 0.52f, 0.18f, 0.35f, 0.68f, 0.12f, 0.22f }) },

        { "Zombie Funk Bass", "Bass", "Darker rubbery bass with syncopated movement and unstable low-end attitude.",
          { "bass", "dark", "rubbery", "syncopated" },
          makePatch ({ saw, pulse, sine, 0.7f, 0.5f, 0.42f, 0.006f, -14.0f, 0.47f, 0.0f, 0.0f },
                     { 420.0f, 0.58f, 0.86f, 0.1f, 0.55f, plainCharacter },
                     { 0.5f, 190.0f, 0.38f, 50.0f },
                     { 0.5f, 120.0f, 0.12f, 50.0f },
                     { 0.04f, 0.02f, 0.02f, 0.12f, 0.02f, 0.3f, 0.75f, 0.12f, 1.0f },
                     { 0.64f, 0.28f, 0.24f, 0.72f, 0.1f, 0.3f }) },

        { "Private Detective Bass", "Bass", "Dry pulse bass for walking-night lines with a restrained mystery feel.",
          { "bass", "pulse", "dry", "mysterious" },
          makePatch ({ pulse, sine, triangle, 0.6f, 0.2f, 0.32f, 0.003f, 3.0f, 0.44f, 0.0f, 0.0f },
                     { 260.0f, 0.3f, 0.45f, 0.2f, 0.16f, plainCharacter },
                     { 1.5f, 420.0f, 0.35f, 90.0f },
                     { 1.0f, 260.0f, 0.2f, 90.0f },
                     { 0.02f, 0.015f, 0.03f, 0.1f, 0.38f, 0.22f, 0.5f, 0.12f, 1.0f },
                     { 0.48f, 0.14f, 0.28f, 0.58f, 0.06f, 0.18f }) },

        { "Velvet Dance Bass", "Bass", "Smooth disco-funk bass with rounded filter and soft chorus.",
          { "bass", "dance", "smooth", "chorus" },
          makePatch ({ saw, square, sine, 0.5f, 0.26f, 0.36f, 0.003f, 5.0f, 0.5f, 0.0f, 0.0f },
                     { 320.0f, 0.16f, 0.5f, 0.25f, 0.14f, plainCharacter },
                     { 2.0f, 300.0f, 0.55f, 110.0f },
                     { 2.0f, 260.0f, 0.35f, 110.0f },
                     { 0.22f, 0.02f, 0.04f, 0.07f, 0.4f, 0.45f, 0.5f, 0.14f, 1.2f },
                     { 0.56f, 0.12f, 0.46f, 0.54f, 0.1f, 0.18f }) },

        // Two saws a little apart with a fifth on top: a power chord from one key.
        { "Street Fight Intro", "Stab", "Aggressive rock-pop synth stab with sharp attack and neon bite.",
          { "stab", "rock", "bright", "attack" },
          makePatch ({ saw, saw, square, 0.6f, 0.5f, 0.14f, 0.006f, 14.0f, 0.5f, 7.0f, 0.16f },
                     { 900.0f, 0.3f, 0.9f, 0.3f, 0.4f, plainCharacter },
                     { 0.2f, 320.0f, 0.0f, 120.0f },
                     { 0.2f, 200.0f, 0.18f, 110.0f },
                     { 0.14f, 0.08f, 0.12f, 0.08f, 0.44f, 0.68f, 0.5f, 0.2f, 1.6f },
                     { 0.2f, 0.36f, 0.58f, 0.74f, 0.22f, 0.16f }) },

        // Root, fifth (oscillator 2) and minor third (interval triangle) in one key.
        { "Moonlit Stab", "Stab", "Short minor-color chord stab with tempo-aware gated ambience.",
          { "stab", "minor", "gated", "dramatic" },
          makePatch ({ saw, saw, sine, 0.52f, 0.3f, 0.12f, 0.004f, 702.0f, 0.5f, 3.0f, 0.16f },
                     { 1100.0f, 0.26f, 0.7f, 0.3f, 0.2f, plainCharacter },
                     { 0.5f, 220.0f, 0.0f, 180.0f },
                     { 0.5f, 180.0f, 0.1f, 150.0f },
                     { 0.14f, 0.18f, 0.34f, 0.1f, 0.51f, 0.72f, 0.75f, 0.26f, 2.2f },
                     { 0.28f, 0.38f, 0.42f, 0.62f, 0.36f, 0.2f }) },

        // String-machine 8' and 4': a saw with a slightly sharp saw an octave up, heavy
        // ensemble chorus.
        { "Alleyway Strings", "Stab", "Analog string-machine stab with ensemble width and short release.",
          { "stab", "strings", "ensemble", "analog" },
          makePatch ({ saw, saw, triangle, 0.5f, 0.3f, 0.05f, 0.004f, 1207.0f, 0.5f, 0.0f, 0.0f },
                     { 2200.0f, 0.1f, 0.15f, 0.4f, 0.08f, plainCharacter },
                     { 30.0f, 600.0f, 0.0f, 160.0f },
                     { 20.0f, 400.0f, 0.6f, 160.0f },
                     { 0.5f, 0.04f, 0.16f, 0.12f, 0.7f, 0.95f, 0.5f, 0.16f, 1.8f },
                     { 0.22f, 0.16f, 0.62f, 0.38f, 0.24f, 0.28f }) },

        // Brass swell with an octave below and a tritone on top.
        { "Crypt Brass Hit", "Stab", "Synth-brass horror hit for hooks and dramatic transitions.",
          { "stab", "brass", "hit", "horror" },
          makePatch ({ saw, saw, square, 0.6f, 0.36f, 0.2f, 0.006f, -1200.0f, 0.5f, 6.0f, 0.12f },
                     { 380.0f, 0.34f, 0.95f, 0.26f, 0.36f, plainCharacter },
                     { 1.0f, 420.0f, 0.12f, 260.0f },
                     { 8.0f, 300.0f, 0.1f, 220.0f },
                     { 0.1f, 0.1f, 0.26f, 0.1f, 0.42f, 0.7f, 1.0f, 0.24f, 2.6f },
                     { 0.18f, 0.44f, 0.48f, 0.66f, 0.24f, 0.24f }) },

        // A driven saw with a square an octave up and a resonant peak where a guitar's
        // pickup would sit; a dotted-eighth delay for solos.
        { "Neon Rock Edge", "Lead", "Guitar-like synth lead, bright and cutting with solo delay.",
          { "lead", "rock", "sync", "bright" },
          makePatch ({ saw, square, sine, 0.55f, 0.3f, 0.0f, 0.004f, 1205.0f, 0.5f, 0.0f, 0.0f },
                     { 1400.0f, 0.5f, 0.6f, 0.45f, 0.6f, plainCharacter },
                     { 1.0f, 600.0f, 0.25f, 240.0f },
                     { 1.0f, 300.0f, 0.45f, 200.0f },
                     { 0.1f, 0.3f, 0.14f, 0.06f, 0.62f, 0.6f, 0.75f, 0.34f, 1.8f },
                     { 0.18f, 0.26f, 0.68f, 0.72f, 0.34f, 0.14f }) },

        // Triangle with a beating, slightly sharp octave sine and a faint tritone: not quite
        // in tune on purpose. The echo feeds back high enough to smear.
        { "Haunted Lead", "Lead", "Eerie monophonic-style lead with soft glide and unstable delay.",
          { "lead", "eerie", "glide", "delay" },
          makePatch ({ triangle, sine, sine, 0.55f, 0.24f, 0.12f, 0.02f, 1218.0f, 0.5f, 6.0f, 0.08f },
                     { 1500.0f, 0.3f, 0.2f, 0.4f, 0.12f, plainCharacter },
                     { 60.0f, 500.0f, 0.8f, 380.0f },
                     { 80.0f, 600.0f, 0.6f, 380.0f },
                     { 0.16f, 0.3f, 0.28f, 0.24f, 0.75f, 0.7f, 0.75f, 0.44f, 2.4f },
                     { 0.22f, 0.42f, 0.4f, 0.36f, 0.42f, 0.3f }) },

        { "Night Chase", "Lead", "Fast arpeggiated chase lead driven by host-tempo gate movement.",
          { "lead", "chase", "pulse", "tempo" },
          makePatch ({ triangle, triangle, square, 0.55f, 0.55f, 0.14f, 0.003f, 700.0f, 0.5f, 15.0f, 0.24f },
                     { 850.0f, 0.4f, 0.5f, 0.5f, 0.12f, plainCharacter },
                     { 0.5f, 160.0f, 0.3f, 80.0f },
                     { 4.0f, 220.0f, 0.25f, 120.0f },
                     { 0.1f, 0.06f, 0.06f, 0.08f, 0.0f, 0.6f, 0.5f, 0.12f, 1.2f },
                     { 0.78f, 0.28f, 0.56f, 0.58f, 0.22f, 0.2f }) },

        { "Neon Smile Pluck", "Lead", "Glossy upbeat pluck with square shine and bright chorus.",
          { "lead", "pluck", "bright", "pop" },
          makePatch ({ square, saw, sine, 0.5f, 0.26f, 0.12f, 0.003f, 1204.0f, 0.5f, 0.0f, 0.0f },
                     { 700.0f, 0.3f, 0.95f, 0.45f, 0.1f, plainCharacter },
                     { 0.3f, 260.0f, 0.0f, 200.0f },
                     { 0.2f, 150.0f, 0.0f, 140.0f },
                     { 0.3f, 0.14f, 0.16f, 0.05f, 0.57f, 0.75f, 0.75f, 0.24f, 1.6f },
                     { 0.36f, 0.1f, 0.74f, 0.44f, 0.2f, 0.12f }) },

        { "Night Creature Pad", "Pad", "Warm layered analog horror pad with slow movement and cinematic width.",
          { "pad", "analog", "cinematic", "warm" },
          makePatch ({ saw, saw, triangle, 0.34f, 0.3f, 0.16f, 0.006f, -9.0f, 0.5f, 0.0f, 0.06f },
                     { 600.0f, 0.24f, 0.4f, 0.25f, 0.06f, plainCharacter },
                     { 650.0f, 1600.0f, 0.78f, 2200.0f },
                     { 1400.0f, 2600.0f, 0.5f, 2000.0f },
                     { 0.3f, 0.12f, 0.4f, 0.14f, 0.84f, 0.95f, 1.0f, 0.3f, 3.0f },
                     { 0.22f, 0.36f, 0.48f, 0.24f, 0.46f, 0.28f }) },

        { "City Lights Pad", "Pad", "Soft late-night urban pad with dreamy chorus and long release.",
          { "pad", "dreamy", "soft", "wide" },
          makePatch ({ triangle, saw, sine, 0.5f, 0.3f, 0.14f, 0.004f, 7.0f, 0.5f, 0.0f, 0.0f },
                     { 1100.0f, 0.12f, 0.2f, 0.3f, 0.06f, plainCharacter },
                     { 480.0f, 1200.0f, 0.82f, 2800.0f },
                     { 700.0f, 1800.0f, 0.65f, 2400.0f },
                     { 0.48f, 0.14f, 0.38f, 0.1f, 0.9f, 1.0f, 1.0f, 0.3f, 3.0f },
                     { 0.18f, 0.18f, 0.54f, 0.18f, 0.42f, 0.22f }) },

        // Low, resonant and slow; with FRIGHT past half the interval triangle is a tritone.
        { "Crypt Pad", "Pad", "Dark cinematic pad with low movement and resonant horror haze.",
          { "pad", "dark", "cinematic", "haze" },
          makePatch ({ saw, pulse, sine, 0.48f, 0.3f, 0.22f, 0.05f, -1200.0f, 0.5f, 0.0f, 0.06f },
                     { 260.0f, 0.66f, 0.45f, 0.2f, 0.2f, plainCharacter },
                     { 900.0f, 2000.0f, 0.75f, 2400.0f },
                     { 1600.0f, 3000.0f, 0.35f, 2600.0f },
                     { 0.16f, 0.12f, 0.46f, 0.2f, 0.84f, 0.85f, 1.5f, 0.06f, 2.6f },
                     { 0.2f, 0.58f, 0.32f, 0.18f, 0.58f, 0.34f }) },

        // Mostly noise through a key-tracked resonant filter, with a faint sine and fifth
        // underneath so it still has a pitch.
        { "Fog Machine", "Pad", "Airy smoky atmosphere made from filtered noise and soft oscillator color.",
          { "pad", "atmosphere", "noise", "smoky" },
          makePatch ({ sine, triangle, sine, 0.18f, 0.1f, 0.08f, 0.6f, 702.0f, 0.5f, 0.0f, 0.0f },
                     { 900.0f, 0.5f, 0.3f, 0.5f, 0.05f, plainCharacter },
                     { 1200.0f, 2400.0f, 0.85f, 3200.0f },
                     { 2000.0f, 3000.0f, 0.5f, 3000.0f },
                     { 0.3f, 0.16f, 0.5f, 0.3f, 0.92f, 1.0f, 1.5f, 0.12f, 2.6f },
                     { 0.26f, 0.48f, 0.38f, 0.12f, 0.66f, 0.4f }) },

        // Sine with an FM-like partial at a non-integer ratio (about 2.74) and a high
        // inharmonic triangle; everything decays, nothing sustains.
        { "Nightmoor Bell", "Bell", "Glassy spooky bell with dusty delay and a cinematic tail.",
          { "bell", "glassy", "spooky", "tail" },
          makePatch ({ sine, sine, sine, 0.24f, 0.14f, 0.04f, 0.004f, 1745.0f, 0.5f, 27.3f, 0.06f },
                     { 2400.0f, 0.08f, 0.4f, 0.3f, 0.06f, plainCharacter },
                     { 0.3f, 1300.0f, 0.0f, 3000.0f },
                     { 0.2f, 900.0f, 0.1f, 2400.0f },
                     { 0.14f, 0.3f, 0.32f, 0.3f, 1.0f, 0.85f, 1.0f, 0.3f, 3.2f },
                     { 0.16f, 0.34f, 0.52f, 0.18f, 0.52f, 0.36f }) },

        // Electric piano: a sine body, a tine two octaves up that the filter envelope lets
        // through only at the strike. The note dies away while the key is held, as a struck
        // tine does; played softly into the compressor so the decay is not flattened.
        { "Studio Smile Keys", "Bell", "Warm light electric-key style patch for gentle 80s chords.",
          { "keys", "warm", "electric", "gentle" },
          makePatch ({ sine, triangle, sine, 0.12f, 0.028f, 0.016f, 0.0004f, 2400.0f, 0.5f, 19.0f, 0.0f },
                     { 900.0f, 0.1f, 0.7f, 0.4f, 0.08f, plainCharacter },
                     { 1.0f, 2600.0f, 0.0f, 420.0f },
                     { 0.5f, 420.0f, 0.2f, 380.0f },
                     { 0.34f, 0.06f, 0.2f, 0.1f, 0.7f, 0.7f, 0.75f, 0.2f, 1.8f },
                     { 0.22f, 0.08f, 0.46f, 0.24f, 0.22f, 0.16f }) },

        { "Neon Strings", "Bell", "Bright string-synth hybrid with ensemble chorus and animated shine.",
          { "strings", "bell", "bright", "ensemble" },
          makePatch ({ saw, saw, triangle, 0.46f, 0.3f, 0.04f, 0.004f, 1205.0f, 0.5f, 24.0f, 0.08f },
                     { 2600.0f, 0.14f, 0.35f, 0.4f, 0.08f, plainCharacter },
                     { 12.0f, 900.0f, 0.5f, 700.0f },
                     { 5.0f, 600.0f, 0.4f, 600.0f },
                     { 0.52f, 0.1f, 0.26f, 0.1f, 1.0f, 0.95f, 0.75f, 0.24f, 2.2f },
                     { 0.24f, 0.12f, 0.72f, 0.22f, 0.34f, 0.18f }) },

        // Sine bar with a slightly sharp second octave; AGE supplies the tape wobble.
        { "VHS Celeste", "Bell", "Detuned celeste-style tone with tape wobble and soft decay.",
          { "bell", "celeste", "vhs", "wobble" },
          makePatch ({ sine, triangle, sine, 0.45f, 0.12f, 0.0f, 0.004f, 2409.0f, 0.5f, 19.0f, 0.06f },
                     { 3200.0f, 0.08f, 0.3f, 0.3f, 0.06f, plainCharacter },
                     { 0.5f, 1400.0f, 0.0f, 900.0f },
                     { 0.3f, 600.0f, 0.1f, 600.0f },
                     { 0.18f, 0.12f, 0.3f, 0.42f, 1.0f, 0.75f, 0.75f, 0.26f, 2.4f },
                     { 0.18f, 0.22f, 0.48f, 0.14f, 0.4f, 0.58f }) },

        { "Grave Door Opens", "FX", "Original synthetic door-and-wind style build made from oscillators and noise.",
          { "fx", "noise", "build", "cinematic" },
          makePatch ({ triangle, sine, sine, 0.2f, 0.18f, 0.28f, 0.26f, -1200.0f, 0.5f, 0.0f, 0.0f },
                     { 620.0f, 0.46f, 0.1f, 0.06f, 0.28f, 0.35f },
                     { 80.0f, 2200.0f, 0.5f, 2600.0f },
                     { 40.0f, 2400.0f, 0.18f, 2200.0f },
                     { 0.12f, 0.22f, 0.62f, 0.46f, 0.16f, 0.82f, 1.5f, 0.36f, 3.6f },
                     { 0.32f, 0.7f, 0.2f, 0.24f, 0.72f, 0.56f }) },

        // Noise strike through a filter the envelope throws wide open, over a low sine
        // rumble an octave and more below.
        { "Thunder Alley", "FX", "Synthetic thunder rumble and filtered-noise strike without sampled material.",
          { "fx", "thunder", "rumble", "noise" },
          makePatch ({ sine, triangle, sine, 0.2f, 0.14f, 0.3f, 0.7f, -1200.0f, 0.5f, 0.0f, 0.0f },
                     { 220.0f, 0.42f, 1.0f, 0.05f, 0.4f, plainCharacter },
                     { 2.0f, 2600.0f, 0.25f, 2400.0f },
                     { 0.5f, 900.0f, 0.05f, 1800.0f },
                     { 0.08f, 0.16f, 0.5f, 0.3f, 0.3f, 0.9f, 1.5f, 0.14f, 3.0f },
                     { 0.24f, 0.64f, 0.16f, 0.48f, 0.62f, 0.48f }) },

        // Noise into a near-self-oscillating filter whose slow envelope sweeps the howl up
        // and back; the played note sets where it whistles.
        { "Howling Tape", "FX", "Wind-like resonant howl using synthesis and tape modulation only.",
          { "fx", "wind", "howl", "tape" },
          makePatch ({ sine, triangle, sine, 0.14f, 0.1f, 0.0f, 0.38f, 7.0f, 0.5f, 0.0f, 0.0f },
                     { 700.0f, 0.72f, 0.6f, 0.6f, 0.1f, plainCharacter },
                     { 900.0f, 2000.0f, 0.8f, 1500.0f },
                     { 1500.0f, 2500.0f, 0.3f, 2400.0f },
                     { 0.2f, 0.2f, 0.48f, 0.48f, 0.86f, 0.9f, 1.5f, 0.0f, 1.8f },
                     { 0.34f, 0.72f, 0.28f, 0.16f, 0.68f, 0.7f }) },

        // Saw, an octave-down square and a tritone, chopped by the SWAY gate into sixteenths;
        // an eighth echo lands on steps of the same weight. The oscillators stay low so that
        // the limiter's gentle stage does not flatten the steps it chops.
        { "Dance of Shadows", "FX", "Rhythmic spooky gate texture for tempo-locked transitions.",
          { "fx", "rhythm", "gate", "texture" },
          makePatch ({ saw, square, sine, 0.13f, 0.1f, 0.03f, 0.02f, -1200.0f, 0.5f, 0.0f, 0.1f },
                     { 800.0f, 0.5f, 0.4f, 0.3f, 0.2f, plainCharacter },
                     { 20.0f, 800.0f, 0.7f, 600.0f },
                     { 40.0f, 1200.0f, 0.4f, 500.0f },
                     { 0.08f, 0.12f, 0.0f, 0.22f, 0.0f, 0.85f, 0.5f, 0.36f, 2.6f },
                     { 0.84f, 0.52f, 0.34f, 0.36f, 0.44f, 0.42f }) },
    };
}

// Played through the whole instrument, every tonal patch folds audibly from C6 up at the
// host's rate (sound-check --aliasing): their notes from C5 up render at twice the rate, with
// the ladder's own saturator averaged as well as the one ahead of it. The brightest leads
// and stabs fold audibly from C4 already, and raise their rate from there. Two patches still
// fold audibly at C7 at twice the rate, the hard-driven bass and the brightest lead: their
// top octave renders at four times it. (Every patch's C7 at four times would double what a
// chord reaching C7 costs, for two patches' sake.) Two leads drive a resonant ladder hard
// under a bright filter attack, and the ladder rings several decibels louder at twice the
// rate than at the host's, at any key: wherever their rate rose, the key above would sound
// brighter than the key below, so all their notes render at twice the rate. The presets made
// of noise or a sweep keep the host's rate: what folds there is lost in the noise.
std::vector<FactoryPreset> withRaisedRates (std::vector<FactoryPreset> bank)
{
    static const juce::StringArray noiseAndSweeps { "Falling Star Sweep", "Fog Machine", "Grave Door Opens", "Thunder Alley", "Howling Tape" };
    static const juce::StringArray foldingFromC4 { "Ghost Whistle Glide", "Street Fight Intro", "Moonlit Stab",
                                                   "Haunted Lead", "Neon Strings", "Dance of Shadows" };
    static const juce::StringArray ringingLeads { "Neon Rock Edge", "Rubber Chorus Lead" };
    static const juce::StringArray foldingAtC7 { "Midnight Growl Bass", "Neon Rock Edge" };

    for (auto& preset : bank)
    {
        const auto tonal = ! noiseAndSweeps.contains (preset.name);
        preset.patch.raisedRateFromNote = ! tonal ? 128 : ringingLeads.contains (preset.name) ? 0 : foldingFromC4.contains (preset.name) ? 60 : 72;
        preset.patch.fourTimesRateFromNote = foldingAtC7.contains (preset.name) ? 96 : 128;
        preset.patch.averageLadderSaturation = tonal;
    }

    return bank;
}

// The two presets whose names promise a glide. The whistle slides into every note from the
// one before, as a whistler's lips do, chords included; the haunted lead is one voice, legato
// while the fingers overlap, with a shorter, softer slide under its delay.
std::vector<FactoryPreset> withGlides (std::vector<FactoryPreset> bank)
{
    for (auto& preset : bank)
    {
        auto& patch = preset.patch;

        if (preset.name == "Ghost Whistle Glide")
        {
            patch.glideMs = 120.0f;
        }
        else if (preset.name == "Haunted Lead")
        {
            patch.glideMs = 70.0f;
            patch.mono = true;
        }
    }

    return bank;
}
} // namespace

const std::vector<FactoryPreset>& getFactoryPresets()
{
    static const std::vector<FactoryPreset> presets = withGlides (withRaisedRates (buildBank()));
    return presets;
}
} // namespace nightmoor

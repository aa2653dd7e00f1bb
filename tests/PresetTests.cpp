/*
 * Checks the factory preset bank and the PresetManager against fixed tables and rules. The bank
 * tests compare each preset's name, category, description, tags and stored macros with
 * expectedPresets and expectedMacros. They also compare five fully given patches field by field
 * through FieldRow getters, then check the values presets share and the ranges every patch must
 * stay in. The manager tests build their own ParameterHost and check that loading clamps the index
 * and writes only the six macro parameters, at 100 times the stored fractions, each as one
 * begin/value/end gesture. A last test plays a chord through the whole processor for every preset
 * and checks the output is finite, audible, under the ceiling and free of a large offset.
 */
#include "presets/FactoryPresets.h"
#include "presets/PresetManager.h"
#include "processor/Parameters.h"
#include "support/Measure.h"
#include "support/ParameterHost.h"
#include "support/ProcessorHarness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <map>

using nightmoor::FactoryPreset;
using nightmoor::getFactoryPresets;
using nightmoor::getParameterPlainValue;
using nightmoor::PatchLayer;
using nightmoor::PresetManager;
using nightmoor::setParameterPlainValue;
using nightmoor::SynthPatch;
using nightmoor::test::ParameterEventRecorder;
using nightmoor::test::ParameterHost;
namespace ParamID = nightmoor::ParamID;

namespace
{
// One row per factory preset, in bank order. Row i is compared with bank[i], and every preset must
// carry exactly four tags.
struct ExpectedPreset
{
    const char* name;
    const char* category;
    const char* description;
    std::array<const char*, 4> tags;
};

// Its length is the expected bank size (34). Reordering rows breaks every index-based test in this
// file, including the manager tests that use indices 4, 5, 12 and 33.
const ExpectedPreset expectedPresets[] = {
    { "Midnight Growl Bass", "Bass",
      "Layered saw/pulse low-end growl with ladder-style snap and octave weight.",
      { "bass", "analog-layered", "ladder-style", "snappy" } },
    { "Ghost Whistle Glide", "Lead",
      "High triangle whistle lead with vocal-like overtones, vibrato, and slow attack.",
      { "lead", "whistle", "triangle", "glide" } },
    { "Wide Verse Brass Pad", "Pad",
      "Warm wide analog brass pad with several detuned saw layers and darker body.",
      { "pad", "analog-layered", "warm", "brass" } },
    { "Falling Star Sweep", "FX",
      "High saw sweep with layered rumble and a long falling pitch envelope.",
      { "fx", "sweep", "pitch-envelope", "cinematic" } },
    { "Funk Brass Stack", "Stab",
      "Bright aggressive saw/pulse brass stab with layered octave-up bite.",
      { "stab", "brass", "analog-layered", "octave" } },
    { "Night Drive Bass", "Bass",
      "Deep focused saw bass with reinforced triangle sub weight and warm pulse.",
      { "bass", "analog-layered", "sub", "focused" } },
    { "Breathy Vox Stab", "Bell",
      "Synthetic breathy ah/oh texture with layered formant tones and 8-bit coloration.",
      { "vox", "sampler-style", "breathy", "eerie" } },
    { "Phased Metal Bell", "Bell",
      "Large non-harmonic metallic bell with decaying additive-style partials.",
      { "bell", "metallic", "digital-style", "gong" } },
    { "Luminous Water Arp", "Lead",
      "Dreamy square/triangle water-drop arpeggio tone with bright octave shimmer.",
      { "lead", "arp", "analog-bright", "water-drop" } },
    { "Rubber Chorus Lead", "Lead",
      "Rubbery multi-pulse chorus lead with resonant envelope bite and playful movement.",
      { "lead", "pulse", "rubbery", "chorus" } },
    { "Midnight Bassline", "Bass",
      "Tight dry horror-funk bass with analog pulse and short decay.",
      { "bass", "funk", "dry", "punchy" } },
    { "Zombie Funk Bass", "Bass",
      "Darker rubbery bass with syncopated movement and unstable low-end attitude.",
      { "bass", "dark", "rubbery", "syncopated" } },
    { "Private Detective Bass", "Bass",
      "Dry pulse bass for walking-night lines with a restrained mystery feel.",
      { "bass", "pulse", "dry", "mysterious" } },
    { "Velvet Dance Bass", "Bass",
      "Smooth disco-funk bass with rounded filter and soft chorus.",
      { "bass", "dance", "smooth", "chorus" } },
    { "Street Fight Intro", "Stab",
      "Aggressive rock-pop synth stab with sharp attack and neon bite.",
      { "stab", "rock", "bright", "attack" } },
    { "Moonlit Stab", "Stab",
      "Short minor-color chord stab with tempo-aware gated ambience.",
      { "stab", "minor", "gated", "dramatic" } },
    { "Alleyway Strings", "Stab",
      "Analog string-machine stab with ensemble width and short release.",
      { "stab", "strings", "ensemble", "analog" } },
    { "Crypt Brass Hit", "Stab",
      "Synth-brass horror hit for hooks and dramatic transitions.",
      { "stab", "brass", "hit", "horror" } },
    { "Neon Rock Edge", "Lead",
      "Guitar-like synth lead, bright and cutting with solo delay.",
      { "lead", "rock", "sync", "bright" } },
    { "Haunted Lead", "Lead",
      "Eerie monophonic-style lead with soft glide and unstable delay.",
      { "lead", "eerie", "glide", "delay" } },
    { "Night Chase", "Lead",
      "Fast arpeggiated chase lead driven by host-tempo gate movement.",
      { "lead", "chase", "pulse", "tempo" } },
    { "Neon Smile Pluck", "Lead",
      "Glossy upbeat pluck with square shine and bright chorus.",
      { "lead", "pluck", "bright", "pop" } },
    { "Night Creature Pad", "Pad",
      "Warm layered analog horror pad with slow movement and cinematic width.",
      { "pad", "analog", "cinematic", "warm" } },
    { "City Lights Pad", "Pad",
      "Soft late-night urban pad with dreamy chorus and long release.",
      { "pad", "dreamy", "soft", "wide" } },
    { "Crypt Pad", "Pad",
      "Dark cinematic pad with low movement and resonant horror haze.",
      { "pad", "dark", "cinematic", "haze" } },
    { "Fog Machine", "Pad",
      "Airy smoky atmosphere made from filtered noise and soft oscillator color.",
      { "pad", "atmosphere", "noise", "smoky" } },
    { "Nightmoor Bell", "Bell",
      "Glassy spooky bell with dusty delay and a cinematic tail.",
      { "bell", "glassy", "spooky", "tail" } },
    { "Studio Smile Keys", "Bell",
      "Warm light electric-key style patch for gentle 80s chords.",
      { "keys", "warm", "electric", "gentle" } },
    { "Neon Strings", "Bell",
      "Bright string-synth hybrid with ensemble chorus and animated shine.",
      { "strings", "bell", "bright", "ensemble" } },
    { "VHS Celeste", "Bell",
      "Detuned celeste-style tone with tape wobble and soft decay.",
      { "bell", "celeste", "vhs", "wobble" } },
    { "Grave Door Opens", "FX",
      "Original synthetic door-and-wind style build made from oscillators and noise.",
      { "fx", "noise", "build", "cinematic" } },
    { "Thunder Alley", "FX",
      "Synthetic thunder rumble and filtered-noise strike without sampled material.",
      { "fx", "thunder", "rumble", "noise" } },
    { "Howling Tape", "FX",
      "Wind-like resonant howl using synthesis and tape modulation only.",
      { "fx", "wind", "howl", "tape" } },
    { "Dance of Shadows", "FX",
      "Rhythmic spooky gate texture for tempo-locked transitions.",
      { "fx", "rhythm", "gate", "texture" } },
};

// SWAY, FRIGHT, NEON, PUNCH, SPACE, AGE as stored (fractions).
const std::array<float, 6> expectedMacros[] = {
    { 0.44f, 0.2f, 0.12f, 0.82f, 0.04f, 0.12f },
    { 0.08f, 0.42f, 0.16f, 0.06f, 0.4f, 0.26f },
    { 0.16f, 0.2f, 0.44f, 0.16f, 0.36f, 0.18f },
    { 0.18f, 0.72f, 0.16f, 0.2f, 0.74f, 0.46f },
    { 0.2f, 0.34f, 0.66f, 0.84f, 0.16f, 0.1f },
    { 0.56f, 0.1f, 0.2f, 0.64f, 0.035f, 0.14f },
    { 0.14f, 0.5f, 0.22f, 0.1f, 0.4f, 0.7f },
    { 0.08f, 0.32f, 0.62f, 0.24f, 0.68f, 0.3f },
    { 0.88f, 0.06f, 0.76f, 0.2f, 0.3f, 0.1f },
    { 0.34f, 0.18f, 0.6f, 0.38f, 0.22f, 0.14f },
    { 0.52f, 0.18f, 0.35f, 0.68f, 0.12f, 0.22f },
    { 0.64f, 0.28f, 0.24f, 0.72f, 0.1f, 0.3f },
    { 0.48f, 0.14f, 0.28f, 0.58f, 0.06f, 0.18f },
    { 0.56f, 0.12f, 0.46f, 0.54f, 0.1f, 0.18f },
    { 0.2f, 0.36f, 0.58f, 0.74f, 0.22f, 0.16f },
    { 0.28f, 0.38f, 0.42f, 0.62f, 0.36f, 0.2f },
    { 0.22f, 0.16f, 0.62f, 0.38f, 0.24f, 0.28f },
    { 0.18f, 0.44f, 0.48f, 0.66f, 0.24f, 0.24f },
    { 0.18f, 0.26f, 0.68f, 0.72f, 0.34f, 0.14f },
    { 0.22f, 0.42f, 0.4f, 0.36f, 0.42f, 0.3f },
    { 0.78f, 0.28f, 0.56f, 0.58f, 0.22f, 0.2f },
    { 0.36f, 0.1f, 0.74f, 0.44f, 0.2f, 0.12f },
    { 0.22f, 0.36f, 0.48f, 0.24f, 0.46f, 0.28f },
    { 0.18f, 0.18f, 0.54f, 0.18f, 0.42f, 0.22f },
    { 0.2f, 0.58f, 0.32f, 0.18f, 0.58f, 0.34f },
    { 0.26f, 0.48f, 0.38f, 0.12f, 0.66f, 0.4f },
    { 0.16f, 0.34f, 0.52f, 0.18f, 0.52f, 0.36f },
    { 0.22f, 0.08f, 0.46f, 0.24f, 0.22f, 0.16f },
    { 0.24f, 0.12f, 0.72f, 0.22f, 0.34f, 0.18f },
    { 0.18f, 0.22f, 0.48f, 0.14f, 0.4f, 0.58f },
    { 0.32f, 0.7f, 0.2f, 0.24f, 0.72f, 0.56f },
    { 0.24f, 0.64f, 0.16f, 0.48f, 0.62f, 0.48f },
    { 0.34f, 0.72f, 0.28f, 0.16f, 0.68f, 0.7f },
    { 0.84f, 0.52f, 0.34f, 0.36f, 0.44f, 0.42f },
};

// These overloads turn every compared field into a float, so one Getter type covers plain floats,
// bools (true 1, false 0) and Waveform (its integer value).
float asFloat (float v) { return v; }
float asFloat (bool v) { return v ? 1.0f : 0.0f; }
float asFloat (nightmoor::Waveform v) { return (float) static_cast<int> (v); }

using Getter = std::function<float (const SynthPatch&)>;

// Turns a pointer to a SynthPatch member into a Getter. The asFloat overload is picked from T at
// compile time, so a member type without an overload does not compile.
template <typename T>
Getter field (T SynthPatch::*member)
{
    return [member] (const SynthPatch& p) { return asFloat (p.*member); };
}

// Same as field, but it reads the member from p.layers[layer], with the layer index captured when
// the row is built.
template <typename T>
Getter layerField (size_t layer, T PatchLayer::*member)
{
    return [layer, member] (const SynthPatch& p) { return asFloat (p.layers[layer].*member); };
}

// The integer values the table expects asFloat to produce for each Waveform, so waveform rows can
// sit beside numeric rows. knownWave below treats 0..4 as the valid range.
constexpr float wSaw = 0, wSquare = 1, wPulse = 2, wTriangle = 3, wSine = 4;

// A row holds one patch field across the five given presets: expected[k] belongs to
// givenPresets[k], so the array length must stay equal to givenPresets' size.
struct FieldRow
{
    const char* name;
    Getter get;
    std::array<float, 5> expected;
};

// The fully specified patches, field by field, for presets 0, 3, 4, 7 and 30.
constexpr int givenPresets[] = { 0, 3, 4, 7, 30 };

// Columns follow givenPresets. For example, osc2DetuneCents reads 1200 in column 2, which is
// preset 4. The macro rows repeat rows 0, 3, 4, 7 and 30 of expectedMacros, so a change to a
// stored macro must be made in both tables.
const FieldRow givenPatchRows[] = {
    { "osc1Waveform", field (&SynthPatch::osc1Waveform), { wSaw, wSaw, wSaw, wSine, wTriangle } },
    { "osc2Waveform", field (&SynthPatch::osc2Waveform), { wPulse, wTriangle, wPulse, wTriangle, wSine } },
    { "subWaveform", field (&SynthPatch::subWaveform), { wSquare, wSine, wSquare, wSine, wSine } },
    { "osc1Level", field (&SynthPatch::osc1Level), { 0.72f, 0.6f, 0.58f, 0.46f, 0.2f } },
    { "osc2Level", field (&SynthPatch::osc2Level), { 0.52f, 0.18f, 0.58f, 0.38f, 0.18f } },
    { "subLevel", field (&SynthPatch::subLevel), { 0.34f, 0.28f, 0.05f, 0.12f, 0.28f } },
    { "noiseLevel", field (&SynthPatch::noiseLevel), { 0.004f, 0.09f, 0.01f, 0.01f, 0.26f } },
    { "osc2DetuneCents", field (&SynthPatch::osc2DetuneCents), { 6.5f, -12, 1200, 1687, -1200 } },
    { "pulseWidth", field (&SynthPatch::pulseWidth), { 0.5f, 0.5f, 0.5f, 0.5f, 0.5f } },
    { "hardSync", field (&SynthPatch::hardSync), { 0, 0, 0, 0, 0 } },
    { "intervalSemitones", field (&SynthPatch::intervalSemitones), { 0, 0, 12, 19, 0 } },
    { "intervalLevel", field (&SynthPatch::intervalLevel), { 0, 0, 0.22f, 0.2f, 0 } },
    { "cutoffHz", field (&SynthPatch::cutoffHz), { 150, 1900, 95, 5400, 620 } },
    { "resonance", field (&SynthPatch::resonance), { 0.54f, 0.26f, 0.46f, 0.07f, 0.46f } },
    { "filterEnvAmount", field (&SynthPatch::filterEnvAmount), { 0.92f, 0.08f, 1, 0.05f, 0.1f } },
    { "keyTracking", field (&SynthPatch::keyTracking), { 0.12f, 0.05f, 0.26f, 0.12f, 0.06f } },
    { "drive", field (&SynthPatch::drive), { 0.34f, 0.24f, 0.4f, 0.1f, 0.28f } },
    { "filterCharacter", field (&SynthPatch::filterCharacter), { 0.92f, 0.78f, 0.84f, 0.35f, 0.35f } },
    { "ampAttackMs", field (&SynthPatch::ampAttackMs), { 0.2f, 0.2f, 0.2f, 0.2f, 80 } },
    { "ampDecayMs", field (&SynthPatch::ampDecayMs), { 95, 2550, 190, 3600, 2200 } },
    { "ampSustain", field (&SynthPatch::ampSustain), { 0.38f, 0, 0, 0, 0.5f } },
    { "ampReleaseMs", field (&SynthPatch::ampReleaseMs), { 45, 950, 48, 4100, 2600 } },
    { "filterAttackMs", field (&SynthPatch::filterAttackMs), { 0.2f, 0.2f, 0.2f, 0.2f, 40 } },
    { "filterDecayMs", field (&SynthPatch::filterDecayMs), { 92, 2300, 190, 2800, 2400 } },
    { "filterSustain", field (&SynthPatch::filterSustain), { 0.26f, 0, 0, 0, 0.18f } },
    { "filterReleaseMs", field (&SynthPatch::filterReleaseMs), { 45, 820, 45, 3200, 2200 } },
    { "vibratoDepthSemitones", field (&SynthPatch::vibratoDepthSemitones), { 0.15f, 0.15f, 0.15f, 0.15f, 0.15f } },
    { "vibratoRateHz", field (&SynthPatch::vibratoRateHz), { 1, 1, 1, 1, 1 } },
    { "chorusAmount", field (&SynthPatch::chorusAmount), { 0.025f, 0.07f, 0.16f, 0.22f, 0.12f } },
    { "delayMix", field (&SynthPatch::delayMix), { 0.012f, 0.24f, 0.06f, 0.26f, 0.22f } },
    { "reverbMix", field (&SynthPatch::reverbMix), { 0.012f, 0.62f, 0.12f, 0.46f, 0.62f } },
    { "tapeAmount", field (&SynthPatch::tapeAmount), { 0.06f, 0.3f, 0.08f, 0.24f, 0.46f } },
    { "compressorAmount", field (&SynthPatch::compressorAmount), { 0.48f, 0.12f, 0.42f, 0.06f, 0.16f } },
    { "stereoWidth", field (&SynthPatch::stereoWidth), { 0.3f, 0.86f, 0.62f, 0.9f, 0.82f } },
    { "delayBeats", field (&SynthPatch::delayBeats), { 0.5f, 1, 0.5f, 1, 1.5f } },
    { "delayFeedback", field (&SynthPatch::delayFeedback), { 0.18f, 0.36f, 0.18f, 0.32f, 0.36f } },
    { "reverbSize", field (&SynthPatch::reverbSize), { 1.2f, 3.4f, 1.2f, 3.4f, 3.6f } },
    { "macroSway", field (&SynthPatch::macroSway), { 0.44f, 0.18f, 0.2f, 0.08f, 0.32f } },
    { "macroFright", field (&SynthPatch::macroFright), { 0.2f, 0.72f, 0.34f, 0.32f, 0.7f } },
    { "macroNeon", field (&SynthPatch::macroNeon), { 0.12f, 0.16f, 0.66f, 0.62f, 0.2f } },
    { "macroPunch", field (&SynthPatch::macroPunch), { 0.82f, 0.2f, 0.84f, 0.24f, 0.24f } },
    { "macroSpace", field (&SynthPatch::macroSpace), { 0.04f, 0.74f, 0.16f, 0.68f, 0.72f } },
    { "macroAge", field (&SynthPatch::macroAge), { 0.12f, 0.46f, 0.1f, 0.3f, 0.56f } },
    { "velocitySensitivity", field (&SynthPatch::velocitySensitivity), { 0.72f, 0.72f, 0.72f, 0.72f, 0.72f } },
    { "transientLevel", field (&SynthPatch::transientLevel), { 0.56f, 0.25f, 0.42f, 0.25f, 0.25f } },
    { "pitchEnvSemitones", field (&SynthPatch::pitchEnvSemitones), { 0, 50, 0, 0, 0 } },
    { "pitchEnvDecayMs", field (&SynthPatch::pitchEnvDecayMs), { 1, 2600, 1, 1, 1 } },
    { "layer 0 waveform", layerField (0, &PatchLayer::waveform), { wPulse, wSine, wSaw, wSine, wSine } },
    { "layer 0 level", layerField (0, &PatchLayer::level), { 0.14f, 0.16f, 0.18f, 0.24f, 0 } },
    { "layer 0 semitones", layerField (0, &PatchLayer::semitones), { 0, -24, 12, 7.14f, 0 } },
    { "layer 0 fineCents", layerField (0, &PatchLayer::fineCents), { -9, 0, 3, -11, 0 } },
    { "layer 0 pulseWidth", layerField (0, &PatchLayer::pulseWidth), { 0.38f, 0.5f, 0.5f, 0.5f, 0.5f } },
    { "layer 0 decayMs", layerField (0, &PatchLayer::decayMs), { 0, 2800, 0, 1900, 0 } },
    { "layer 0 crush", layerField (0, &PatchLayer::crush), { 0, 0, 0, 0.38f, 0 } },
    { "layer 0 ringByOsc1", layerField (0, &PatchLayer::ringByOsc1), { 0, 0, 0, 0, 0 } },
    { "layer 1 waveform", layerField (1, &PatchLayer::waveform), { wTriangle, wTriangle, wPulse, wTriangle, wSine } },
    { "layer 1 level", layerField (1, &PatchLayer::level), { 0.18f, 0.08f, 0.14f, 0.2f, 0 } },
    { "layer 1 semitones", layerField (1, &PatchLayer::semitones), { -12, 7, 12, 19.18f, 0 } },
    { "layer 1 fineCents", layerField (1, &PatchLayer::fineCents), { 0, -6, -5, 13, 0 } },
    { "layer 1 pulseWidth", layerField (1, &PatchLayer::pulseWidth), { 0.5f, 0.5f, 0.42f, 0.5f, 0.5f } },
    { "layer 1 decayMs", layerField (1, &PatchLayer::decayMs), { 0, 1300, 0, 2400, 0 } },
    { "layer 1 crush", layerField (1, &PatchLayer::crush), { 0, 0.1f, 0, 0.46f, 0 } },
    { "layer 1 ringByOsc1", layerField (1, &PatchLayer::ringByOsc1), { 0, 0, 0, 1, 0 } },
    { "layer 2 waveform", layerField (2, &PatchLayer::waveform), { wSine, wSine, wSine, wSine, wSine } },
    { "layer 2 level", layerField (2, &PatchLayer::level), { 0, 0, 0, 0.14f, 0 } },
    { "layer 2 semitones", layerField (2, &PatchLayer::semitones), { 0, 0, 0, 28.7f, 0 } },
    { "layer 2 fineCents", layerField (2, &PatchLayer::fineCents), { 0, 0, 0, -17, 0 } },
    { "layer 2 pulseWidth", layerField (2, &PatchLayer::pulseWidth), { 0.5f, 0.5f, 0.5f, 0.5f, 0.5f } },
    { "layer 2 decayMs", layerField (2, &PatchLayer::decayMs), { 0, 0, 0, 1450, 0 } },
    { "layer 2 crush", layerField (2, &PatchLayer::crush), { 0, 0, 0, 0.58f, 0 } },
    { "layer 2 ringByOsc1", layerField (2, &PatchLayer::ringByOsc1), { 0, 0, 0, 0, 0 } },
    { "layer 3 waveform", layerField (3, &PatchLayer::waveform), { wSine, wSine, wSine, wSine, wSine } },
    { "layer 3 level", layerField (3, &PatchLayer::level), { 0, 0, 0, 0.1f, 0 } },
    { "layer 3 semitones", layerField (3, &PatchLayer::semitones), { 0, 0, 0, 31.2f, 0 } },
    { "layer 3 fineCents", layerField (3, &PatchLayer::fineCents), { 0, 0, 0, 21, 0 } },
    { "layer 3 pulseWidth", layerField (3, &PatchLayer::pulseWidth), { 0.5f, 0.5f, 0.5f, 0.5f, 0.5f } },
    { "layer 3 decayMs", layerField (3, &PatchLayer::decayMs), { 0, 0, 0, 1200, 0 } },
    { "layer 3 crush", layerField (3, &PatchLayer::crush), { 0, 0, 0, 0.68f, 0 } },
    { "layer 3 ringByOsc1", layerField (3, &PatchLayer::ringByOsc1), { 0, 0, 0, 1, 0 } },
};

// Kept in SWAY, FRIGHT, NEON, PUNCH, SPACE, AGE order, the same order as storedMacros and the
// expectedMacros columns, so index m means the same macro everywhere.
const juce::String* const macroIds[] = { &ParamID::sway, &ParamID::fright, &ParamID::neon,
                                         &ParamID::punch, &ParamID::space, &ParamID::age };

// Gathers the patch's six stored macro fractions in macroIds order, so they can be compared
// element by element with parameter values.
std::array<float, 6> storedMacros (const SynthPatch& p)
{
    return { p.macroSway, p.macroFright, p.macroNeon, p.macroPunch, p.macroSpace, p.macroAge };
}

std::array<float, 6> macroParameters (ParameterHost& host)
{
    std::array<float, 6> values {};
    for (size_t i = 0; i < 6; ++i)
        values[i] = getParameterPlainValue (host.state, *macroIds[i]);
    return values;
}
} // namespace

// Checks that the bank is one shared object in the order expectedPresets lists.
TEST (FactoryBank, IsBuiltOnceWithThirtyFourPresetsInTheFixedOrder)
{
    const auto& bank = getFactoryPresets();
    // Two calls must return the same address, so the bank is built once and not on each call.
    EXPECT_EQ (&bank, &getFactoryPresets());
    // ASSERT stops the test before the loop could index past expectedPresets when the sizes
    // differ.
    ASSERT_EQ (bank.size(), std::size (expectedPresets));

    for (size_t i = 0; i < bank.size(); ++i)
    {
        const auto& e = expectedPresets[i];
        SCOPED_TRACE (i);
        EXPECT_EQ (bank[i].name, e.name);
        EXPECT_EQ (bank[i].category, e.category);
        EXPECT_EQ (bank[i].description, e.description);
        // ASSERT here keeps the inner loop's indices 0..3 inside tags.
        ASSERT_EQ (bank[i].tags.size(), 4);

        for (int t = 0; t < 4; ++t)
        {
            EXPECT_EQ (bank[i].tags[t], e.tags[(size_t) t]);
            // Tags must already be lowercase, so comparing a tag with its lowercased form detects
            // any capital letter.
            EXPECT_EQ (bank[i].tags[t], bank[i].tags[t].toLowerCase());
        }
    }
}

// Counts presets per category and collects names without duplicates.
TEST (FactoryBank, CategoriesHaveTheirCountsAndNamesAreUnique)
{
    const auto& bank = getFactoryPresets();
    std::map<juce::String, int> counts;
    juce::StringArray names;

    for (const auto& preset : bank)
    {
        ++counts[preset.category];
        // addIfNotAlreadyThere drops repeats, so the names array matches the bank size only when
        // no two presets share a name.
        names.addIfNotAlreadyThere (preset.name);
    }

    // The counts sum to 34 (7+6+6+5+5+5), matching the bank size checked above.
    const std::map<juce::String, int> expected { { "Lead", 7 }, { "Bass", 6 }, { "Bell", 6 },
                                                 { "Pad", 5 },  { "Stab", 5 }, { "FX", 5 } };
    EXPECT_EQ (counts, expected);
    EXPECT_EQ (names.size(), (int) bank.size());
}

TEST (FactoryBank, EveryPresetStoresItsMacroPositions)
{
    const auto& bank = getFactoryPresets();
    // ASSERT guards the row lookup into expectedMacros before the loop.
    ASSERT_EQ (bank.size(), std::size (expectedMacros));

    for (size_t i = 0; i < bank.size(); ++i)
    {
        // EXPECT_FLOAT_EQ allows only a few ULPs, so stored macros must match the table's
        // literals, not just come close.
        const auto stored = storedMacros (bank[i].patch);
        for (size_t m = 0; m < 6; ++m)
            EXPECT_FLOAT_EQ (stored[m], expectedMacros[i][m]) << bank[i].name << " macro " << m;
    }
}

// For each given preset, every row's getter is applied to its patch and compared with that
// preset's column.
TEST (FactoryBank, FullySpecifiedPatchesMatchFieldByField)
{
    const auto& bank = getFactoryPresets();

    for (size_t column = 0; column < std::size (givenPresets); ++column)
    {
        // givenPresets holds bank indices; column is the position within FieldRow::expected.
        const auto& preset = bank[(size_t) givenPresets[column]];
        for (const auto& row : givenPatchRows)
            EXPECT_FLOAT_EQ (row.get (preset.patch), row.expected[column]) << preset.name << ": " << row.name;
    }
}

// Checks values that all presets hold, along with the few named exceptions.
TEST (FactoryBank, SharedValuesHoldAcrossTheBank)
{
    const auto& bank = getFactoryPresets();

    for (size_t i = 0; i < bank.size(); ++i)
    {
        const auto& p = bank[i].patch;
        SCOPED_TRACE (bank[i].name);

        EXPECT_FLOAT_EQ (p.velocitySensitivity, 0.72f);
        EXPECT_FALSE (p.hardSync);

        // Only presets 0 and 4 differ from the common transient level, at 0.56 and 0.42, matching
        // the given patch rows.
        const auto transient = i == 0 ? 0.56f : i == 4 ? 0.42f : 0.25f;
        EXPECT_FLOAT_EQ (p.transientLevel, transient);

        // Preset 3 alone has a pitch envelope (50 semitones over 2600 ms in the given rows). Every
        // other preset keeps 0 semitones and 1 ms.
        if (i != 3)
        {
            EXPECT_EQ (p.pitchEnvSemitones, 0.0f);
            EXPECT_EQ (p.pitchEnvDecayMs, 1.0f);
        }

        // Preset 1 vibrates at 0.065 semitones and 6 Hz, preset 2 at 0.03 semitones and 0.48 Hz,
        // and the rest at 0.15 semitones and 1 Hz.
        const auto [depth, rate] = i == 1 ? std::pair { 0.065f, 6.0f } : i == 2 ? std::pair { 0.03f, 0.48f } : std::pair { 0.15f, 1.0f };
        EXPECT_FLOAT_EQ (p.vibratoDepthSemitones, depth);
        EXPECT_FLOAT_EQ (p.vibratoRateHz, rate);

        // From index 10 (Midnight Bassline) onward, filterCharacter is fixed at 0.35, and every
        // layer is silent (level 0, sine, pulse width 0.5).
        if (i >= 10)
        {
            EXPECT_FLOAT_EQ (p.filterCharacter, 0.35f);
            for (const auto& layer : p.layers)
            {
                EXPECT_EQ (layer.level, 0.0f);
                EXPECT_EQ (layer.waveform, nightmoor::Waveform::sine);
                EXPECT_EQ (layer.pulseWidth, 0.5f);
            }
        }
    }
}

// The designed patches must stay inside what the voice and effects treat as meaningful:
// no negative times or gains, known waveforms, fractions within 0..1.
TEST (FactoryBank, EveryPatchStaysWithinMeaningfulRanges)
{
    // Inclusive bounds, so 0 and 1 both count as inside the unit range.
    const auto inUnit = [] (float v) { return v >= 0.0f && v <= 1.0f; };
    // Accepts the five codes from wSaw (0) to wSine (4) that the tables use.
    const auto knownWave = [] (nightmoor::Waveform w) { return static_cast<int> (w) >= 0 && static_cast<int> (w) <= 4; };

    for (const auto& preset : getFactoryPresets())
    {
        const auto& p = preset.patch;
        SCOPED_TRACE (preset.name);

        EXPECT_TRUE (knownWave (p.osc1Waveform) && knownWave (p.osc2Waveform) && knownWave (p.subWaveform));

        for (float level : { p.osc1Level, p.osc2Level, p.subLevel, p.noiseLevel, p.intervalLevel, p.drive })
            EXPECT_GE (level, 0.0f);

        // The three main oscillator levels together may reach at most 2. Preset 0 sums to 0.72 +
        // 0.52 + 0.34 = 1.58.
        EXPECT_LE (p.osc1Level + p.osc2Level + p.subLevel, 2.0f);
        EXPECT_TRUE (inUnit (p.pulseWidth) && inUnit (p.resonance) && inUnit (p.filterCharacter));
        EXPECT_TRUE (inUnit (p.ampSustain) && inUnit (p.filterSustain) && inUnit (p.keyTracking));
        EXPECT_TRUE (inUnit (p.filterEnvAmount));
        // Cutoff must stay within 35 Hz to 18 kHz. Preset 4's 95 Hz is the lowest among the given
        // patches.
        EXPECT_GE (p.cutoffHz, 35.0f);
        EXPECT_LE (p.cutoffHz, 18000.0f);

        // Envelope times are in milliseconds and must stay between 0 and 10 s.
        for (float time : { p.ampAttackMs, p.ampDecayMs, p.ampReleaseMs, p.filterAttackMs, p.filterDecayMs, p.filterReleaseMs })
        {
            EXPECT_GE (time, 0.0f);
            EXPECT_LE (time, 10000.0f);
        }

        for (float amount : { p.chorusAmount, p.delayMix, p.reverbMix, p.tapeAmount, p.compressorAmount, p.stereoWidth, p.delayFeedback })
            EXPECT_TRUE (inUnit (amount)) << amount;

        // Delay length in beats must be between an eighth of a beat and two beats. Preset 30 uses
        // 1.5.
        EXPECT_GE (p.delayBeats, 0.125f);
        EXPECT_LE (p.delayBeats, 2.0f);
        EXPECT_GE (p.reverbSize, 0.0f);

        for (float macro : storedMacros (p))
            EXPECT_TRUE (inUnit (macro));

        // Every layer is checked, even silent ones, so a level-0 layer still needs a known
        // waveform and a pulse width within 0.08..0.92.
        for (const auto& layer : p.layers)
        {
            EXPECT_TRUE (knownWave (layer.waveform));
            EXPECT_GE (layer.level, 0.0f);
            EXPECT_GE (layer.decayMs, 0.0f);
            EXPECT_TRUE (inUnit (layer.crush));
            EXPECT_GE (layer.pulseWidth, 0.08f);
            EXPECT_LE (layer.pulseWidth, 0.92f);
        }
    }
}

// Checks that loading clamps the index into 0..bank size − 1 and writes that preset's macros.
TEST (PresetManager, LoadClampsTheIndexAndAppliesThatPresetsMacros)
{
    const auto& bank = getFactoryPresets();
    struct Case { int requested, expected; };
    // Out-of-range requests map to the nearest end: −5 gives 0, and 34 or 1000 give 33, the last
    // index of the 34-preset bank.
    const Case cases[] = { { -5, 0 }, { 1000, 33 }, { 4, 4 }, { 33, 33 }, { 0, 0 }, { 34, 33 } };

    for (const auto& c : cases)
    {
        ParameterHost host;
        PresetManager manager (host.state);
        // Starting from 17 means the expected index can only come from the load, not from the
        // default 0.
        manager.setCurrentIndex (17);
        manager.loadFactoryPreset (c.requested);

        EXPECT_EQ (manager.getCurrentIndex(), c.expected) << c.requested;
        const auto loaded = macroParameters (host);
        const auto stored = storedMacros (bank[(size_t) c.expected].patch);

        // Loaded plain values equal the stored fraction times 100. For example, preset 4's PUNCH
        // of 0.84 loads as 84.
        for (size_t m = 0; m < 6; ++m)
            EXPECT_NEAR (loaded[m], stored[m] * 100.0f, 1.0e-3) << c.requested << " macro " << m;
    }
}

// Checks every preset's macros through one manager and host.
TEST (PresetManager, EveryPresetLoadsToOneHundredTimesItsStoredPositions)
{
    ParameterHost host;
    PresetManager manager (host.state);
    const auto& bank = getFactoryPresets();

    // Presets load one after another on the same host, so each load must overwrite all six macros
    // left by the previous preset.
    for (int i = 0; i < (int) bank.size(); ++i)
    {
        manager.loadFactoryPreset (i);
        const auto loaded = macroParameters (host);
        for (size_t m = 0; m < 6; ++m)
            EXPECT_NEAR (loaded[m], expectedMacros[i][m] * 100.0f, 1.0e-3) << bank[(size_t) i].name << " macro " << m;
    }

    manager.loadFactoryPreset (4);
    // An exact comparison: preset 4's fractions must scale to whole numbers without any rounding
    // error.
    EXPECT_EQ (macroParameters (host), (std::array<float, 6> { 20, 34, 66, 84, 16, 10 }));
    manager.loadFactoryPreset (5);
    // Preset 5's SPACE of 0.035 must load as 3.5, so fractional percentages are kept, not rounded
    // to integers.
    EXPECT_NEAR (getParameterPlainValue (host.state, ParamID::space), 3.5f, 1.0e-4);
}

// Checks that a load touches only the six macros, as one gesture each.
TEST (PresetManager, LoadMovesExactlyTheSixMacrosWithOneGestureEach)
{
    ParameterHost host;
    PresetManager manager (host.state);

    // Non-macro parameters away from their defaults, to see that a load leaves them alone.
    setParameterPlainValue (host.state, ParamID::outputGain, -6.0f);
    setParameterPlainValue (host.state, ParamID::tempoSync, 0.0f);
    setParameterPlainValue (host.state, ParamID::bypass, 1.0f);
    setParameterPlainValue (host.state, ParamID::theme, 1.0f);
    setParameterPlainValue (host.state, ParamID::uiSize, 125.0f);

    // The recorder is attached after the non-macro setup values, so it records only the events the
    // load produces.
    ParameterEventRecorder recorder (host);
    manager.loadFactoryPreset (4);

    using K = ParameterEventRecorder::Kind;
    const float expectedNormalised[] = { 0.2f, 0.34f, 0.66f, 0.84f, 0.16f, 0.1f };
    // Six macros times three events (begin, value, end) gives 18. Any extra parameter write or
    // repeated gesture changes this count.
    ASSERT_EQ (recorder.events.size(), 18u);

    for (size_t m = 0; m < 6; ++m)
    {
        // Each macro's three events must be contiguous and in macroIds order, carrying parameter
        // index m, so the macros sit at host indices 0..5.
        const auto* e = &recorder.events[m * 3];
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ (e[k].parameterIndex, (int) m);

        EXPECT_EQ (e[0].kind, K::begin);
        EXPECT_EQ (e[1].kind, K::value);
        // Value events are normalised, and the normalised value equals the stored fraction.
        // PUNCH's normalised 0.84 corresponds to the plain value 84.
        EXPECT_NEAR (e[1].value, expectedNormalised[m], 1.0e-6);
        EXPECT_EQ (e[2].kind, K::end);
    }

    // The five parameters set before the load must still hold their values.
    EXPECT_FLOAT_EQ (getParameterPlainValue (host.state, ParamID::outputGain), -6.0f);
    EXPECT_FLOAT_EQ (getParameterPlainValue (host.state, ParamID::tempoSync), 0.0f);
    EXPECT_FLOAT_EQ (getParameterPlainValue (host.state, ParamID::bypass), 1.0f);
    EXPECT_FLOAT_EQ (getParameterPlainValue (host.state, ParamID::theme), 1.0f);
    EXPECT_FLOAT_EQ (getParameterPlainValue (host.state, ParamID::uiSize), 125.0f);
}

// Checks that loading the preset already selected reapplies its stored macros.
TEST (PresetManager, ReloadingTheCurrentPresetDiscardsMacroEdits)
{
    ParameterHost host;
    PresetManager manager (host.state);
    manager.loadFactoryPreset (12);

    // Editing parameters directly must leave the current index at 12, as the next check confirms.
    setParameterPlainValue (host.state, ParamID::fright, 99.0f);
    setParameterPlainValue (host.state, ParamID::age, 1.0f);
    EXPECT_EQ (manager.getCurrentIndex(), 12);

    // Loading the same index again restores preset 12's FRIGHT 0.14 and AGE 0.18 as 14 and 18,
    // replacing the edits.
    manager.loadFactoryPreset (12);
    EXPECT_NEAR (getParameterPlainValue (host.state, ParamID::fright), 14.0f, 1.0e-3);
    EXPECT_NEAR (getParameterPlainValue (host.state, ParamID::age), 18.0f, 1.0e-3);
}

// Checks that setCurrentIndex only clamps and stores the index.
TEST (PresetManager, SetCurrentIndexClampsAndTouchesNoParameter)
{
    ParameterHost host;
    PresetManager manager (host.state);
    EXPECT_EQ (manager.getCurrentIndex(), 0);
    ParameterEventRecorder recorder (host);

    // 40 clamps to 33 and −1 to 0, while in-range values such as 7 and 33 are kept.
    const std::pair<int, int> cases[] = { { 40, 33 }, { -1, 0 }, { 7, 7 }, { 33, 33 } };
    for (const auto& [requested, expected] : cases)
    {
        manager.setCurrentIndex (requested);
        EXPECT_EQ (manager.getCurrentIndex(), expected) << requested;
    }

    // No events and SWAY still at 52, the value the fresh host held, show that setCurrentIndex
    // applies no preset.
    EXPECT_TRUE (recorder.events.empty());
    EXPECT_FLOAT_EQ (getParameterPlainValue (host.state, ParamID::sway), 52.0f);
}

// Every preset, played as a short chord through the whole processor, must make sound that
// stays finite and inside the output stage's ceiling, on both channels, and must not sit on
// a large constant offset.
TEST (FactoryBank, EveryPresetSoundsThroughVoicesAndEffects)
{
    // Plays every preset through a fresh processor and checks its output.
    const auto& bank = getFactoryPresets();

    for (int index = 0; index < (int) bank.size(); ++index)
    {
        SCOPED_TRACE (bank[(size_t) index].name);
        nightmoor::test::ProcessorHarness h;
        // Selecting the program and rendering one empty block lets the preset take effect before
        // any note arrives.
        h.processor->setCurrentProgram (index);
        h.renderBlock();

        juce::MidiBuffer chord;
        // The chord's three notes all start at sample 0 of the first block.
        for (int note : { 48, 60, 67 })
            chord.addEvent (juce::MidiMessage::noteOn (1, note, 0.8f), 0);

        // Notes are held for 0.6 s and the render runs 0.9 s, leaving 0.3 s of release. At 48 kHz
        // that is 28800 held samples out of 43200.
        const auto held = (int) (0.6 * h.sampleRate), total = (int) (0.9 * h.sampleRate);
        juce::AudioBuffer<float> out (2, total);

        for (int start = 0; start < total; start += h.blockSize)
        {
            juce::MidiBuffer midi;
            if (start == 0)
                midi = chord;
            // The note-offs go into whichever block contains sample held, at their offset within
            // that block.
            if (start <= held && held < start + h.blockSize)
                for (int note : { 48, 60, 67 })
                    midi.addEvent (juce::MidiMessage::noteOff (1, note), held - start);

            // The last block can be shorter than blockSize when total is not a multiple of it, so
            // only n samples are rendered and copied.
            const auto n = std::min (h.blockSize, total - start);
            auto& block = h.renderBlock (midi, n);
            for (int c = 0; c < 2; ++c)
                out.copyFrom (c, start, block, c, 0, n);
        }

        // ASSERT stops before the measurements, since RMS and peak of NaN or infinite samples
        // would mean nothing.
        ASSERT_TRUE (nightmoor::test::allFinite (out));

        for (int c = 0; c < 2; ++c)
        {
            const auto* x = out.getReadPointer (c);
            // RMS is taken over the held part only, so a preset with a short release still passes
            // the 0.01 floor.
            const auto rms = nightmoor::test::rmsOf (x, held);
            EXPECT_GT (rms, 0.01) << "channel " << c;
            // The peak limit covers the whole render, release tail included.
            EXPECT_LE (nightmoor::test::peakOf (x, total), 0.86f) << "channel " << c;

            double sum = 0.0;
            for (int i = 0; i < held; ++i)
                sum += x[i];
            // The mean over the held part must stay under half the RMS, which catches a constant
            // offset that dominates the signal.
            EXPECT_LT (std::abs (sum / held), 0.5 * rms) << "channel " << c;
        }
    }
}

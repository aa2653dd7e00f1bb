#pragma once

#include <vector>

// How much of a preset's sound is folded back from above half the sample rate, measured on
// the whole instrument as it plays.
namespace nightmoor::soundcheck
{
struct FoldSettings
{
    int presetIndex = 0;
    int midiNote = 60;
    double sampleRate = 48000.0;
    double reference = 4.0; // the clean render runs at this many times the rate
    double seconds = 1.5;   // from the note-on: the attack and the held note
    int lines = 0;          // how many of the bins that stand clear to list, strongest first
    long long seed = 4242;  // both renders' random seed: the detune, the noise, the hiss
};

// A bin whose excess stands clear of the scatter: where a figure comes from.
struct FoldLine
{
    double seconds;       // the start of the run it stands in
    double hz;
    double lowerRateDb;   // the render at the given rate, dB of the run's power
    double referenceDb;   // the reference render (scaled by the runs' noise ratio)
    double excessDb;      // what it adds to the lower bound, dB of the run's power
    bool referenceSounds; // the reference holds sound here, which this stands 6 dB over
};

// Folded energy relative to the whole sound, in dB, two ways.
struct FoldedEnergy
{
    double lowerDb;   // only what stands clear of the spectra's own scatter
    double centralDb; // the whole excess, scatter averaging out
    std::vector<FoldLine> strongest; // at most FoldSettings::lines of them
};

// The preset, at its stored macros with everything on (noise, vibrato, wobble, pitch
// envelope, gate, effects), plays one note held from 0 s at 120 bpm, as nightmoor-render
// plays it: once at the given rate and once at `reference` times it, with one seed, so both
// hold the same notes, the same vibrato and the same noise.
//
// Both renders are cut into Blackman-Harris windows of 2048 samples at the given rate (four
// times as many at the reference, so bin k is the same frequency in both) every 512 samples,
// and the windows into runs of about 170 ms, each a Welch average: short enough that a
// pitch envelope or vibrato moves a partial by little within it. Both are power densities,
// so noise with the same density per hertz at both rates shows the same level.
//
// In each run, below 20 kHz, the lower rate's excess over the reference is fold, except in
// the bins within reach of what the reference holds as sound (above -80 dB of the run's power
// and well above its local noise floor): there only a line that stands 6 dB over the
// reference and away from the note's partials (harmonics of the octave below the note, half
// a semitone either side) counts, since fold that lands on a quiet inharmonic component
// under the note is still fold, while a partial may differ a little between rates. Noise of
// the same density at both rates leaves an excess that averages to nothing but scatters;
// noise that is white per sample (denser per hertz at the lower rate) is matched first by
// the median ratio of the two renders
// where the reference holds no sound. The scatter each bin's excess may have is what the
// local noise floors of both renders give an average of the run's windows. The central
// estimate sums the excess, less what scatter alone would add; the lower bound sums only what
// stands more than two standard deviations of that scatter above zero. Both are relative to
// the lower rate's whole sound over the render (its level offset from zero left out).
FoldedEnergy measureFoldedEnergy (const FoldSettings& settings);
} // namespace nightmoor::soundcheck

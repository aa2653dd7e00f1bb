#pragma once

// How much of a preset's sound is folded back from above half the sample rate.
namespace nightmoor::soundcheck
{
// One note of a preset, held, through a single voice (the effects add nothing that folds),
// at the preset's own macros.
//
// The note is rendered twice with one seed: at the given rate and at four times it, where
// nothing the voice makes below 20 kHz folds back audibly. Whatever the higher rate has in
// a bin above -80 dB, or close to it, is the sound itself; anywhere else below 20 kHz, the
// energy the given rate has beyond what the higher rate has there is folded. It is reported
// relative to the whole sound, in dB.
//
// For the measurement the noise and the note-on burst are silent (noise is neither a partial
// nor folded), vibrato and the rhythm gate are off (the gate only scales what the filter
// gives) and the window of 8192 samples sits where the beat-locked wobble turns round, once
// the pitch envelope has settled: the partials stand still, so they stay in their bins.
double foldedEnergyDb (int presetIndex, int midiNote, double sampleRate);
} // namespace nightmoor::soundcheck

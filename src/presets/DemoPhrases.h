#pragma once

#include <juce_core/juce_core.h>

#include <vector>

namespace nightmoor
{
struct PhraseNote
{
    double beat, lengthBeats;
    int note, velocity;
};

// The short phrase that shows off a preset category ("Bass", "Lead", "Pad", "Stab", "Bell",
// "FX"), two bars of 4/4 long; other categories get the lead phrase. Played by the offline
// renderer and looped by the audition.
const std::vector<PhraseNote>& demoPhraseFor (const juce::String& category);

constexpr double demoPhraseBeats = 8.0;
} // namespace nightmoor

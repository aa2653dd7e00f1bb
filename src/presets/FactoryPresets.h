#pragma once

#include "dsp/SynthPatch.h"

#include <juce_core/juce_core.h>

#include <vector>

namespace nightmoor
{
struct FactoryPreset
{
    juce::String name;
    juce::String category;
    juce::String description;
    juce::StringArray tags;
    SynthPatch patch;
};

// The immutable bank of 34 presets, built on first use; a preset's index is its identity.
const std::vector<FactoryPreset>& getFactoryPresets();
} // namespace nightmoor

#pragma once

#include "presets/PresetManager.h"
#include "presets/UserPresets.h"

#include <juce_data_structures/juce_data_structures.h>

#include <optional>

namespace nightmoor
{
// Which preset is the current sound: the user preset last loaded or saved, for as long as no
// factory preset has been loaded since (by any route: browser, arrows, host, undo), else the
// factory preset; and whether the macros or the volume have moved from what it stored.
// Message thread, except that the state may be read from the host's thread.
class CurrentPreset
{
public:
    CurrentPreset (const PresetManager&, juce::AudioProcessorValueTreeState&);

    // The user preset has just been applied, or saved from the current sound.
    void userPresetTaken (const UserPreset&);

    // The user preset's file is gone: the sound stays, under its factory preset's name.
    void userPresetRemoved (const juce::String& name);

    // The current user preset, if one is.
    std::optional<UserPreset> userPreset() const;

    juce::String name() const;

    // True when any macro differs from what the current preset stored, or the volume from
    // what a user preset stored (a factory preset leaves the volume to the player).
    bool isEdited() const;

    // A child for the plug-in state, written only while a user preset is current, and its reading.
    juce::ValueTree toState() const;
    void restoreState (const juce::ValueTree&);

private:
    const PresetManager& presets;
    juce::AudioProcessorValueTreeState& parameters;

    juce::CriticalSection lock;
    std::optional<UserPreset> user;
    unsigned factoryLoadsAtUser = 0;
};
} // namespace nightmoor

#pragma once

#include "presets/PresetManager.h"
#include "processor/MidiLearn.h"

#include <juce_data_structures/juce_data_structures.h>

#include <array>
#include <functional>
#include <optional>

namespace nightmoor
{
// What the user can take back: the preset, the six macros, the volume, the theme, the
// window size and the knobs' learnt MIDI controllers.
struct EditableState
{
    static constexpr int numValues = 9;

    int presetIndex = 0;
    std::array<float, numValues> values {};
    MidiLearn::Map controllers = MidiLearn::noMap;

    static EditableState capture (juce::AudioProcessorValueTreeState&, int presetIndex, const MidiLearn&);

    bool operator== (const EditableState& other) const noexcept
    {
        return presetIndex == other.presetIndex && values == other.values && controllers == other.controllers;
    }
    bool operator!= (const EditableState& other) const noexcept { return ! operator== (other); }
};

// The user's edits as undo steps, through the framework's undo manager. Kept by the processor,
// so that closing and reopening the window keeps them. Message thread only.
class EditHistory
{
public:
    // What an edit changes: the parameters, the preset (chosen again through choosePreset, with
    // its fade and cut) and the learnt controllers.
    using ChoosePreset = std::function<void (int presetIndex)>;
    EditHistory (juce::AudioProcessorValueTreeState&, const PresetManager&, MidiLearn&, ChoosePreset);

    // The state as it is now.
    EditableState capture() const;

    // Runs an edit the user asked for and keeps it as one step when it changed anything. A
    // preset load is an edit like any other and goes through the usual fade and cut.
    void record (const juce::String& name, const std::function<void()>& edit);

    // A knob gesture: everything between the two is one step.
    void beginGesture();
    void endGesture (const juce::String& name);

    // Keeps as one step an edit that has already happened, from the state before it.
    void add (const juce::String& name, const EditableState& before);

    juce::UndoManager manager;

private:
    juce::AudioProcessorValueTreeState& parameters;
    const PresetManager& presets;
    MidiLearn& midiLearn;
    ChoosePreset choosePreset;
    std::optional<EditableState> gestureStart;
};
} // namespace nightmoor

#include "processor/EditHistory.h"

#include "processor/Parameters.h"
#include "processor/PluginProcessor.h"

namespace nightmoor
{
namespace
{
const std::array<const juce::String*, EditableState::numValues>& editableIds()
{
    static const std::array<const juce::String*, EditableState::numValues> ids { &ParamID::sway, &ParamID::fright, &ParamID::neon,
                                                                                 &ParamID::punch, &ParamID::space, &ParamID::age,
                                                                                 &ParamID::outputGain, &ParamID::theme, &ParamID::uiSize };
    return ids;
}

// One step between two states. The edit has already happened when the step is added, so its
// first perform does nothing; later ones (redo) bring the state back.
class Edit : public juce::UndoableAction
{
public:
    Edit (NightmoorSwayAudioProcessor& p, const EditableState& from, const EditableState& to)
        : processor (p), before (from), after (to)
    {
    }

    bool perform() override
    {
        if (std::exchange (done, true))
            apply (after, before);

        return true;
    }

    bool undo() override
    {
        apply (before, after);
        return true;
    }

    int getSizeInUnits() override { return (int) sizeof (*this); }

private:
    // Only what the step changed is put back, so that a step leaves alone what was changed
    // outside the history (host automation, a program change).
    void apply (const EditableState& target, const EditableState& other)
    {
        if (target.presetIndex != other.presetIndex)
            processor.chooseFactoryPreset (target.presetIndex);

        const auto presetChanged = target.presetIndex != other.presetIndex;

        for (size_t i = 0; i < editableIds().size(); ++i)
            if (presetChanged || target.values[i] != other.values[i])
                if (getParameterPlainValue (processor.apvts, *editableIds()[i]) != target.values[i])
                    setParameterPlainValue (processor.apvts, *editableIds()[i], target.values[i]);

        for (int knob = 0; knob < MidiLearn::numKnobs; ++knob)
            if (target.controllers[(size_t) knob] != other.controllers[(size_t) knob])
                processor.midiLearn.setController (knob, target.controllers[(size_t) knob]);
    }

    NightmoorSwayAudioProcessor& processor;
    EditableState before, after;
    bool done = false;
};
} // namespace

EditableState EditableState::capture (NightmoorSwayAudioProcessor& processor)
{
    EditableState state;
    state.presetIndex = processor.getCurrentProgram();

    for (size_t i = 0; i < editableIds().size(); ++i)
        state.values[i] = getParameterPlainValue (processor.apvts, *editableIds()[i]);

    state.controllers = processor.midiLearn.getMap();

    return state;
}

EditHistory::EditHistory (NightmoorSwayAudioProcessor& p) : processor (p) {}

void EditHistory::record (const juce::String& name, const std::function<void()>& edit)
{
    const auto before = EditableState::capture (processor);
    edit();
    add (name, before);
}

void EditHistory::beginGesture()
{
    gestureStart = EditableState::capture (processor);
}

void EditHistory::endGesture (const juce::String& name)
{
    if (const auto before = std::exchange (gestureStart, std::nullopt))
        add (name, *before);
}

void EditHistory::add (const juce::String& name, const EditableState& before)
{
    const auto after = EditableState::capture (processor);

    // A reload of the preset that is playing with its macros untouched still cuts the sound,
    // but leaves nothing to take back.
    if (after == before)
        return;

    manager.beginNewTransaction (name);
    manager.perform (new Edit (processor, before, after));
}
} // namespace nightmoor

#include "processor/EditHistory.h"

#include "processor/Parameters.h"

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
    Edit (juce::AudioProcessorValueTreeState& state, MidiLearn& learnt, const EditHistory::ChoosePreset& choose,
          const EditableState& from, const EditableState& to)
        : parameters (state), midiLearn (learnt), choosePreset (choose), before (from), after (to)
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
            choosePreset (target.presetIndex);

        const auto presetChanged = target.presetIndex != other.presetIndex;

        for (size_t i = 0; i < editableIds().size(); ++i)
            if (presetChanged || target.values[i] != other.values[i])
                if (getParameterPlainValue (parameters, *editableIds()[i]) != target.values[i])
                    setParameterPlainValue (parameters, *editableIds()[i], target.values[i]);

        for (int knob = 0; knob < MidiLearn::numKnobs; ++knob)
            if (target.controllers[(size_t) knob] != other.controllers[(size_t) knob])
                midiLearn.setController (knob, target.controllers[(size_t) knob]);
    }

    juce::AudioProcessorValueTreeState& parameters;
    MidiLearn& midiLearn;
    const EditHistory::ChoosePreset& choosePreset;
    EditableState before, after;
    bool done = false;
};
} // namespace

EditableState EditableState::capture (juce::AudioProcessorValueTreeState& parameters, int presetIndex, const MidiLearn& midiLearn)
{
    EditableState state;
    state.presetIndex = presetIndex;

    for (size_t i = 0; i < editableIds().size(); ++i)
        state.values[i] = getParameterPlainValue (parameters, *editableIds()[i]);

    state.controllers = midiLearn.getMap();
    return state;
}

EditHistory::EditHistory (juce::AudioProcessorValueTreeState& state, const PresetManager& presetManager, MidiLearn& learnt,
                          ChoosePreset choose)
    : parameters (state), presets (presetManager), midiLearn (learnt), choosePreset (std::move (choose))
{
}

EditableState EditHistory::capture() const
{
    return EditableState::capture (parameters, presets.getCurrentIndex(), midiLearn);
}

void EditHistory::record (const juce::String& name, const std::function<void()>& edit)
{
    const auto before = capture();
    edit();
    add (name, before);
}

void EditHistory::beginGesture()
{
    gestureStart = capture();
}

void EditHistory::endGesture (const juce::String& name)
{
    if (const auto before = std::exchange (gestureStart, std::nullopt))
        add (name, *before);
}

void EditHistory::add (const juce::String& name, const EditableState& before)
{
    const auto after = capture();

    // A reload of the preset that is playing with its macros untouched still cuts the sound,
    // but leaves nothing to take back.
    if (after == before)
        return;

    manager.beginNewTransaction (name);
    manager.perform (new Edit (parameters, midiLearn, choosePreset, before, after));
}
} // namespace nightmoor

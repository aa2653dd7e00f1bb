/*
 * Tracks which preset is the current sound: a taken user preset stays current only while the
 * factory load count matches the one recorded when it was taken, else the factory preset at the
 * manager's index stands. One lock guards the user preset and that count. The edited check and the
 * state round trip both work from this answer.
 */
#include "presets/CurrentPreset.h"

#include "presets/FactoryPresets.h"
#include "processor/Parameters.h"

namespace nightmoor
{
namespace
{
// Absolute tolerance: 0.505 against a stored 0.5 is not a change, 0.52 is.
bool differs (float value, float stored) { return std::abs (value - stored) > 0.01f; }
} // namespace

CurrentPreset::CurrentPreset (const PresetManager& manager, juce::AudioProcessorValueTreeState& state)
    : presets (manager), parameters (state)
{
}

void CurrentPreset::userPresetTaken (const UserPreset& preset)
{
    const juce::ScopedLock held (lock);
    user = preset;
    // Any later factory load bumps the count, which hides this preset in userPreset().
    factoryLoadsAtUser = presets.getFactoryLoadCount();
}

void CurrentPreset::userPresetRemoved (const juce::String& name)
{
    const juce::ScopedLock held (lock);

    if (user.has_value() && user->name == name)
        user.reset();
}

std::optional<UserPreset> CurrentPreset::userPreset() const
{
    const juce::ScopedLock held (lock);

    if (user.has_value() && presets.getFactoryLoadCount() == factoryLoadsAtUser)
        return user;

    return std::nullopt;
}

juce::String CurrentPreset::name() const
{
    if (const auto preset = userPreset())
        return preset->name;

    const auto& bank = getFactoryPresets();
    // The index is clamped into the bank; an empty bank gives an empty name.
    return bank.empty() ? juce::String() : bank[(size_t) juce::jlimit (0, (int) bank.size() - 1, presets.getCurrentIndex())].name;
}

bool CurrentPreset::isEdited() const
{
    // The factory fallback takes the current output gain as its volume, so only a user preset can
    // flag the volume.
    const auto stored = userPreset().value_or (UserPreset::fromFactoryPreset (presets.getCurrentIndex(), getParameterPlainValue (parameters, ParamID::outputGain)));

    for (size_t i = 0; i < stored.macros.size(); ++i)
        if (differs (getParameterPlainValue (parameters, *UserPreset::macroIds()[i]), stored.macros[i]))
            return true;

    return differs (getParameterPlainValue (parameters, ParamID::outputGain), stored.volumeDb);
}

juce::ValueTree CurrentPreset::toState() const
{
    const auto preset = userPreset();

    if (! preset.has_value())
        return {};

    auto state = juce::ValueTree::fromXml (*preset->toXml());
    // The name goes in as a property because restoreState reads it from there, not from the XML.
    state.setProperty ("name", preset->name, nullptr);
    return state;
}

void CurrentPreset::restoreState (const juce::ValueTree& state)
{
    UserPreset preset;
    const auto xml = state.isValid() ? state.createXml() : nullptr;

    if (xml != nullptr && UserPreset::fromXml (*xml, preset).wasOk())
    {
        preset.name = state["name"].toString();
        userPresetTaken (preset);
        return;
    }

    // A missing or unreadable state leaves no user preset current.
    const juce::ScopedLock held (lock);
    user.reset();
}
} // namespace nightmoor

#include "presets/PresetManager.h"

#include "presets/FactoryPresets.h"
#include "processor/Parameters.h"

namespace nightmoor
{
namespace
{
int clampToBank (int index, int count) { return juce::jlimit (0, count - 1, index); }
} // namespace

PresetManager::PresetManager (juce::AudioProcessorValueTreeState& state) : parameters (state) {}

void PresetManager::loadFactoryPreset (int index)
{
    const auto& bank = getFactoryPresets();

    if (bank.empty())
        return;

    const auto clamped = clampToBank (index, static_cast<int> (bank.size()));
    currentIndex.store (clamped, std::memory_order_release);
    factoryLoads.fetch_add (1, std::memory_order_acq_rel);

    const auto& patch = bank[(size_t) clamped].patch;
    const std::pair<const juce::String&, float> macros[] = {
        { ParamID::sway, patch.macroSway },   { ParamID::fright, patch.macroFright },
        { ParamID::neon, patch.macroNeon },   { ParamID::punch, patch.macroPunch },
        { ParamID::space, patch.macroSpace }, { ParamID::age, patch.macroAge },
    };

    for (const auto& [id, position] : macros)
        setParameterPlainValue (parameters, id, position * 100.0f);
}

int PresetManager::getCurrentIndex() const noexcept { return currentIndex.load (std::memory_order_acquire); }

void PresetManager::setCurrentIndex (int index)
{
    const auto& bank = getFactoryPresets();

    if (! bank.empty())
        currentIndex.store (clampToBank (index, static_cast<int> (bank.size())), std::memory_order_release);
}
} // namespace nightmoor

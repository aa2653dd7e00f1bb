/*
 * Applies factory presets to the parameter state. The requested index is clamped into the bank and
 * published through an atomic with release ordering, then the load is counted, and only then are
 * the six macro parameters set to the preset's stored values in percent. macroPercentsOf reads the
 * same bank without touching anything, so callers can see those values without loading.
 * setCurrentIndex only publishes a clamped index and moves no parameter.
 */
#include "presets/PresetManager.h"

#include "presets/FactoryPresets.h"
#include "processor/Parameters.h"

namespace nightmoor
{
namespace
{
// Maps any index into 0..count-1: with 34 presets, 40 becomes 33 and -2 becomes 0.
// loadFactoryPreset and setCurrentIndex return early on an empty bank before calling it.
int clampToBank (int index, int count) { return juce::jlimit (0, count - 1, index); }
} // namespace

PresetManager::PresetManager (juce::AudioProcessorValueTreeState& state) : parameters (state) {}

void PresetManager::loadFactoryPreset (int index)
{
    const auto& bank = getFactoryPresets();

    if (bank.empty())
        return;

    const auto clamped = clampToBank (index, static_cast<int> (bank.size()));
    // The index is published before the count rises and before any parameter moves. The count
    // rises even when the same index is loaded again, so a reload reads as a new load.
    currentIndex.store (clamped, std::memory_order_release);
    factoryLoads.fetch_add (1, std::memory_order_acq_rel);

    // This order must match the order of the array macroPercentsOf returns, sway through age.
    const juce::String* const ids[] = { &ParamID::sway, &ParamID::fright, &ParamID::neon, &ParamID::punch, &ParamID::space, &ParamID::age };
    const auto percents = macroPercentsOf (clamped);

    for (size_t i = 0; i < percents.size(); ++i)
        setParameterPlainValue (parameters, *ids[i], percents[i]);
}

std::array<float, 6> PresetManager::macroPercentsOf (int index)
{
    const auto& bank = getFactoryPresets();
    const auto& patch = bank[(size_t) clampToBank (index, static_cast<int> (bank.size()))].patch;
    return { patch.macroSway * 100.0f,  patch.macroFright * 100.0f, patch.macroNeon * 100.0f,
             patch.macroPunch * 100.0f, patch.macroSpace * 100.0f,  patch.macroAge * 100.0f };
}

int PresetManager::getCurrentIndex() const noexcept { return currentIndex.load (std::memory_order_acquire); }

void PresetManager::setCurrentIndex (int index)
{
    const auto& bank = getFactoryPresets();

    if (! bank.empty())
        currentIndex.store (clampToBank (index, static_cast<int> (bank.size())), std::memory_order_release);
}
} // namespace nightmoor

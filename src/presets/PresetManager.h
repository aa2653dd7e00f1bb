#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>

namespace nightmoor
{
// Knows the current factory preset and applies one: publishes its index to the audio thread
// and moves the six macros to the preset's positions.
class PresetManager
{
public:
    explicit PresetManager (juce::AudioProcessorValueTreeState& state);

    void loadFactoryPreset (int index);

    // The values loadFactoryPreset gives the six macros (sway to age, in percent).
    static std::array<float, 6> macroPercentsOf (int index);
    int getCurrentIndex() const noexcept;

    // How many factory presets have been loaded, reloads of the current one included: what
    // was loaded after another preset (a user preset) ends that one.
    unsigned getFactoryLoadCount() const noexcept { return factoryLoads.load (std::memory_order_acquire); }
    void setCurrentIndex (int index);

private:
    juce::AudioProcessorValueTreeState& parameters;
    std::atomic<int> currentIndex { 0 };
    std::atomic<unsigned> factoryLoads { 0 };
};
} // namespace nightmoor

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
    void setCurrentIndex (int index);

private:
    juce::AudioProcessorValueTreeState& parameters;
    std::atomic<int> currentIndex { 0 };
};
} // namespace nightmoor

#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace nightmoor
{
namespace ParamID
{
inline const juce::String sway { "sway" };
inline const juce::String fright { "fright" };
inline const juce::String neon { "neon" };
inline const juce::String punch { "punch" };
inline const juce::String space { "space" };
inline const juce::String age { "age" };
inline const juce::String outputGain { "output_gain" };
inline const juce::String tempoSync { "tempo_sync" };
inline const juce::String bypass { "bypass" };
inline const juce::String theme { "theme" };
inline const juce::String uiSize { "ui_size" };
} // namespace ParamID

juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

// The parameter's current value in its own units; 0 for an unknown identifier.
float getParameterPlainValue (juce::AudioProcessorValueTreeState& state, const juce::String& parameterId);

// Sets a parameter in its own units as one complete host gesture; unknown identifiers are ignored.
void setParameterPlainValue (juce::AudioProcessorValueTreeState& state, const juce::String& parameterId, float plainValue);
} // namespace nightmoor

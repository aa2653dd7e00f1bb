/*
 * Declares the plugin's parameters and gives two helpers that read and write a parameter in its
 * own units rather than in 0 to 1. The six macros share one percent factory. The output gain, two
 * switches, a two-entry theme choice and a stepped UI size follow, each with version 1 in its
 * identifier. The text functions only shape how a value is displayed.
 */
#include "processor/Parameters.h"

namespace nightmoor
{
namespace
{
// One decimal and a unit: 52 shows as "52.0 %", and -6 as "-6.0 dB".
juce::String percentText (float value, int) { return juce::String (value, 1) + " %"; }
juce::String decibelText (float value, int) { return juce::String (value, 1) + " dB"; }
// Rounded to a whole number, so 125 shows as "125 %".
juce::String wholePercentText (float value, int) { return juce::String (juce::roundToInt (value)) + " %"; }

std::unique_ptr<juce::AudioParameterFloat> makePercent (const juce::String& id, const juce::String& name, float defaultValue)
{
    // 0 to 100 in steps of 0.1 with skew 1, so the normalised value is linear: 52 % is 0.52.
    return std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { id, 1 }, name,
                                                        juce::NormalisableRange<float> (0.0f, 100.0f, 0.1f, 1.0f),
                                                        defaultValue,
                                                        juce::AudioParameterFloatAttributes().withLabel ("%").withStringFromValueFunction (percentText));
}
} // namespace

juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;

    layout.add (makePercent (ParamID::sway, "Sway", 52.0f),
                makePercent (ParamID::fright, "Fright", 18.0f),
                makePercent (ParamID::neon, "Neon", 35.0f),
                makePercent (ParamID::punch, "Punch", 68.0f),
                makePercent (ParamID::space, "Space", 12.0f),
                makePercent (ParamID::age, "Age", 22.0f));

    // The volume spans 36 dB, so 0 dB sits at normalised 24/36, about 0.667. The UI size's step of
    // 25 allows only 75, 100, 125 and 150.
    layout.add (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { ParamID::outputGain, 1 }, "Master Volume",
                                                             juce::NormalisableRange<float> (-24.0f, 12.0f, 0.1f, 1.0f), 0.0f,
                                                             juce::AudioParameterFloatAttributes().withLabel ("dB").withStringFromValueFunction (decibelText)),
                std::make_unique<juce::AudioParameterBool> (juce::ParameterID { ParamID::tempoSync, 1 }, "Tempo Sync", true),
                std::make_unique<juce::AudioParameterBool> (juce::ParameterID { ParamID::bypass, 1 }, "Bypass", false),
                std::make_unique<juce::AudioParameterChoice> (juce::ParameterID { ParamID::theme, 1 }, "Theme",
                                                              juce::StringArray { "Dark", "Light" }, 0),
                std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { ParamID::uiSize, 1 }, "UI Size",
                                                             juce::NormalisableRange<float> (75.0f, 150.0f, 25.0f, 1.0f), 100.0f,
                                                             juce::AudioParameterFloatAttributes().withLabel ("%").withStringFromValueFunction (wholePercentText)));
    return layout;
}

float getParameterPlainValue (juce::AudioProcessorValueTreeState& state, const juce::String& parameterId)
{
    // Unknown ids fall through to 0; otherwise the normalised value is mapped back, so output gain
    // at 0.5 gives -24 + 0.5 × 36 = -6 dB.
    if (auto* parameter = state.getParameter (parameterId))
        return parameter->convertFrom0to1 (parameter->getValue());

    return 0.0f;
}

void setParameterPlainValue (juce::AudioProcessorValueTreeState& state, const juce::String& parameterId, float plainValue)
{
    auto* parameter = state.getParameter (parameterId);

    if (parameter == nullptr)
        return;

    // The normalised result is held within 0 to 1 before it reaches the host.
    const auto normalised = juce::jlimit (0.0f, 1.0f, parameter->convertTo0to1 (plainValue));
    // Begin, set and end together make one gesture, so a host records the change as a single edit.
    parameter->beginChangeGesture();
    parameter->setValueNotifyingHost (normalised);
    parameter->endChangeGesture();
}
} // namespace nightmoor

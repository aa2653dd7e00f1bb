#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace nightmoor::ui
{
// Two vertical bars, left and right, on a 60 dB scale. It measures nothing: the editor copies
// the processor's meter values into the members below and repaints it.
class OutputMeter : public juce::Component
{
public:
    void paint (juce::Graphics&) override;

    bool dark = true;
    float leftLevelDb = -90.0f;
    float rightLevelDb = -90.0f;
    bool leftClip = false;
    bool rightClip = false;
};
} // namespace nightmoor::ui

#pragma once

#include "processor/Parameters.h"

#include <array>

namespace nightmoor::ui
{
// The six macros: each knob's parameter, the name on the panel and what it does to the sound.
struct MacroInfo
{
    const juce::String& paramId;
    const char* name;
    const char* description;
};

// Left to right as the knobs sit in the macro band.
inline const std::array<MacroInfo, 6> macroInfo { {
    { nightmoor::ParamID::sway, "SWAY", "rhythm and movement" },
    { nightmoor::ParamID::fright, "FRIGHT", "horror and tension (detune + wobble)" },
    { nightmoor::ParamID::neon, "NEON", "chorus and shine" },
    { nightmoor::ParamID::punch, "PUNCH", "attack and impact" },
    { nightmoor::ParamID::space, "SPACE", "reverb and delay" },
    { nightmoor::ParamID::age, "AGE", "tape and vinyl" },
} };
} // namespace nightmoor::ui

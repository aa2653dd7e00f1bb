#pragma once

#include "presets/FactoryPresets.h"

#include <gtest/gtest.h>

namespace nightmoor::test
{
// A factory preset's index by its name; a name the bank lacks fails the test.
inline int presetNamed (const juce::String& name)
{
    const auto& bank = getFactoryPresets();

    for (size_t i = 0; i < bank.size(); ++i)
        if (bank[i].name == name)
            return (int) i;

    ADD_FAILURE() << "no preset " << name;
    return 0;
}
} // namespace nightmoor::test

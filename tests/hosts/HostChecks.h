#pragma once

#include "presets/FactoryPresets.h"
#include "processor/Parameters.h"
#include "support/Measure.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

// What every host test expects of the instrument, whichever plug-in format carries it.
namespace nightmoor::test
{
inline const std::array<const juce::String*, 6> macroParameterIds { &ParamID::sway, &ParamID::fright, &ParamID::neon,
                                                                    &ParamID::punch, &ParamID::space, &ParamID::age };

// The note the sound checks hold, and how long. Preset 0 with every macro at zero: no
// rhythm gate, no wobble, dry, so its pitch can be measured.
constexpr int heldNote = 57;
constexpr double heldSeconds = 2.2;
constexpr double releaseSeconds = 3.0;

inline double levelDb (const std::vector<float>& x, size_t from, size_t count)
{
    return juce::Decibels::gainToDecibels (rmsOf (x.data() + from, (int) count), -200.0);
}

inline void expectAllFinite (const std::vector<float>& x, const std::string& what)
{
    const auto bad = std::count_if (x.begin(), x.end(), [] (float v) { return ! std::isfinite (v); });
    EXPECT_EQ (bad, 0) << what;
}

// A held note sounds at a healthy level at its pitch. The growl bass carries a sub an
// octave down, so the period found may be the sub's: the pitch is right on the note's
// octave line, at most an octave below.
inline void expectHeldNoteSounds (const std::vector<float>& held, double sampleRate, const std::string& what)
{
    expectAllFinite (held, what);
    const auto second = (size_t) sampleRate;
    ASSERT_GT (held.size(), second) << what;
    const auto from = held.size() - second;

    EXPECT_GT (levelDb (held, from, second), -40.0) << what;
    EXPECT_LE (peakOf (held.data(), (int) held.size()), 1.0f) << what;

    const auto f = estimateFrequency (held.data() + from, (int) second, sampleRate, 50.0, 2000.0);
    const auto cents = centsBetween (f, 440.0 * std::pow (2.0, (heldNote - 69) / 12.0));
    const auto offOctave = cents - 1200.0 * std::round (cents / 1200.0);
    EXPECT_NEAR (offOctave, 0.0, 20.0) << what << ": " << f << " Hz";
    EXPECT_GT (cents, -1250.0) << what;
    EXPECT_LT (cents, 50.0) << what;
}

// After the note-off the release and the effect tails die away to digital silence.
inline void expectSilenceAfterRelease (const std::vector<float>& released, double sampleRate, const std::string& what)
{
    expectAllFinite (released, what);
    const auto lastHalfSecond = (size_t) (sampleRate / 2);
    ASSERT_GT (released.size(), lastHalfSecond) << what;
    const auto from = released.size() - lastHalfSecond;
    EXPECT_LT (peakOf (released.data() + from, (int) lastHalfSecond), 1.0e-4f) << what;
}

inline float presetMacroPercent (int presetIndex, size_t macro)
{
    const auto& p = getFactoryPresets()[(size_t) presetIndex].patch;
    const float values[] = { p.macroSway, p.macroFright, p.macroNeon, p.macroPunch, p.macroSpace, p.macroAge };
    return values[macro] * 100.0f;
}
} // namespace nightmoor::test

#include "presets/DemoPhrases.h"
#include "presets/FactoryPresets.h"
#include "support/PresetNamed.h"
#include "support/ProcessorHarness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using nightmoor::test::presetNamed;
using nightmoor::test::ProcessorHarness;

// What a preset's name and description promise, measured on its category's demo phrase as
// the instrument plays it (stored macros, 48 kHz, the free-running clock at 120 bpm).
namespace
{
constexpr double rate = 48000.0;
constexpr int block = 240; // 5 ms

// How far the sound moves while keys are down: the level of every 10 ms, leaving out the
// first 20 ms of each note, and the spread between the loudest and the quietest tenth of
// them, in dB. The rhythm gate's sixteenths and each note's own shape make it.
double movementDb (const juce::String& presetName)
{
    ProcessorHarness h (rate, block);
    const auto preset = presetNamed (presetName);
    h.processor->setCurrentProgram (preset);
    h.renderBlock();

    const auto& phrase = nightmoor::demoPhraseFor (nightmoor::getFactoryPresets()[(size_t) preset].category);
    const auto samplesPerBeat = rate * 60.0 / 120.0;
    const auto length = (int) (nightmoor::demoPhraseBeats * samplesPerBeat);
    std::vector<float> out;
    std::vector<bool> counted ((size_t) length, false);

    for (const auto& n : phrase)
    {
        const auto from = (int) (n.beat * samplesPerBeat) + (int) (0.02 * rate);
        const auto to = std::min (length, (int) ((n.beat + n.lengthBeats) * samplesPerBeat));
        for (auto i = std::max (from, 0); i < to; ++i)
            counted[(size_t) i] = true;
    }

    for (int start = 0; start < length; start += block)
    {
        juce::MidiBuffer midi;
        for (const auto& n : phrase)
        {
            const auto on = (int) std::lround (n.beat * samplesPerBeat), off = (int) std::lround ((n.beat + n.lengthBeats) * samplesPerBeat);
            if (off >= start && off < start + block)
                midi.addEvent (juce::MidiMessage::noteOff (1, n.note), off - start);
            if (on >= start && on < start + block)
                midi.addEvent (juce::MidiMessage::noteOn (1, n.note, (juce::uint8) n.velocity), on - start);
        }

        auto& b = h.renderBlock (midi);
        out.insert (out.end(), b.getReadPointer (0), b.getReadPointer (0) + block);
    }

    std::vector<double> levels;
    constexpr int window = 480;

    for (int start = 0; start + window <= length; start += window)
    {
        if (! std::all_of (counted.begin() + start, counted.begin() + start + window, [] (bool c) { return c; }))
            continue;

        double sum = 0.0;
        for (int i = start; i < start + window; ++i)
            sum += (double) out[(size_t) i] * out[(size_t) i];
        levels.push_back (10.0 * std::log10 (sum / window + 1.0e-20));
    }

    std::sort (levels.begin(), levels.end());
    const auto at = [&] (double fraction) { return levels[(size_t) (fraction * (double) (levels.size() - 1))]; };
    return levels.empty() ? 0.0 : at (0.9) - at (0.1);
}
} // namespace

TEST (PresetCharacter, GatedPresetsMoveAsTheirDescriptionsSay)
{
    struct Case
    {
        const char* preset;
        double atLeastDb;
    };

    // "Fast arpeggiated chase lead driven by host-tempo gate movement"; "darker rubbery bass
    // with syncopated movement"; "rhythmic spooky gate texture", gated at least as deep at its
    // SWAY of 84 % as the patch used to be at 100 %.
    for (const auto& c : { Case { "Night Chase", 8.0 }, Case { "Zombie Funk Bass", 6.0 }, Case { "Dance of Shadows", 7.0 } })
    {
        EXPECT_GE (movementDb (c.preset), c.atLeastDb) << c.preset;
    }
}

#include "presets/FactoryPresets.h"
#include "processor/Parameters.h"
#include "support/Measure.h"
#include "support/PresetNamed.h"
#include "support/ProcessorHarness.h"

#include <gtest/gtest.h>

#include <cmath>

using nightmoor::setParameterPlainValue;
using nightmoor::test::largestKink;
using nightmoor::test::largestStep;
using nightmoor::test::presetNamed;
using nightmoor::test::ProcessorHarness;
namespace ParamID = nightmoor::ParamID;

// Whatever the player does, the output never jumps: a stolen note, a preset change and the
// rhythm gate all move the sound over a few milliseconds.
namespace
{
// A harness on the given preset, with the preset's cut already taken.
std::unique_ptr<ProcessorHarness> onPreset (const juce::String& name, int blockSize = 256)
{
    auto h = std::make_unique<ProcessorHarness> (48000.0, blockSize);
    h->processor->setCurrentProgram (presetNamed (name));
    h->renderBlock();
    return h;
}

juce::MidiBuffer chordOf (std::initializer_list<int> notes, int offset = 0)
{
    juce::MidiBuffer midi;
    for (auto note : notes)
        midi.addEvent (juce::MidiMessage::noteOn (1, note, 0.8f), offset);
    return midi;
}

size_t samples (double ms) { return (size_t) std::lround (ms * 48.0); }
} // namespace

TEST (ClickFree, AStolenNoteFadesOutWhileSixteenNotesKeepSounding)
{
    auto h = onPreset ("City Lights Pad");

    juce::MidiBuffer sixteen;
    for (int i = 0; i < 16; ++i)
        sixteen.addEvent (juce::MidiMessage::noteOn (1, 48 + i, 0.8f), 0);

    auto out = h->renderSeconds (1.5, sixteen);
    ASSERT_EQ (h->activeVoices(), 16);

    const auto stealAt = out.size();
    const auto after = h->renderSeconds (0.1, ProcessorHarness::noteOn (72, 0.8f));
    EXPECT_EQ (h->activeVoices(), 16);
    EXPECT_EQ (h->processor->synth.getNumFadingTails(), 0) << "the stolen note's fade is over";
    out.insert (out.end(), after.begin(), after.end());

    // A cut would drop the stolen note's share of the chord in one sample.
    const auto before = largestKink (out, stealAt - samples (100.0), stealAt);
    const auto atSteal = largestKink (out, stealAt, stealAt + samples (10.0));
    EXPECT_LT (atSteal, 2.0f * before) << "steps before the steal " << before;
}

TEST (ClickFree, StealsAFewNotesApartStaySmooth)
{
    // Twenty notes 60 ms apart: the last four steal, each one's tail overlapping the next.
    auto h = onPreset ("City Lights Pad", 64);
    std::vector<float> out;
    std::vector<size_t> onsets;

    for (int i = 0; i < 20; ++i)
    {
        onsets.push_back (out.size());
        const auto part = h->renderSeconds (0.06, ProcessorHarness::noteOn (40 + 3 * i, 0.8f));
        out.insert (out.end(), part.begin(), part.end());
    }

    EXPECT_EQ (h->activeVoices(), 16);

    float ordinary = 0.0f, stealing = 0.0f;
    for (size_t i = 1; i < onsets.size(); ++i)
    {
        const auto step = largestKink (out, onsets[i], onsets[i] + samples (10.0));
        (i < 16 ? ordinary : stealing) = std::max (i < 16 ? ordinary : stealing, step);
    }

    EXPECT_LT (stealing, 2.0f * ordinary) << "ordinary note-ons step up to " << ordinary;
}

TEST (ClickFree, BypassFadesTheSoundOutAndBackIn)
{
    // The instrument's own switch and the host's bypass call alike: a held chord fades out
    // when bypassed, leaves silence, and fades back in when the switch is let go.
    for (const auto throughHost : { false, true })
    {
        SCOPED_TRACE (throughHost ? "the host's bypass" : "the bypass switch");
        auto h = onPreset ("Midnight Growl Bass");
        auto out = h->renderSeconds (1.0, chordOf ({ 36, 43, 48 }));
        const auto offAt = out.size();

        const auto renderBypassed = [&] (int blocks) {
            for (int b = 0; b < blocks; ++b)
            {
                juce::MidiBuffer none;

                if (throughHost)
                    h->processor->processBlockBypassed (h->buffer, none);
                else
                    h->processor->processBlock (h->buffer, none);

                out.insert (out.end(), h->buffer.getReadPointer (0), h->buffer.getReadPointer (0) + h->buffer.getNumSamples());
            }
        };

        if (! throughHost)
            setParameterPlainValue (h->processor->apvts, ParamID::bypass, 1.0f);

        renderBypassed (40);
        const auto onAt = out.size();

        if (! throughHost)
            setParameterPlainValue (h->processor->apvts, ParamID::bypass, 0.0f);

        const auto after = h->renderSeconds (0.3);
        out.insert (out.end(), after.begin(), after.end());

        const auto before = largestKink (out, offAt - samples (100.0), offAt);
        ASSERT_GT (before, 0.0f);
        EXPECT_LT (largestKink (out, offAt, offAt + samples (30.0)), 1.5f * before) << "switched off";
        EXPECT_EQ (nightmoor::test::peakOf (out.data() + offAt + samples (10.0), (int) (onAt - offAt - samples (10.0))), 0.0f);
        EXPECT_LT (largestKink (out, onAt, onAt + samples (30.0)), 1.5f * before) << "switched back on";
    }
}

TEST (ClickFree, APresetChangeFadesTheChordOutBeforeTheCut)
{
    auto h = onPreset ("City Lights Pad");
    auto out = h->renderSeconds (1.0, chordOf ({ 48, 55, 60, 63, 67 }));
    const auto changeAt = out.size();

    h->processor->chooseFactoryPreset (presetNamed ("Crypt Pad"));
    const auto after = h->renderSeconds (0.3);
    out.insert (out.end(), after.begin(), after.end());

    const auto before = largestStep (out, changeAt - samples (100.0), changeAt);
    EXPECT_LT (largestStep (out, changeAt, out.size()), 1.5f * before);

    // Nothing of the old preset is heard after the fade: the voices and the tails are gone,
    // and what is left is the new preset's own idle noise.
    EXPECT_EQ (h->activeVoices(), 0);
    const auto idle = onPreset ("Crypt Pad")->renderSeconds (0.3);
    const auto rest = nightmoor::test::rmsOf (out.data() + changeAt + samples (10.0), (int) samples (250.0));
    EXPECT_LT (juce::Decibels::gainToDecibels (rest), juce::Decibels::gainToDecibels (nightmoor::test::rmsOf (idle.data(), (int) idle.size())) + 1.0);
}

TEST (ClickFree, KeysPressedDuringTheFadePlayTheNewPreset)
{
    auto h = onPreset ("City Lights Pad", 64);
    h->renderSeconds (0.5, chordOf ({ 48, 55 }));

    // The change and a new note in the same block, and another note a block later, still
    // within the fade; a third key goes up again before the fade ends.
    h->processor->chooseFactoryPreset (presetNamed ("Night Drive Bass"));
    auto midi = chordOf ({ 36, 50 }, 10);
    midi.addEvent (juce::MidiMessage::noteOff (1, 50), 40);
    h->renderBlock (midi);
    h->renderBlock (chordOf ({ 43 }, 5));
    h->renderSeconds (0.02);

    EXPECT_EQ (h->activeVoices(), 2);

    for (int i = 0; i < h->processor->synth.getNumVoices(); ++i)
    {
        const auto note = h->processor->synth.getVoice (i)->getCurrentlyPlayingNote();
        EXPECT_TRUE (note < 0 || note == 36 || note == 43) << note;
    }

    EXPECT_GT (nightmoor::test::rmsOf (h->buffer.getReadPointer (0), h->buffer.getNumSamples()), 1.0e-3);
}

TEST (ClickFree, APresetRequestDuringTheFadeIsHonoured)
{
    auto h = onPreset ("City Lights Pad", 32);
    h->renderSeconds (0.5, chordOf ({ 60, 64 }));

    h->processor->chooseFactoryPreset (presetNamed ("Crypt Pad"));
    h->renderBlock();
    h->processor->chooseFactoryPreset (presetNamed ("Night Drive Bass"));
    h->renderSeconds (0.05);

    EXPECT_EQ (h->processor->getCurrentProgram(), presetNamed ("Night Drive Bass"));
    EXPECT_EQ (h->activeVoices(), 0);

    // The bass now plays.
    const auto out = h->renderSeconds (0.3, ProcessorHarness::noteOn (36));
    EXPECT_GT (nightmoor::test::rmsOf (out.data(), (int) out.size()), 1.0e-3);
}

TEST (ClickFree, AHeldNoteThroughTheDeepestGateNeverSteps)
{
    // The gate's S-curves against the bare step it replaced, on a held bass note.
    for (const auto sway : { 22.0f, 100.0f })
    {
        SCOPED_TRACE (sway);
        auto h = onPreset ("Night Drive Bass");
        setParameterPlainValue (h->processor->apvts, ParamID::sway, sway);
        const auto open = [&] {
            auto g = onPreset ("Night Drive Bass");
            setParameterPlainValue (g->processor->apvts, ParamID::sway, 0.0f);
            return g->renderSeconds (2.0, ProcessorHarness::noteOn (36));
        }();
        const auto gated = h->renderSeconds (2.0, ProcessorHarness::noteOn (36));

        // Past the attack, the gated note moves no faster than the open one does.
        EXPECT_LT (largestStep (gated, samples (100.0), gated.size()), 1.2f * largestStep (open, samples (100.0), open.size()));
    }
}

TEST (ClickFree, AHardStopLeavesNothingOfHighNotesBehind)
{
    // Sixteen notes from A2 to F#6 in minor thirds: the upper ones render at a raised rate on
    // these patches, so the stop has to empty the filter that brings them down as well.
    struct Change
    {
        const char* from;
        const char* to;
    };

    for (const auto& change : { Change { "Velvet Dance Bass", "Private Detective Bass" },
                                Change { "Nightmoor Bell", "Midnight Bassline" },
                                Change { "Velvet Dance Bass", "Velvet Dance Bass" } })
    {
        SCOPED_TRACE (juce::String (change.from) + " -> " + change.to);
        auto h = onPreset (change.from);

        juce::MidiBuffer chord;
        for (int note = 45; note <= 90; note += 3)
            chord.addEvent (juce::MidiMessage::noteOn (1, note, 0.8f), 0);

        h->renderSeconds (1.28, chord);
        h->processor->setCurrentProgram (presetNamed (change.to));
        const auto after = h->renderSeconds (0.4);

        // Past the fade, in 32-sample windows: no burst, and no echo of one in the delay.
        const auto rest = onPreset (change.to)->renderSeconds (0.4);
        const auto restPeak = nightmoor::test::peakOf (rest.data(), (int) rest.size());

        for (auto start = samples (9.0); start + 32 <= after.size(); start += 32)
            ASSERT_LE (nightmoor::test::peakOf (after.data() + start, 32), 2.0f * restPeak + 1.0e-4f)
                << "at " << (double) start / 48.0 << " ms after the change";
    }
}

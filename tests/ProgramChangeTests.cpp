/*
 * Checks that MIDI program change messages inside a processed block load factory presets. The
 * switch must land at the message's sample offset, and the sounding voices must fade and be cut
 * without a large step. Later notes must play the new patch. Twins renders one harness with the
 * message and an identical one without it, so any difference starts at the message. Preset values
 * reach the audio at once, but the parameters, the host notification and the undo history change
 * only after midiLearn.publish(), so tests call it before checking those.
 */
#include "presets/FactoryPresets.h"
#include "processor/Parameters.h"
#include "support/AllocationCounter.h"
#include "support/Measure.h"
#include "support/ProcessorHarness.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

using nightmoor::getParameterPlainValue;
using nightmoor::setParameterPlainValue;
using nightmoor::test::largestStep;
using nightmoor::test::ProcessorHarness;
namespace ParamID = nightmoor::ParamID;

// MIDI program changes choose factory presets, from the host's MIDI or a keyboard, through
// the same fade and cut as the editor's choice.
namespace
{
// The six macro parameters in a fixed order; macrosOf and the expected arrays in the undo test are
// indexed in this same order.
const juce::String* const macroIds[] = { &ParamID::sway, &ParamID::fright, &ParamID::neon, &ParamID::punch, &ParamID::space, &ParamID::age };

// Every note starts at sample 0 of the block, on channel 1 at velocity 0.8.
juce::MidiBuffer chordOf (std::initializer_list<int> notes)
{
    juce::MidiBuffer midi;
    for (auto note : notes)
        midi.addEvent (juce::MidiMessage::noteOn (1, note, 0.8f), 0);
    return midi;
}

// One program change at the given sample offset; the channel defaults to 1, and one test passes
// other channels.
juce::MidiBuffer programChange (int program, int offset, int channel = 1)
{
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::programChange (channel, program), offset);
    return midi;
}

// Two harnesses playing the same chord on preset 0; the first block after it carries the
// given MIDI in the first harness only.
struct Twins
{
    // Both harnesses first play the same three-note chord for half a second, so voices are
    // sounding when the compared block begins.
    Twins()
    {
        for (auto* h : { &with, &without })
            h->renderSeconds (0.5, chordOf ({ 36, 43, 48 }));
    }

    // Joins channel 0 of the block carrying midi with the following seconds of rendering, so index
    // at in the result is the message's own sample in the first block.
    std::vector<float> render (const juce::MidiBuffer& midi, double seconds, ProcessorHarness& h)
    {
        std::vector<float> out;
        auto& first = h.renderBlock (midi);
        out.insert (out.end(), first.getReadPointer (0), first.getReadPointer (0) + first.getNumSamples());
        const auto rest = h.renderSeconds (seconds);
        out.insert (out.end(), rest.begin(), rest.end());
        return out;
    }

    ProcessorHarness with, without;
};

// What a host hears of the processor besides parameter values.
struct HostListener : juce::AudioProcessorListener
{
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
    // Ors the flag so that a later notification without programChanged cannot clear one already
    // seen.
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override { programChanged = programChanged || details.programChanged; }

    bool programChanged = false;
};

// Plain values in macroIds order, so two snapshots compare with ==.
std::array<float, 6> macrosOf (NightmoorSwayAudioProcessor& p)
{
    std::array<float, 6> values {};
    for (size_t i = 0; i < 6; ++i)
        values[i] = getParameterPlainValue (p.apvts, *macroIds[i]);
    return values;
}
} // namespace

TEST (ProgramChange, ThePresetChangesAtTheMessagesSampleAfterAShortFadeWithoutAClick)
{
    // The message lands 100 samples into the first compared block.
    const auto at = 100;
    Twins twins;
    const auto changed = twins.render (programChange (19, at), 0.3, twins.with);
    const auto unchanged = twins.render ({}, 0.3, twins.without);

    // Up to the message nothing differs; from it the chord fades out and is cut.
    for (size_t i = 0; i < (size_t) at; ++i)
        ASSERT_EQ (changed[i], unchanged[i]) << i;

    // Ten samples after the message the fade must already be audible.
    EXPECT_NE (changed[at + 10], unchanged[at + 10]);
    EXPECT_EQ (twins.with.processor->getCurrentProgram(), 19);
    // All three chord voices are gone in the changed harness, while its twin still holds them.
    EXPECT_EQ (twins.with.activeVoices(), 0);
    EXPECT_EQ (twins.without.activeVoices(), 3);
    // The click check: the largest sample-to-sample step from the message on must stay below 1.5
    // times the largest step of the steady chord over its first at + 4800 samples.
    EXPECT_LT (largestStep (changed, (size_t) at, changed.size()), 1.5f * largestStep (unchanged, 0, (size_t) at + 4800));

    // The macros sound at once and reach the parameters (and so the host) from the message
    // thread.
    const auto& preset = nightmoor::getFactoryPresets()[19].patch;
    // renderContext already holds preset 19's macros, so the audio uses them before any parameter
    // moves.
    EXPECT_NEAR (twins.with.processor->renderContext.sway, preset.macroSway, 1.0e-6f);
    EXPECT_NEAR (twins.with.processor->renderContext.age, preset.macroAge, 1.0e-6f);
    EXPECT_NEAR (getParameterPlainValue (twins.with.processor->apvts, ParamID::sway), 44.0f, 1.0e-3f) << "not yet published";

    // publish() is the message-thread step that copies the audio thread's change into the
    // parameters.
    twins.with.processor->midiLearn.publish();
    EXPECT_NEAR (getParameterPlainValue (twins.with.processor->apvts, ParamID::sway), preset.macroSway * 100.0f, 1.0e-3f);
    EXPECT_NEAR (getParameterPlainValue (twins.with.processor->apvts, ParamID::age), preset.macroAge * 100.0f, 1.0e-3f);
}

TEST (ProgramChange, ProgramsPastTheBankAndBankSelectChangeNothing)
{
    // Program 34 is past the last preset and 127 far past it; controllers 0 and 32 are the two
    // bank select messages.
    juce::MidiBuffer ignored;
    ignored.addEvent (juce::MidiMessage::programChange (1, 34), 10);
    ignored.addEvent (juce::MidiMessage::programChange (3, 127), 20);
    ignored.addEvent (juce::MidiMessage::controllerEvent (1, 0, 1), 30); // bank select: there is one bank
    ignored.addEvent (juce::MidiMessage::controllerEvent (1, 32, 5), 31);

    Twins twins;
    const auto changed = twins.render (ignored, 0.2, twins.with);
    const auto unchanged = twins.render ({}, 0.2, twins.without);

    // Ignored messages must leave the audio identical sample for sample, the program at 0 and,
    // even after publish(), nothing to undo.
    EXPECT_EQ (changed, unchanged);
    EXPECT_EQ (twins.with.processor->getCurrentProgram(), 0);
    twins.with.processor->midiLearn.publish();
    EXPECT_FALSE (twins.with.processor->history.manager.canUndo());
}

TEST (ProgramChange, OnAnyChannelTheLastOfABlockWinsAndKeysAfterItPlayTheNewPreset)
{
    ProcessorHarness h;
    // Program 7 on channel 5 at sample 10, then program 26 on channel 16 at sample 20, then a note
    // at sample 30; only the later change may stick, and the note must start on preset 26.
    auto midi = programChange (7, 10, 5);
    midi.addEvent (juce::MidiMessage::programChange (16, 26), 20);
    midi.addEvent (juce::MidiMessage::noteOn (1, 72, 0.8f), 30);
    h.renderBlock (midi);
    h.renderSeconds (0.05);

    EXPECT_EQ (h.processor->getCurrentProgram(), 26);
    EXPECT_EQ (h.activeVoices(), 1);
    // cutoffHz comes from preset 26's patch, which shows that the note plays the new preset.
    EXPECT_EQ (h.processor->renderContext.patch.cutoffHz, nightmoor::getFactoryPresets()[26].patch.cutoffHz);
}

TEST (ProgramChange, IsOneUndoStepAndTheHostHearsOfTheNewProgram)
{
    ProcessorHarness h;
    auto& p = *h.processor;
    // neon is moved to 80 so that undo must bring back an edited value, not a preset's.
    setParameterPlainValue (p.apvts, ParamID::neon, 80.0f); // an edit the preset load discards
    const auto before = macrosOf (p);

    HostListener host;
    p.addListener (&host);
    h.renderBlock (programChange (4, 0));
    // Listeners stay silent until publish(), which runs on the message thread.
    EXPECT_FALSE (host.programChanged) << "nothing reaches the host from the audio thread";
    p.midiLearn.publish();
    p.removeListener (&host);

    EXPECT_EQ (p.getCurrentProgram(), 4);
    const auto loaded = macrosOf (p);
    // Preset 4's macros as plain values, in macroIds order.
    const float expected[] = { 20, 34, 66, 84, 16, 10 };

    for (size_t i = 0; i < 6; ++i)
        EXPECT_NEAR (loaded[i], expected[i], 1.0e-3f) << *macroIds[i];

    EXPECT_TRUE (host.programChanged);
    ASSERT_TRUE (p.history.manager.canUndo());

    // Undo must restore program 0 and every macro as it was before, including the edited neon of
    // 80.
    p.history.manager.undo();
    h.renderSeconds (0.02);
    EXPECT_EQ (p.getCurrentProgram(), 0);
    EXPECT_EQ (macrosOf (p), before);

    // Redo reapplies preset 4, whose neon is 66 in the expected array.
    p.history.manager.redo();
    EXPECT_EQ (p.getCurrentProgram(), 4);
    EXPECT_NEAR (getParameterPlainValue (p.apvts, ParamID::neon), 66.0f, 1.0e-3f);
}

TEST (ProgramChange, TheAudioThreadAllocatesNothingAndTheStateIsTheEditorsChoiceByteForByte)
{
    ProcessorHarness h;
    h.renderSeconds (0.1, chordOf ({ 48, 55 }));

    // The change mid-block, then keys during the fade and after the cut.
    std::vector<juce::MidiBuffer> blocks { programChange (26, 17), chordOf ({ 60 }), {}, {}, chordOf ({ 64 }) };

    // Each block gets its own AllocationCounter, so a nonzero count points at one block: the
    // change at sample 17, a note during the fade, the silent blocks, or a note after the cut.
    for (auto& midi : blocks)
    {
        const nightmoor::test::AllocationCounter allocations;
        h.processor->processBlock (h.buffer, midi);
        EXPECT_EQ (allocations.count(), 0u);
    }

    // Only notes 60 and 64 remain; the change cut both chord voices.
    EXPECT_EQ (h.activeVoices(), 2);

    // publish() runs first so that the parameters hold preset 26 when the state is saved.
    h.processor->midiLearn.publish();

    NightmoorSwayAudioProcessor chosen;
    chosen.chooseFactoryPreset (26);

    juce::MemoryBlock viaMidi, viaEditor;
    h.processor->getStateInformation (viaMidi);
    chosen.getStateInformation (viaEditor);
    // Byte equality means the MIDI path leaves the same saved program, parameters and properties
    // as chooseFactoryPreset.
    EXPECT_EQ (viaMidi, viaEditor);
}

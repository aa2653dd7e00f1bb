/*
 * These tests cover MIDI learn, moving between the message thread and the audio thread.
 * learnMidiController arms a knob. The next learnable controller in a rendered block is bound to
 * that knob and sets its sound within that same block. Only publish(), called here as the message
 * thread would call it, carries the binding and the value on to the parameter, the host's
 * gestures, the undo history and the saved state. The tests therefore keep that order (arm,
 * render, publish), comparing audio sample by sample against a reference and checking reserved
 * controllers, exclusive bindings, undo, bypass and hostile saved maps.
 */
#include "processor/Parameters.h"
#include "support/ParameterHost.h"
#include "support/ProcessorHarness.h"

#include <gtest/gtest.h>

using nightmoor::MidiLearn;
using nightmoor::getParameterPlainValue;
using nightmoor::setParameterPlainValue;
using nightmoor::test::ParameterEventRecorder;
using nightmoor::test::ProcessorHarness;
namespace ParamID = nightmoor::ParamID;

namespace
{
// Knob indices into the seven-slot map; the map literals below put age at index 5 and the volume
// knob at index 6.
constexpr int swayKnob = 0;
constexpr int neonKnob = 2;

// The event sits `offset` samples into the block, on MIDI channel `channel` (1 by default).
juce::MidiBuffer controller (int number, int value, int channel = 1, int offset = 0)
{
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::controllerEvent (channel, number, value), offset);
    return midi;
}

// The knob's controller learnt as a user does: learn from the menu, then the controller moves.
void learn (ProcessorHarness& h, int knob, int number, int value = 0)
{
    h.processor->learnMidiController (knob);
    h.renderBlock (controller (number, value));
    h.processor->midiLearn.publish();
}

// Reads the parameter in its plain units (percent, dB), not the host's normalised 0..1 value.
float plain (ProcessorHarness& h, const juce::String& id) { return getParameterPlainValue (h.processor->apvts, id); }
} // namespace

TEST (MidiLearn, ALearntControllerSoundsInItsOwnBlockAndThenReachesTheParameter)
{
    struct Case
    {
        int knob;
        // A reference to the ParamID constants, so each case borrows the id rather than holding
        // its own copy.
        const juce::String& id;
        int value;
        float expected;
    };

    // Worked values: 64 / 127 of sway's 0..100 is 50.39, which lands on 50.4. For the volume knob
    // the range is -24..12 dB, so 90 / 127 of 36 dB above -24 is about 1.51, asserted as 1.5.
    const Case cases[] = { { swayKnob, ParamID::sway, 0, 0.0f },
                           { swayKnob, ParamID::sway, 64, 50.4f },
                           { swayKnob, ParamID::sway, 127, 100.0f },
                           { 5, ParamID::age, 127, 100.0f },
                           { MidiLearn::volumeKnob, ParamID::outputGain, 0, -24.0f },
                           { MidiLearn::volumeKnob, ParamID::outputGain, 127, 12.0f },
                           { MidiLearn::volumeKnob, ParamID::outputGain, 90, 1.5f } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.id + " " + juce::String (c.value));

        // The reference sets the parameter itself; the other instance gets the controller in
        // the block where the note starts. Both must play the same samples.
        ProcessorHarness reference, learnt;
        // The learning message itself carries value 0, so learnt's parameter moves to its minimum
        // before the note.
        learn (learnt, c.knob, 21);
        ASSERT_EQ (learnt.processor->midiLearn.getController (c.knob), 21);
        // Copies that minimum into the reference, so both instances start the note from the same
        // setting.
        setParameterPlainValue (reference.processor->apvts, c.id, plain (learnt, c.id));
        // Gives the reference one rendered block too, keeping both instances at the same point in
        // time.
        reference.renderBlock (controller (21, 0));

        // The parameter as the host sees it before publish(); the controller below must not change
        // it.
        const auto before = plain (learnt, c.id);
        setParameterPlainValue (reference.processor->apvts, c.id, c.expected);

        auto midi = ProcessorHarness::noteOn (48);
        // The controller arrives on channel 9 at sample 100, yet the reference had its value
        // before the block began. Equal output therefore means a learnt controller acts on any
        // channel and from the start of the block it arrives in.
        midi.addEvents (controller (21, c.value, 9, 100), 0, -1, 0);
        const auto heard = learnt.renderBlock (midi);
        const auto expected = reference.renderBlock (ProcessorHarness::noteOn (48));

        // Exact float equality: any difference in when or how the value is applied would show.
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < heard.getNumSamples(); ++i)
                ASSERT_EQ (heard.getSample (ch, i), expected.getSample (ch, i)) << "channel " << ch << ", sample " << i;

        // The host, the editor and the saved state see it once the message thread has run.
        EXPECT_EQ (plain (learnt, c.id), before);
        learnt.processor->midiLearn.publish();
        EXPECT_NEAR (plain (learnt, c.id), c.expected, 1.0e-4f);
        // valueFor reports the same plain value the parameter now holds.
        EXPECT_EQ (learnt.processor->midiLearn.valueFor (c.knob), plain (learnt, c.id));

        // Saving after publish() and loading into a fresh instance must bring the new value
        // across.
        juce::MemoryBlock state;
        learnt.processor->getStateInformation (state);
        ProcessorHarness restored;
        restored.processor->setStateInformation (state.getData(), (int) state.getSize());
        EXPECT_NEAR (plain (restored, c.id), c.expected, 1.0e-4f);
    }
}

TEST (MidiLearn, TheHostSeesOneGestureWhileTheControllerMoves)
{
    ProcessorHarness h;
    learn (h, neonKnob, 74, 10);
    auto& learning = h.processor->midiLearn;

    // Publishing repeatedly with nothing moving lets the gesture started by the learning message
    // end before recording begins.
    for (int i = 0; i < 20; ++i)
        learning.publish(); // the learning message's own move, then rest

    // Attached only now, so the recorder sees only the rounds below.
    ParameterEventRecorder recorder (*h.processor);
    const auto neonIndex = h.processor->apvts.getParameter (ParamID::neon)->getParameterIndex();

    // Several moves per round, rounds without a move shorter than the rest that ends a gesture.
    for (int round = 0; round < 12; ++round)
    {
        // Two moves per round but only two publishes, too few idle publishes to end the gesture.
        h.renderBlock (controller (74, 20 + round));
        h.renderBlock (controller (74, 40 + round));
        learning.publish();
        learning.publish();
    }

    using Kind = ParameterEventRecorder::Kind;
    ASSERT_FALSE (recorder.events.empty());
    EXPECT_EQ (recorder.events.front().kind, Kind::begin);

    for (const auto& event : recorder.events)
    {
        EXPECT_EQ (event.parameterIndex, neonIndex);
        EXPECT_NE (event.kind, Kind::end);
    }

    // One value per round although the controller moved twice, so each publish sends only the
    // latest value.
    EXPECT_EQ (std::count_if (recorder.events.begin(), recorder.events.end(), [] (auto& e) { return e.kind == Kind::value; }), 12);
    EXPECT_FLOAT_EQ (recorder.events.back().value, 0.402f) << "51 / 127 of the range, on the parameter's 0.1 % steps";

    // At rest, the gesture ends.
    for (int i = 0; i < 10; ++i)
        learning.publish();

    EXPECT_EQ (recorder.events.back().kind, Kind::end);
    EXPECT_EQ (std::count_if (recorder.events.begin(), recorder.events.end(), [] (auto& e) { return e.kind == Kind::end; }), 1);
}

// Each message is sent to a knob waiting to learn; none may bind, and the knob keeps waiting.
TEST (MidiLearn, ReservedControllersAndThePitchWheelAreNeverLearnt)
{
    const std::pair<const char*, juce::MidiMessage> reserved[] = {
        { "sustain", juce::MidiMessage::controllerEvent (1, 64, 127) },
        { "sostenuto", juce::MidiMessage::controllerEvent (1, 66, 127) },
        { "all sound off", juce::MidiMessage::allSoundOff (1) },
        { "reset all controllers", juce::MidiMessage::controllerEvent (1, 121, 0) },
        { "all notes off", juce::MidiMessage::allNotesOff (1) },
        { "pitch wheel", juce::MidiMessage::pitchWheel (1, 12000) },
        { "note", juce::MidiMessage::noteOn (1, 60, 0.5f) },
        { "channel pressure", juce::MidiMessage::channelPressureChange (1, 90) },
    };

    for (const auto& [name, message] : reserved)
    {
        SCOPED_TRACE (name);
        ProcessorHarness h;
        h.processor->learnMidiController (neonKnob);

        juce::MidiBuffer midi;
        midi.addEvent (message, 0);
        h.renderBlock (midi);
        h.processor->midiLearn.publish();

        EXPECT_EQ (h.processor->midiLearn.getMap(), MidiLearn::noMap);
        EXPECT_EQ (h.processor->midiLearn.getLearningKnob(), neonKnob) << "still waiting";

        // ...for the next learnable controller.
        h.renderBlock (controller (1, 0));
        EXPECT_EQ (h.processor->midiLearn.getController (neonKnob), 1);
        EXPECT_EQ (h.processor->midiLearn.getLearningKnob(), MidiLearn::none);
    }

    // Nor can they be given to a knob any other way.
    NightmoorSwayAudioProcessor p;

    // Reserved numbers and numbers outside 0..127 are refused by setController as well.
    for (const auto number : { 64, 66, 120, 121, 123, -2, 128, 1000 })
    {
        p.midiLearn.setController (swayKnob, number);
        EXPECT_EQ (p.midiLearn.getController (swayKnob), MidiLearn::none) << number;
    }

    // The learnable numbers right next to the reserved ones and the ends of the range.
    EXPECT_TRUE (MidiLearn::canLearn (0));
    EXPECT_TRUE (MidiLearn::canLearn (65));
    EXPECT_TRUE (MidiLearn::canLearn (122));
    EXPECT_TRUE (MidiLearn::canLearn (127));
}

TEST (MidiLearn, OneControllerDrivesOneKnob)
{
    ProcessorHarness h;
    auto& learning = h.processor->midiLearn;
    learn (h, swayKnob, 74);
    learn (h, neonKnob, 71);
    // Binding 74 to NEON takes it off SWAY, and NEON's old 71 is released, leaving a single
    // binding.
    learn (h, neonKnob, 74); // moved from SWAY; NEON gives up 71

    EXPECT_EQ (learning.getMap(), (MidiLearn::Map { MidiLearn::none, MidiLearn::none, 74, MidiLearn::none, MidiLearn::none,
                                                    MidiLearn::none, MidiLearn::none }));

    const auto sway = plain (h, ParamID::sway);
    // 74 now moves NEON to its top; 71 is unbound, so SWAY keeps its value.
    h.renderBlock (controller (74, 127));
    h.renderBlock (controller (71, 0));
    learning.publish();
    EXPECT_EQ (plain (h, ParamID::sway), sway);
    EXPECT_EQ (plain (h, ParamID::neon), 100.0f);

    // The same by hand, as undo and a restored state do it.
    learning.setController (MidiLearn::volumeKnob, 74);
    EXPECT_EQ (learning.getController (neonKnob), MidiLearn::none);
    EXPECT_EQ (learning.getController (MidiLearn::volumeKnob), 74);
}

TEST (MidiLearn, ANewLearnOrACancelReplacesTheWaitingOne)
{
    ProcessorHarness h;
    auto& learning = h.processor->midiLearn;

    h.processor->learnMidiController (swayKnob);
    // The second learn replaces the first, so controller 7 below goes to the volume knob only.
    h.processor->learnMidiController (MidiLearn::volumeKnob);
    EXPECT_EQ (learning.getLearningKnob(), MidiLearn::volumeKnob);
    h.renderBlock (controller (7, 100));
    EXPECT_EQ (learning.getMap(), (MidiLearn::Map { MidiLearn::none, MidiLearn::none, MidiLearn::none, MidiLearn::none,
                                                    MidiLearn::none, MidiLearn::none, 7 }));

    h.processor->learnMidiController (swayKnob);
    // Cancelling right after arming means controller 1 in the next block binds to nothing.
    learning.cancelLearning();
    h.renderBlock (controller (1, 100));
    EXPECT_EQ (learning.getController (swayKnob), MidiLearn::none);
    EXPECT_EQ (learning.getLearningKnob(), MidiLearn::none);
}

TEST (MidiLearn, LearnAndForgetAreUndoStepsThatLeaveTheKnobsWhereTheyAre)
{
    ProcessorHarness h;
    auto& learning = h.processor->midiLearn;
    auto& history = h.processor->history.manager;

    learn (h, swayKnob, 74);
    // The learning message's value 127 also moves NEON to 100.
    learn (h, neonKnob, 74, 127); // the learning message also moves the knob
    EXPECT_EQ (plain (h, ParamID::neon), 100.0f);
    EXPECT_EQ (history.getUndoDescription(), "Learn MIDI CC");

    h.processor->forgetMidiController (neonKnob);
    EXPECT_EQ (learning.getController (neonKnob), MidiLearn::none);
    EXPECT_EQ (history.getUndoDescription(), "Forget MIDI CC");

    // Forgetting a knob without a controller leaves nothing to take back.
    h.processor->forgetMidiController (neonKnob);
    EXPECT_EQ (history.getUndoDescription(), "Forget MIDI CC");

    ASSERT_TRUE (history.undo());
    EXPECT_EQ (learning.getController (neonKnob), 74);
    // Undoing the learn gives 74 back to SWAY, the knob it was taken from.
    ASSERT_TRUE (history.undo());
    EXPECT_EQ (learning.getController (neonKnob), MidiLearn::none);
    EXPECT_EQ (learning.getController (swayKnob), 74) << "back where it was moved from";
    // Undo restores bindings only; the parameter value the learning message set stays.
    EXPECT_EQ (plain (h, ParamID::neon), 100.0f) << "the knob stays";

    ASSERT_TRUE (history.redo());
    EXPECT_EQ (learning.getController (neonKnob), 74);
    EXPECT_EQ (learning.getController (swayKnob), MidiLearn::none);

    // Undoing the redone learn and then SWAY's learn leaves no bindings at all.
    ASSERT_TRUE (history.undo());
    ASSERT_TRUE (history.undo());
    EXPECT_EQ (learning.getMap(), MidiLearn::noMap);
}

TEST (MidiLearn, ALearnTheAudioThreadCompletedIsFiledBeforeTheNextMenuAction)
{
    ProcessorHarness h;
    auto& history = h.processor->history.manager;

    // No publish() between the controller and the next menu choice.
    h.processor->learnMidiController (swayKnob);
    h.renderBlock (controller (74, 3));
    // The forget must first file the learn the audio thread completed, giving two undo steps in
    // that order.
    h.processor->forgetMidiController (swayKnob);

    ASSERT_TRUE (history.undo());
    EXPECT_EQ (h.processor->midiLearn.getController (swayKnob), 74);
    ASSERT_TRUE (history.undo());
    EXPECT_EQ (h.processor->midiLearn.getController (swayKnob), MidiLearn::none);
    EXPECT_FALSE (history.canUndo());
}

TEST (MidiLearn, WorksWhileBypassedAndThroughTheHostsBypass)
{
    for (const auto hostBypass : { false, true })
    {
        ProcessorHarness h;
        // Covers both bypass paths: the plugin's own bypass parameter set to 1 with normal
        // rendering, or the parameter left at 0 and the host calling processBlockBypassed.
        setParameterPlainValue (h.processor->apvts, ParamID::bypass, hostBypass ? 0.0f : 1.0f);
        h.processor->learnMidiController (neonKnob);

        auto midi = controller (30, 127);
        if (hostBypass)
            h.processor->processBlockBypassed (h.buffer, midi);
        else
            h.renderBlock (midi);

        h.processor->midiLearn.publish();
        EXPECT_EQ (h.processor->midiLearn.getController (neonKnob), 30) << hostBypass;
        EXPECT_EQ (plain (h, ParamID::neon), 100.0f) << hostBypass;
    }
}

TEST (MidiLearn, MapsTravelInTheSavedStateAndHostileEntriesAreDropped)
{
    ProcessorHarness source;
    learn (source, swayKnob, 74);
    learn (source, MidiLearn::volumeKnob, 7);
    juce::MemoryBlock saved;
    source.processor->getStateInformation (saved);

    ProcessorHarness target;
    // Target's own binding must not survive: the restored map replaces it rather than merging.
    learn (target, neonKnob, 20);
    target.processor->setStateInformation (saved.getData(), (int) saved.getSize());
    EXPECT_EQ (target.processor->midiLearn.getMap(), source.processor->midiLearn.getMap());

    // And the restored map plays.
    target.renderBlock (controller (74, 127));
    target.processor->midiLearn.publish();
    EXPECT_EQ (plain (target, ParamID::sway), 100.0f);

    const auto entry = [] (const char* parameter, const char* number)
    { return juce::String ("<CC parameter=\"") + parameter + "\" number=\"" + number + "\"/>"; };

    struct Case
    {
        juce::String entries;
        MidiLearn::Map expected;
    };

    // Cases of saved entries. Numbers out of range, overflowing or not plain integers are dropped.
    // So are non-knob or unknown names and reserved numbers. A knob keeps its first valid entry,
    // and a number already taken is not given again. Elements lacking an attribute, with another
    // tag or nested inside a CC are ignored.
    constexpr auto n = MidiLearn::none;
    const Case cases[] = {
        { entry ("sway", "74") + entry ("output_gain", "0"), { 74, n, n, n, n, n, 0 } },
        { entry ("sway", "128") + entry ("neon", "-1") + entry ("age", "99999999999") + entry ("punch", "4294967370"), MidiLearn::noMap },
        { entry ("sway", "7x") + entry ("neon", " 7") + entry ("age", "7.0") + entry ("space", "") + entry ("fright", "1e2"), MidiLearn::noMap },
        { entry ("tempo_sync", "1") + entry ("theme", "2") + entry ("bypass", "3") + entry ("nonsense", "4") + entry ("", "5"), MidiLearn::noMap },
        { entry ("sway", "64") + entry ("sway", "66") + entry ("sway", "120") + entry ("sway", "121") + entry ("sway", "123"), MidiLearn::noMap },
        { entry ("sway", "1") + entry ("sway", "2") + entry ("neon", "1") + entry ("neon", "3"), { 1, n, 3, n, n, n, n } },
        { "<CC parameter=\"sway\"/><CC number=\"5\"/><OTHER parameter=\"age\" number=\"9\"/>" + entry ("age", "10"), { n, n, n, n, n, 10, n } },
        { "<CC parameter=\"sway\" number=\"3\"><CC parameter=\"neon\" number=\"4\"/></CC>", { 3, n, n, n, n, n, n } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.entries);
        const auto xml = juce::parseXML ("<NightmoorSwayState version=\"1.0.0\" factoryPresetIndex=\"4\"><MIDI_LEARN>" + c.entries
                                         + "</MIDI_LEARN></NightmoorSwayState>");
        ASSERT_NE (xml, nullptr);
        juce::MemoryBlock block;
        juce::AudioProcessor::copyXmlToBinary (*xml, block);

        NightmoorSwayAudioProcessor p;
        // A binding made before loading; every case shows it gone afterwards, including those
        // whose saved map is empty.
        p.midiLearn.setController (MidiLearn::volumeKnob, 11);
        p.setStateInformation (block.getData(), (int) block.getSize());

        // The rest of the state, here the factory preset index, still loads however many entries
        // are dropped.
        EXPECT_EQ (p.getCurrentProgram(), 4);
        EXPECT_EQ (p.midiLearn.getMap(), c.expected);
        EXPECT_TRUE (nightmoor::test::isWholeMap (p.midiLearn.getMap()));
    }
}

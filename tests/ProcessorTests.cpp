/*
 * Checks the Nightmoor Sway processor as a host would drive it: its fixed host-facing answers, the
 * factory bank exposed as programs, the beat clock and tempo following, notes pushed through the
 * live input queue, both bypass paths, pitch, determinism and block-size independence of the
 * rendered sound, and the absence of heap allocation in processBlock. Most tests build a fresh
 * ProcessorHarness, move parameters through setParameterPlainValue on the processor's apvts,
 * render blocks with MIDI, and then read back active voices, the meter, renderContext or the free
 * beat position. The expected numbers assume the harness default of 48 kHz with 256-sample blocks,
 * as the tempo checks show. Apart from the macroIds table and two helpers, tests share no state.
 */
#include "presets/FactoryPresets.h"
#include "processor/Parameters.h"
#include "support/AllocationCounter.h"
#include "support/Measure.h"
#include "support/ProcessorHarness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>

using nightmoor::getParameterPlainValue;
using nightmoor::setParameterPlainValue;
using nightmoor::test::ProcessorHarness;
namespace ParamID = nightmoor::ParamID;

namespace
{
// The six macro parameter IDs in a fixed order; the expected positions in
// StartsOnTheFirstPresetsMacroPositions and the random index in the real-time test both rely on
// this order.
const juce::String* const macroIds[] = { &ParamID::sway, &ParamID::fright, &ParamID::neon,
                                         &ParamID::punch, &ParamID::space, &ParamID::age };

// One block of MIDI through the bypass parameter, or through the host's bypass call.
void renderOneBypassedBlock (ProcessorHarness& h, const juce::MidiBuffer& midi, bool hostBypass)
{
    // The host path goes straight to processBlockBypassed with the harness buffer. That call takes
    // the MIDI by non-const reference, so a copy is passed and the caller's buffer stays
    // untouched.
    if (hostBypass)
    {
        auto copy = midi;
        h.processor->processBlockBypassed (h.buffer, copy);
        return;
    }

    // The parameter path switches bypass on for exactly one rendered block and then off again, so
    // the block after this helper runs unbypassed.
    setParameterPlainValue (h.processor->apvts, ParamID::bypass, 1.0f);
    h.renderBlock (midi);
    setParameterPlainValue (h.processor->apvts, ParamID::bypass, 0.0f);
}

// RMS level in decibels of the samples from index from to the end. Silence maps to the -200 dB
// floor rather than minus infinity, so comparisons against it stay finite.
double rmsDb (const std::vector<float>& x, size_t from = 0)
{
    // The unsigned difference is taken first and then cast, so from is expected to be no larger
    // than x.size().
    const auto n = (int) (x.size() - from);
    return juce::Decibels::gainToDecibels (nightmoor::test::rmsOf (x.data() + from, n), -200.0);
}
} // namespace

// Pins what the processor reports to a host before any preparing: MIDI in but no MIDI out, no
// input channels and two outputs, an 8-second tail, an editor, no host-visible bypass parameter
// and eleven parameters.
TEST (Processor, AnswersTheHostWithFixedFacts)
{
    NightmoorSwayAudioProcessor p;

    EXPECT_EQ (p.getName(), "Nightmoor Sway");
    EXPECT_TRUE (p.acceptsMidi());
    EXPECT_FALSE (p.producesMidi());
    EXPECT_FALSE (p.isMidiEffect());
    EXPECT_DOUBLE_EQ (p.getTailLengthSeconds(), 8.0);
    EXPECT_TRUE (p.hasEditor());
    EXPECT_EQ (p.getBypassParameter(), nullptr);
    EXPECT_EQ (p.getTotalNumInputChannels(), 0);
    EXPECT_EQ (p.getTotalNumOutputChannels(), 2);
    EXPECT_EQ (p.getParameters().size(), 11);
}

// The bank from getFactoryPresets is expected to hold 34 presets, with program names read straight
// from it in the same order.
TEST (Processor, ReportsTheFactoryBankAsPrograms)
{
    NightmoorSwayAudioProcessor p;
    const auto& bank = nightmoor::getFactoryPresets();

    ASSERT_EQ (p.getNumPrograms(), 34);
    EXPECT_EQ (p.getCurrentProgram(), 0);

    for (int i = 0; i < 34; ++i)
        EXPECT_EQ (p.getProgramName (i), bank[(size_t) i].name);

    // Indices outside 0..33 on either side give an empty name instead of failing.
    EXPECT_EQ (p.getProgramName (-1), "");
    EXPECT_EQ (p.getProgramName (34), "");

    // Renaming is ignored: the name still comes from the bank afterwards.
    p.changeProgramName (0, "Renamed");
    EXPECT_EQ (p.getProgramName (0), bank[0].name);
}

TEST (Processor, StartsOnTheFirstPresetsMacroPositions)
{
    NightmoorSwayAudioProcessor p;
    const float expected[] = { 44, 20, 12, 82, 4, 12 };

    for (size_t i = 0; i < 6; ++i)
        EXPECT_NEAR (getParameterPlainValue (p.apvts, *macroIds[i]), expected[i], 1.0e-3) << *macroIds[i];
}

TEST (Processor, ProgramChangesAreClampedAndMoveTheMacros)
{
    struct Case { int requested, expected; };
    // Each pair is requested program and expected program: -3 clamps up to 0 and 99 clamps down to
    // 33, the last index of the 34-entry bank, while in-range values pass through unchanged.
    const Case cases[] = { { -3, 0 }, { 99, 33 }, { 4, 4 }, { 33, 33 }, { 0, 0 } };
    const auto& bank = nightmoor::getFactoryPresets();

    for (const auto& c : cases)
    {
        NightmoorSwayAudioProcessor p;
        p.setCurrentProgram (c.requested);
        EXPECT_EQ (p.getCurrentProgram(), c.expected) << c.requested;
        // The preset stores macroSway on a 0..1 scale and the parameter is 0..100, so a stored
        // 0.44 must read back as 44.
        EXPECT_NEAR (getParameterPlainValue (p.apvts, ParamID::sway), bank[(size_t) c.expected].patch.macroSway * 100.0f, 1.0e-3);
    }
}

TEST (Processor, NextAndPreviousWrapAroundTheBank)
{
    NightmoorSwayAudioProcessor p;

    // From program 0, previous wraps to the last program, 33, and next from 33 wraps back to 0.
    p.loadPreviousFactoryPreset();
    EXPECT_EQ (p.getCurrentProgram(), 33);
    p.loadNextFactoryPreset();
    EXPECT_EQ (p.getCurrentProgram(), 0);
    p.loadNextFactoryPreset();
    EXPECT_EQ (p.getCurrentProgram(), 1);
    p.loadPreviousFactoryPreset();
    EXPECT_EQ (p.getCurrentProgram(), 0);
}

// Both runs are identical up to the switch, so the gap between their tail levels comes only from
// what the program change clears.
TEST (Processor, ProgramChangeCutsEveryVoiceAndClearsTheTailsAfterAShortFade)
{
    // Render a long reverberant chord, then either change program or merely cut the notes:
    // only the program change may also remove the echo and reverb tails.
    const auto tailAfter = [] (bool changeProgram)
    {
        ProcessorHarness h;
        // Program 3 is requested and then picked up by the next rendered block, so the later
        // setCurrentProgram (3) re-requests the program already loaded; even that counts as a
        // program change.
        h.processor->setCurrentProgram (3);
        h.renderBlock(); // takes the pending change
        // Space at its maximum gives the chord a long tail, so the untouched run stays above -50
        // dB 0.2 s later.
        setParameterPlainValue (h.processor->apvts, ParamID::space, 100.0f);

        juce::MidiBuffer chord;
        for (int note : { 60, 64, 67, 71 })
            chord.addEvent (juce::MidiMessage::noteOn (1, note, 1.0f), 0);

        h.renderSeconds (1.0, chord);
        EXPECT_EQ (h.activeVoices(), 4);

        if (changeProgram)
            h.processor->setCurrentProgram (3);
        else
            h.processor->synth.allNotesOff (0, false);

        // 0.01 s is 480 samples at 48 kHz, which is enough for the fade the program change applies
        // before it cuts the voices.
        h.renderSeconds (0.01); // the program change fades the chord out first
        EXPECT_EQ (h.activeVoices(), 0);
        return rmsDb (h.renderSeconds (0.2));
    };

    const auto withTails = tailAfter (false);
    const auto cleared = tailAfter (true);

    EXPECT_GT (withTails, -50.0);
    // The cleared tail must lie at least 20 dB below the natural one, so a merely quieter tail
    // does not pass.
    EXPECT_LT (cleared, withTails - 20.0);
}

TEST (Processor, AcceptsOnlyMonoOrStereoOutput)
{
    NightmoorSwayAudioProcessor p;
    auto layout = p.getBusesLayout();

    // Only the first output bus is swapped between layouts; mono and stereo are accepted, 5.1 and
    // a disabled bus are refused.
    for (const auto& [set, supported] : { std::pair { juce::AudioChannelSet::mono(), true },
                                          std::pair { juce::AudioChannelSet::stereo(), true },
                                          std::pair { juce::AudioChannelSet::create5point1(), false },
                                          std::pair { juce::AudioChannelSet::disabled(), false } })
    {
        layout.outputBuses.getReference (0) = set;
        EXPECT_EQ (p.checkBusesLayoutSupported (layout), supported) << set.getDescription();
    }

    // A default-built BusesLayout has no output bus at all, and that is refused too.
    juce::AudioProcessor::BusesLayout noOutputs;
    EXPECT_FALSE (p.checkBusesLayoutSupported (noOutputs));
}

//==============================================================================
TEST (BeatClock, AdvancesByTheBlockLengthInBeatsAndWrapsAbove4096)
{
    // 48000 samples at 48 kHz is one second, which at 120 bpm is 2 beats, so the clock moves from
    // 0 to 2.
    EXPECT_DOUBLE_EQ (NightmoorSwayAudioProcessor::advanceBeatClock (0.0, 48000, 120.0, 48000.0), 2.0);
    // 24000 samples is half a second, or 1 beat at 120 bpm: 4095.5 + 1 = 4096.5 lies above 4096
    // and wraps down by 4096 to 0.5.
    EXPECT_DOUBLE_EQ (NightmoorSwayAudioProcessor::advanceBeatClock (4095.5, 24000, 120.0, 48000.0), 0.5);
    // 12000 samples is half a beat and lands exactly on 4096.0, which is kept, so the wrap happens
    // only strictly above 4096.
    EXPECT_DOUBLE_EQ (NightmoorSwayAudioProcessor::advanceBeatClock (4095.5, 12000, 120.0, 48000.0), 4096.0);

    ProcessorHarness h (48000.0, 480);
    h.renderBlock();
    // One 480-sample block at 48 kHz and the 120 bpm free clock: 0.01 s times 2 beats per second
    // gives 0.02 beats.
    EXPECT_NEAR (h.processor->getFreeBeatPosition(), 2.0 * 480 / 48000.0, 1.0e-12);
}

TEST (Transport, FollowsTheHostWithinLimitsAndIgnoresNonsense)
{
    using PositionInfo = juce::AudioPlayHead::PositionInfo;
    struct Case
    {
        const char* name;
        double bpm;
        double ppq;
        bool playing;
        bool sync;
        double expectedBpm;
        bool expectHostPosition;
        bool expectPlaying;
    };
    const auto nan = std::numeric_limits<double>::quiet_NaN();
    const auto inf = std::numeric_limits<double>::infinity();
    // Host tempos are clamped to 30..300 bpm and non-finite ones fall back to 120. A non-finite
    // host position means the free clock's position is used instead, and with tempo sync off
    // neither the host position nor its play state is followed, even though the host tempo still
    // is.
    const Case cases[] = {
        { "plain", 97.0, 8.5, true, true, 97.0, true, true },
        { "slow", 10.0, 8.5, true, true, 30.0, true, true },
        { "fast", 400.0, 8.5, true, true, 300.0, true, true },
        { "nan tempo", nan, 8.5, true, true, 120.0, true, true },
        { "infinite tempo", inf, 8.5, true, true, 120.0, true, true },
        { "nan position", 97.0, nan, true, true, 97.0, false, true },
        { "sync off", 97.0, 8.5, true, false, 97.0, false, false },
    };

    for (const auto& c : cases)
    {
        ProcessorHarness h;
        nightmoor::test::TestPlayHead playHead;
        PositionInfo info;
        info.setBpm (c.bpm);
        info.setPpqPosition (c.ppq);
        info.setIsPlaying (c.playing);
        playHead.info = info;
        h.processor->setPlayHead (&playHead);
        setParameterPlainValue (h.processor->apvts, ParamID::tempoSync, c.sync ? 1.0f : 0.0f);

        // Two blocks are rendered so that renderContext, which is filled at the start of a block,
        // reflects a block that saw the play head, and freeBefore holds the free clock at the
        // start of that second block.
        h.renderBlock();
        h.renderBlock();
        const auto& context = h.processor->renderContext;
        const auto freeBefore = context.freeBeatPosition;

        EXPECT_DOUBLE_EQ (context.bpm, c.expectedBpm) << c.name;
        EXPECT_EQ (context.hostPlaying, c.expectPlaying) << c.name;
        EXPECT_DOUBLE_EQ (context.beatPosition, c.expectHostPosition ? c.ppq : freeBefore) << c.name;
        EXPECT_TRUE (std::isfinite (h.processor->getFreeBeatPosition())) << c.name;
        // The free clock keeps running under every case, advancing by one 256-sample block at the
        // effective tempo; for example, at 97 bpm that is 256 × 97 / 2 880 000 beats.
        EXPECT_NEAR (h.processor->getFreeBeatPosition() - freeBefore, 256 * c.expectedBpm / (60.0 * 48000.0), 1.0e-9) << c.name;
        h.processor->setPlayHead (nullptr);
    }
}

TEST (Transport, WithoutAPlayHeadRunsTheFreeClockAt120Bpm)
{
    ProcessorHarness h;
    h.renderBlock();
    h.renderBlock();
    EXPECT_DOUBLE_EQ (h.processor->renderContext.bpm, 120.0);
    EXPECT_FALSE (h.processor->renderContext.hostPlaying);
    EXPECT_DOUBLE_EQ (h.processor->renderContext.beatPosition, h.processor->renderContext.freeBeatPosition);
    // Two 256-sample blocks at 48 kHz and 120 bpm, or 2 beats per second, give 2 × 2 × 256 / 48000
    // ≈ 0.0213 beats.
    EXPECT_NEAR (h.processor->getFreeBeatPosition(), 2 * 2.0 * 256 / 48000.0, 1.0e-12);
}

TEST (Transport, WithoutAHostTempoTheFallbackTempoIsUsedAndAHostTempoWins)
{
    using PositionInfo = juce::AudioPlayHead::PositionInfo;
    struct Case
    {
        const char* name;
        double fallback;
        std::optional<double> hostBpm; // none: a play head without a tempo
        bool withPlayHead;
        double expectedBpm;
    };
    // The fallback tempo is used when there is no play head or the play head gives no tempo. It
    // goes through the same 30..300 clamp and NaN-to-120 rule as a host tempo, and a host tempo
    // overrides it.
    const Case cases[] = {
        { "no play head", 92.0, std::nullopt, false, 92.0 },
        { "play head without tempo", 92.0, std::nullopt, true, 92.0 },
        { "host tempo wins", 92.0, 140.0, true, 140.0 },
        { "fallback clamped low", 5.0, std::nullopt, false, 30.0 },
        { "fallback clamped high", 1000.0, std::nullopt, false, 300.0 },
        { "nonsense fallback", std::numeric_limits<double>::quiet_NaN(), std::nullopt, false, 120.0 },
    };

    for (const auto& c : cases)
    {
        ProcessorHarness h;
        nightmoor::test::TestPlayHead playHead;
        PositionInfo info;
        // Leaving the bpm unset gives a PositionInfo whose tempo is absent, which is the "play
        // head without tempo" case.
        if (c.hostBpm.has_value())
            info.setBpm (*c.hostBpm);
        playHead.info = info;
        h.processor->setPlayHead (c.withPlayHead ? &playHead : nullptr);
        h.processor->setFallbackTempo (c.fallback);

        const auto before = h.processor->getFreeBeatPosition();
        h.renderBlock();
        EXPECT_DOUBLE_EQ (h.processor->renderContext.bpm, c.expectedBpm) << c.name;
        EXPECT_NEAR (h.processor->getFreeBeatPosition() - before, 256 * c.expectedBpm / (60.0 * 48000.0), 1.0e-9) << c.name;
        // The play head is a local object, so it is detached before it goes out of scope at the
        // end of the iteration.
        h.processor->setPlayHead (nullptr);
    }
}

//==============================================================================
TEST (LiveInput, NotesPushedFromTheMessageThreadPlayLikeMidiInputAndObeyBypass)
{
    ProcessorHarness h;
    auto& live = h.processor->liveInput;

    // push returns whether the message was queued; the queued note reaches the synth at the next
    // rendered block.
    ASSERT_TRUE (live.push (juce::MidiMessage::noteOn (1, 60, 0.8f)));
    h.renderBlock();
    EXPECT_EQ (h.activeVoices(), 1);

    ASSERT_TRUE (live.push (juce::MidiMessage::noteOff (1, 60)));
    h.renderSeconds (3.0);
    EXPECT_EQ (h.activeVoices(), 0);

    // Alongside the host's own notes in the same block.
    ASSERT_TRUE (live.push (juce::MidiMessage::noteOn (1, 64, 0.8f)));
    // The live note 64 and the host's note 67 at sample offset 100 are merged into one block,
    // giving two voices.
    h.renderBlock (ProcessorHarness::noteOn (67, 0.8f, 100));
    EXPECT_EQ (h.activeVoices(), 2);
    // The live queue's all-notes-off releases 64 while the host releases 67, and both voices must
    // be free after three seconds of release.
    live.push (juce::MidiMessage::allNotesOff (1));
    h.renderBlock (ProcessorHarness::noteOff (67));
    h.renderSeconds (3.0);
    EXPECT_EQ (h.activeVoices(), 0);

    // Bypassed, a key pressed plays nothing; one released is let go.
    setParameterPlainValue (h.processor->apvts, ParamID::bypass, 1.0f);
    // While bypassed, a queued note-on is dropped and starts no voice.
    live.push (juce::MidiMessage::noteOn (1, 62, 0.8f));
    h.renderBlock();
    EXPECT_EQ (h.activeVoices(), 0);
    setParameterPlainValue (h.processor->apvts, ParamID::bypass, 0.0f);
    live.push (juce::MidiMessage::noteOn (1, 62, 0.8f));
    h.renderBlock();
    setParameterPlainValue (h.processor->apvts, ParamID::bypass, 1.0f);
    // A note-off queued during bypass is still delivered, so the note struck before bypass is
    // released and no voice hangs.
    live.push (juce::MidiMessage::noteOff (1, 62));
    h.renderBlock();
    setParameterPlainValue (h.processor->apvts, ParamID::bypass, 0.0f);
    h.renderSeconds (3.0);
    EXPECT_EQ (h.activeVoices(), 0);
}

TEST (LiveInput, RefusesWhatItCannotCarryAndDropsWhenFull)
{
    nightmoor::LiveMidiInput live;
    const juce::uint8 sysex[] = { 1, 2, 3 };
    // System exclusive messages are refused outright by push.
    EXPECT_FALSE (live.push (juce::MidiMessage::createSysExMessage (sysex, 3)));

    auto accepted = 0;
    // 2000 note-ons with no collect in between are more than the queue holds, so some pushes must
    // fail while earlier ones succeed.
    for (int i = 0; i < 2000; ++i)
        accepted += live.push (juce::MidiMessage::noteOn (1, i % 128, 0.5f)) ? 1 : 0;

    EXPECT_GT (accepted, 0);
    EXPECT_LT (accepted, 2000);

    juce::MidiBuffer host;
    // The host buffer is empty, so everything collect returns is what was queued: exactly the
    // accepted count, none lost or doubled.
    EXPECT_EQ (live.collect (host, { 0, 120.0, 48000.0, 0 }).getNumEvents(), accepted);
    // With the queue drained, collect hands back a reference to the host's own buffer, which the
    // address comparison confirms.
    EXPECT_EQ (&live.collect (host, { 0, 120.0, 48000.0, 0 }), &host); // nothing waiting: the host's buffer as it is
}

//==============================================================================
TEST (Bypass, SilencesAndDropsNewNotesWhileTheMeterFalls)
{
    ProcessorHarness h;
    // After 0.3 s of note 60 the left meter reads above -40 dB, so the fall checked later is real.
    h.renderSeconds (0.3, ProcessorHarness::noteOn (60));
    EXPECT_GT (h.processor->meter.leftLevelDb.load(), -40.0f);
    const auto clock = h.processor->getFreeBeatPosition();

    // The sound fades out over 8 ms (a key struck then is dropped already); from then on
    // nothing is heard and the clock stands still.
    setParameterPlainValue (h.processor->apvts, ParamID::bypass, 1.0f);
    // This 0.02 s spans the 8 ms fade, during which the clock still advances, as the next check
    // shows.
    h.renderSeconds (0.02, ProcessorHarness::noteOn (64));
    const auto fadedAt = h.processor->getFreeBeatPosition();
    EXPECT_GT (fadedAt, clock);
    const auto silent = h.renderSeconds (0.5, ProcessorHarness::noteOn (65));

    EXPECT_EQ (nightmoor::test::peakOf (silent.data(), (int) silent.size()), 0.0f);
    // Only note 60, held since before bypass, has a voice; notes 64 and 65, struck while bypassed,
    // never started one.
    EXPECT_EQ (h.activeVoices(), 1); // the held note keeps its state, the new ones were dropped
    EXPECT_LT (h.processor->meter.leftLevelDb.load(), -60.0f);
    // Once the fade is over, bypassed blocks do not move the free beat clock at all.
    EXPECT_DOUBLE_EQ (h.processor->getFreeBeatPosition(), fadedAt);

    setParameterPlainValue (h.processor->apvts, ParamID::bypass, 0.0f);
    const auto resumed = h.renderSeconds (0.1);
    // Switching bypass off brings the held note 60 back to an audible level with no new note-on.
    EXPECT_GT (rmsDb (resumed), -50.0);
}

TEST (Bypass, KeysReleasedDuringBypassDoNotHang)
{
    // Both the bypass parameter and the host's bypass call.
    for (const bool hostBypass : { false, true })
    {
        ProcessorHarness h;
        juce::MidiBuffer chord;
        chord.addEvent (juce::MidiMessage::noteOn (1, 48, 0.9f), 0);
        chord.addEvent (juce::MidiMessage::noteOn (1, 55, 0.9f), 0);
        chord.addEvent (juce::MidiMessage::noteOn (2, 60, 0.9f), 0);
        // Controller 64 at 127 is the sustain pedal on channel 2, holding note 60 there even after
        // its note-off.
        chord.addEvent (juce::MidiMessage::controllerEvent (2, 64, 127), 1);
        h.renderSeconds (0.2, chord);
        ASSERT_EQ (h.activeVoices(), 3);

        juce::MidiBuffer releases;
        releases.addEvent (juce::MidiMessage::noteOff (1, 48), 0);
        // Releases are spread within the one bypassed block: note 48 off, an all-notes-off on
        // channel 1 for 55, note 60 off on channel 2 and then its sustain pedal up at offset 9.
        // All of them must be honoured so that no voice is left after four seconds.
        releases.addEvent (juce::MidiMessage::allNotesOff (1), 3);
        releases.addEvent (juce::MidiMessage::noteOff (2, 60), 5);
        releases.addEvent (juce::MidiMessage::controllerEvent (2, 64, 0), 9);

        renderOneBypassedBlock (h, releases, hostBypass);

        h.renderSeconds (4.0);
        EXPECT_EQ (h.activeVoices(), 0) << (hostBypass ? "host bypass" : "bypass parameter");
    }
}

TEST (Bypass, ASostenutoReleasedDuringBypassDoesNotHangItsNote)
{
    for (const bool hostBypass : { false, true })
    {
        ProcessorHarness h;
        auto midi = ProcessorHarness::noteOn (55);
        // Controller 66 is the sostenuto pedal. Pressed at offset 20 while note 55 sounds, it
        // keeps the note held after its note-off at offset 40.
        midi.addEvent (juce::MidiMessage::controllerEvent (1, 66, 127), 20);
        midi.addEvent (juce::MidiMessage::noteOff (1, 55), 40);
        h.renderSeconds (0.3, midi);
        ASSERT_EQ (h.activeVoices(), 1) << "the sostenuto holds the note";

        juce::MidiBuffer pedalUp;
        pedalUp.addEvent (juce::MidiMessage::controllerEvent (1, 66, 0), 0);

        // The only event of the bypassed block is the sostenuto release; if it were lost, note 55
        // would keep its voice for good.
        renderOneBypassedBlock (h, pedalUp, hostBypass);

        h.renderSeconds (4.0);
        EXPECT_EQ (h.activeVoices(), 0) << (hostBypass ? "host bypass" : "bypass parameter");
    }
}

TEST (Bypass, APitchWheelMovedDuringBypassTunesTheNextNotes)
{
    for (const bool hostBypass : { false, true })
    {
        SCOPED_TRACE (hostBypass ? "host bypass" : "bypass parameter");
        ProcessorHarness h;
        // All macros at zero, so nothing else moves the pitch and the estimate measures the bend
        // alone.
        for (auto* id : macroIds)
            setParameterPlainValue (h.processor->apvts, *id, 0.0f);

        juce::MidiBuffer bend;
        // 16383 is the pitch wheel's top, a full upward bend, and it is applied before bypass.
        bend.addEvent (juce::MidiMessage::pitchWheel (1, 16383), 0);
        h.renderBlock (bend);

        juce::MidiBuffer centre;
        // 8192 is the wheel's centre. Sent only during bypass, it must still reach the synth, or
        // the A4 played next would sound bent.
        centre.addEvent (juce::MidiMessage::pitchWheel (1, 8192), 0);

        renderOneBypassedBlock (h, centre, hostBypass);

        const auto held = h.renderSeconds (2.2, ProcessorHarness::noteOn (69, 1.0f));
        const auto f = nightmoor::test::estimateFrequency (held.data() + held.size() - 48000, 48000, 48000.0, 50.0, 2000.0);
        const auto cents = nightmoor::test::centsBetween (f, 440.0);
        // The error is folded onto the nearest octave line, so landing on a sub an octave down
        // still passes within 20 cents of 440 Hz.
        EXPECT_NEAR (cents - 1200.0 * std::round (cents / 1200.0), 0.0, 20.0) << f << " Hz";
    }
}

TEST (Bypass, HostBypassMetersSilenceAndLeavesTheVoicesAlone)
{
    ProcessorHarness h;
    h.renderSeconds (0.2, ProcessorHarness::noteOn (60));
    auto midi = ProcessorHarness::noteOn (67);

    // A hundred host-bypassed blocks give the meter time to fall below -60 dB, and the note-on for
    // 67 passed in each of them starts no voice.
    for (int i = 0; i < 100; ++i)
        h.processor->processBlockBypassed (h.buffer, midi);

    EXPECT_EQ (h.buffer.getMagnitude (0, h.buffer.getNumSamples()), 0.0f);
    // Note 60, started before the host bypass, keeps its voice; host bypass drops new notes
    // without releasing held ones.
    EXPECT_EQ (h.activeVoices(), 1);
    EXPECT_LT (h.processor->meter.rightLevelDb.load(), -60.0f);
}

//==============================================================================
TEST (Rendering, MidiNotesSoundAtTheirPitchAndStopAfterRelease)
{
    // The growl bass carries a sub an octave down, so the period found may be the sub's:
    // the pitch is right when it lies on the note's octave line. One whole second covers a
    // full vibrato cycle.
    for (const int note : { 45, 57, 69 })
    {
        ProcessorHarness h;
        for (auto* id : macroIds)
            setParameterPlainValue (h.processor->apvts, *id, 0.0f);

        auto held = h.renderSeconds (2.2, ProcessorHarness::noteOn (note, 1.0f));
        // The last 48000 samples, one second at 48 kHz, are measured, so the attack is skipped and
        // a whole vibrato cycle averages out.
        const auto from = held.size() - 48000;
        const auto f = nightmoor::test::estimateFrequency (held.data() + from, 48000, 48000.0, 50.0, 2000.0);
        const auto cents = nightmoor::test::centsBetween (f, 440.0 * std::pow (2.0, (note - 69) / 12.0));
        const auto offOctave = cents - 1200.0 * std::round (cents / 1200.0);
        EXPECT_NEAR (offOctave, 0.0, 20.0) << note << ": " << f << " Hz";
        // Between -1250 and +50 cents of the target: the sub one octave down (-1200) is allowed,
        // but an octave above or two below is not.
        EXPECT_GT (cents, -1250.0) << note;
        EXPECT_LT (cents, 50.0) << note;

        h.renderBlock (ProcessorHarness::noteOff (note));
        h.renderSeconds (3.0);
        EXPECT_EQ (h.activeVoices(), 0);
    }
}

TEST (Rendering, MacroMovesReachAHeldNoteAtTheNextBlock)
{
    // Two harnesses fed the same MIDI stay sample-identical until neon is moved on b alone, so any
    // difference afterwards comes from that move.
    ProcessorHarness a, b;
    a.renderBlock (ProcessorHarness::noteOn (60));
    b.renderBlock (ProcessorHarness::noteOn (60));

    for (int i = 0; i < 10; ++i)
    {
        a.renderBlock();
        b.renderBlock();
    }

    ASSERT_EQ (a.buffer.getSample (0, 100), b.buffer.getSample (0, 100)); // same seed, same sound

    // The change is made between blocks and must be heard in the very next block, not after
    // smoothing spread over many blocks.
    setParameterPlainValue (b.processor->apvts, ParamID::neon, 100.0f);
    a.renderBlock();
    b.renderBlock();

    float difference = 0.0f;
    for (int i = 0; i < a.blockSize; ++i)
        difference = std::max (difference, std::abs (a.buffer.getSample (0, i) - b.buffer.getSample (0, i)));

    EXPECT_GT (difference, 1.0e-3f);
    // A plain value of 100 reaches the render context as 1.0, so the context carries macros on a
    // 0..1 scale.
    EXPECT_FLOAT_EQ (b.processor->renderContext.neon, 1.0f);
}

TEST (Rendering, SameSeedGivesTheSameOutput)
{
    ProcessorHarness a, b;
    const auto x = a.renderSeconds (0.5, ProcessorHarness::noteOn (50));
    const auto y = b.renderSeconds (0.5, ProcessorHarness::noteOn (50));
    EXPECT_EQ (x, y);
}

TEST (Rendering, AFixedSeedDetunesEachVoiceOnItsOwn)
{
    // Each note draws its own random detune. A player's voices are seeded apart; with a fixed
    // seed they must still draw unrelated detunes, or every note of a rendered chord would be
    // off by the same few cents. Sixteen voices on one pitch with their own detunes beat: the
    // level of their sum wanders as their phases drift apart. With one detune for all, it
    // holds still.
    ProcessorHarness h;
    auto& synth = h.processor->synth;
    // The patch is built by hand: one quiet sine oscillator, every other source off, no vibrato,
    // the filter wide open and full sustain, so that only detune can make the summed level wander.
    nightmoor::dsp::VoiceRenderContext context;
    auto& patch = context.patch;
    patch.osc1Waveform = nightmoor::Waveform::sine;
    patch.osc1Level = 0.05f;
    patch.osc2Level = patch.subLevel = patch.noiseLevel = patch.transientLevel = 0.0f;
    patch.vibratoDepthSemitones = 0.0f;
    patch.cutoffHz = 18000.0f;
    patch.resonance = patch.drive = patch.filterEnvAmount = 0.0f;
    patch.ampSustain = 1.0f;
    context.sway = context.fright = context.punch = context.age = 0.0f;
    context.neon = 1.0f;
    synth.setRenderContext (context);

    // Sixteen voices on middle C, each on its own MIDI channel, passed straight to the synth
    // without the processor.
    for (int channel = 1; channel <= 16; ++channel)
        synth.noteOn (channel, 60, 1.0f);

    // The level of the sum in 100 ms windows over two seconds, past the attack.
    std::vector<double> levels;
    juce::AudioBuffer<float> block (1, 4800);

    // Twenty-one 4800-sample windows, 100 ms each at 48 kHz; the first is dropped as attack,
    // leaving 20 windows over two seconds.
    for (int w = 0; w < 21; ++w)
    {
        block.clear();
        synth.renderNextBlock (block, juce::MidiBuffer(), 0, block.getNumSamples());
        if (w > 0)
            levels.push_back (block.getRMSLevel (0, 0, block.getNumSamples()));
    }

    const auto [quietest, loudest] = std::minmax_element (levels.begin(), levels.end());
    // If every voice drew the same detune they would stay in phase, loudest over quietest would
    // stay near 1, and the test would fail.
    EXPECT_GT (*loudest / *quietest, 1.5);
}

TEST (Rendering, BlockSizesDoNotChangeAPhraseThatReusesItsVoices)
{
    // Short notes with gaps: voice 0 plays most of them, each new note drawing its detune and
    // start phases from where the last one left the voice's generator. Events on a 32-sample
    // grid, so that the synthesiser's 32-sample minimum never moves one.
    juce::MidiBuffer phrase;
    const int notes[] = { 36, 43, 36, 48, 39, 36, 46, 41, 36, 50, 43, 38 };

    for (int i = 0; i < 12; ++i)
    {
        // Each time is a multiple of 32: for i = 1, start = 32 × (1 + 300 + 7) = 9856 samples.
        // Every note lasts 32 × (60 + 13 × (i % 4)) samples, from 1920 to 3168.
        const auto start = 32 * (1 + 300 * i + (i % 3) * 7);
        phrase.addEvent (juce::MidiMessage::noteOn (1, notes[i], 0.5f + 0.04f * (float) i), start);
        phrase.addEvent (juce::MidiMessage::noteOff (1, notes[i]), start + 32 * (60 + 13 * (i % 4)));
    }

    // A chord over the last notes, so that some rows hold several voices, with notes high
    // enough to render at twice the rate.
    for (int note : { 60, 63, 67, 75, 87 })
    {
        // The chord starts at 32 × 2400 = 76800 samples and stops at 92800, within the 120000
        // samples rendered.
        phrase.addEvent (juce::MidiMessage::noteOn (1, note, 0.7f), 32 * 2400);
        phrase.addEvent (juce::MidiMessage::noteOff (1, note), 32 * 2900);
    }

    const auto render = [&phrase] (int blockSize) {
        // Every render uses its own harness with seed 99, so only the block size differs between
        // runs.
        ProcessorHarness h (48000.0, blockSize, 2, 99);
        h.processor->setCurrentProgram (5);
        std::vector<float> out;

        for (int start = 0; start < 32 * 3750; start += blockSize)
        {
            juce::MidiBuffer midi;
            // Events of the phrase in [start, start + blockSize) are copied in with their times
            // shifted by -start, so they land block-relative.
            midi.addEvents (phrase, start, blockSize, -start);
            const auto& block = h.renderBlock (midi);
            // Only channel 0 is kept. The final block may run past 120000 samples, so the lengths
            // can differ: 4096-sample blocks give 30 blocks, or 122880 samples.
            out.insert (out.end(), block.getReadPointer (0), block.getReadPointer (0) + blockSize);
        }

        return out;
    };

    // The 4096-sample render is the reference, and it must not be silent, or equality with it
    // would prove nothing.
    const auto reference = render (4096);
    ASSERT_GT (nightmoor::test::rmsOf (reference.data(), (int) reference.size()), 1.0e-3);

    for (const int blockSize : { 32, 64, 512 })
    {
        const auto out = render (blockSize);
        float worst = 0.0f;
        size_t firstDifference = out.size();

        // Comparison runs over the shorter of the two outputs, and the first index past 1e-4 is
        // kept for the failure message.
        for (size_t i = 0; i < std::min (out.size(), reference.size()); ++i)
        {
            const auto difference = std::abs (out[i] - reference[i]);
            if (difference > 1.0e-4f && firstDifference == out.size())
                firstDifference = i;
            worst = std::max (worst, difference);
        }

        EXPECT_LT (worst, 1.0e-4f) << blockSize << "-sample blocks differ from " << firstDifference / 48000.0 << " s on";
    }
}

TEST (Rendering, OddRatesBlockSizesAndChannelCountsStayFiniteAndBounded)
{
    for (const double rate : { 8000.0, 22050.0, 44100.0, 96000.0, 192000.0 })
    {
        for (const int channels : { 1, 2 })
        {
            ProcessorHarness h (rate, 512, channels);
            setParameterPlainValue (h.processor->apvts, ParamID::outputGain, 12.0f);
            juce::MidiBuffer chord;
            for (int note : { 24, 36, 60, 96, 127 })
                chord.addEvent (juce::MidiMessage::noteOn (1, note, 1.0f), 0);

            h.renderBlock (chord);

            // The sizes include an empty block, blocks around the 32-sample minimum, and 4096,
            // which is larger than the 512 the harness was prepared with.
            for (const int block : { 0, 1, 31, 32, 33, 4096, 7 })
            {
                auto& out = h.renderBlock ({}, block);
                EXPECT_EQ (out.getNumChannels(), channels);
                EXPECT_TRUE (nightmoor::test::allFinite (out)) << rate << " Hz, block " << block;
                // Even with +12 dB output gain and a five-note chord up to note 127, every block's
                // peak must stay at or below 0.86.
                EXPECT_LE (out.getMagnitude (0, block), 0.86f) << rate << " Hz, block " << block;
            }
        }
    }
}

TEST (Rendering, ZeroSampleBlocksLeaveTheClockAndLetTheMeterFall)
{
    ProcessorHarness h;
    h.renderSeconds (0.1, ProcessorHarness::noteOn (60));
    const auto clock = h.processor->getFreeBeatPosition();
    const auto level = h.processor->meter.leftLevelDb.load();

    h.renderBlock ({}, 0);

    EXPECT_DOUBLE_EQ (h.processor->getFreeBeatPosition(), clock);
    // A zero-sample block must not advance the beat clock, yet it still lets the meter fall below
    // its earlier level.
    EXPECT_LT (h.processor->meter.leftLevelDb.load(), level);
}

TEST (Rendering, PrepareCanBeCalledAgainAtAnotherRate)
{
    ProcessorHarness h;
    h.renderSeconds (0.1, ProcessorHarness::noteOn (60));
    // Preparing again at 96 kHz clears all voices and keeps all 16 of them.
    h.processor->prepareToPlay (96000.0, 1024);
    EXPECT_EQ (h.activeVoices(), 0);
    EXPECT_EQ (h.processor->synth.getNumVoices(), 16);
    // The harness's own rate and block size are updated by hand so that renderSeconds counts
    // samples at the new rate.
    h.sampleRate = 96000.0;
    h.blockSize = 1024;
    const auto out = h.renderSeconds (0.2, ProcessorHarness::noteOn (60));
    EXPECT_GT (rmsDb (out), -50.0);
}

//==============================================================================
TEST (RealTime, ProcessBlockAllocatesNothingAfterPrepare)
{
    ProcessorHarness h (48000.0, 256);
    juce::Random random (7);
    std::size_t allocations = 0;
    // A 40-byte system exclusive message framed by 0xf0 and 0xf7, added to some blocks as incoming
    // controller data.
    std::vector<juce::uint8> longSysex (40, 0x11);
    longSysex.front() = 0xf0;
    longSysex.back() = 0xf7;

    // Learnt controllers stream in, and now and then a learn completes on the audio thread.
    auto& learning = h.processor->midiLearn;
    // Controllers 74 and 1 are learnt for knobs 0 and 3, and controller 7 for the volume knob, so
    // most controllers in the stream hit a learnt knob; 20 is left unlearnt.
    learning.setController (0, 74);
    learning.setController (3, 1);
    learning.setController (nightmoor::MidiLearn::volumeKnob, 7);

    for (int block = 0; block < 600; ++block)
    {
        juce::MidiBuffer midi;
        midi.ensureSize (256);
        for (const auto number : { 74, 1, 7, 20 })
            if (random.nextInt (3) > 0)
                midi.addEvent (juce::MidiMessage::controllerEvent (1 + random.nextInt (16), number, random.nextInt (128)), random.nextInt (256));
        // Every 40 blocks a learn is started for a random knob and completed on the audio thread
        // by the next learnt controller that arrives.
        if (block % 40 == 20)
            h.processor->learnMidiController (random.nextInt (nightmoor::MidiLearn::numKnobs));
        if (block % 3 == 1)
            learning.publish();
        if (block % 5 == 0)
            midi.addEvent (juce::MidiMessage::noteOn (1, 36 + random.nextInt (72), 0.9f), random.nextInt (256));
        if (block % 7 == 0)
            midi.addEvent (juce::MidiMessage::noteOff (1, 36 + random.nextInt (72)), random.nextInt (256));
        if (block == 455) // Midnight Growl Bass, whose top octave renders at four times the rate
            h.processor->setCurrentProgram (0);
        if (block == 470)
            midi.addEvent (juce::MidiMessage::noteOn (1, 100, 0.9f), 17);
        if (block % 9 == 4)
            midi.addEvent (longSysex.data(), (int) longSysex.size(), random.nextInt (256)); // a controller's dump
        if (block % 50 == 0)
            h.processor->setCurrentProgram (random.nextInt (34));
        if (block % 13 == 6)
            midi.addEvent (juce::MidiMessage::programChange (1 + random.nextInt (16), random.nextInt (40)), random.nextInt (256));
        if (block % 3 == 0)
            setParameterPlainValue (h.processor->apvts, *macroIds[(size_t) random.nextInt (6)], random.nextFloat() * 100.0f);
        if (block % 4 == 0)
            h.processor->liveInput.push (juce::MidiMessage::noteOn (1, 48 + random.nextInt (24), 0.7f));
        if (block % 6 == 0)
            h.processor->liveInput.push (juce::MidiMessage::noteOff (1, 48 + random.nextInt (24)));
        if (block % 100 == 10)
            h.processor->liveInput.audition.setPlaying (block % 200 == 10);
        if (block == 300)
            setParameterPlainValue (h.processor->apvts, ParamID::bypass, 1.0f);
        if (block == 320)
            setParameterPlainValue (h.processor->apvts, ParamID::bypass, 0.0f);

        // Every eleventh block is 37 samples instead of 256, so processBlock also sees short,
        // non-multiple-of-32 blocks.
        const auto size = block % 11 == 0 ? 37 : 256;
        // The last argument of setSize keeps the existing allocation when shrinking to 37 and
        // growing back to 256, so the buffer is not reallocated.
        h.buffer.setSize (2, size, false, false, true);

        // Only allocations during processBlock are counted; building the MIDI, pushing live notes
        // and setting parameters all happen before the counter exists.
        nightmoor::test::AllocationCounter counter;
        h.processor->processBlock (h.buffer, midi);
        allocations += counter.count();
    }

    EXPECT_EQ (allocations, 0u);
    // At least one learn completed during the run, so the published map is no longer noMap.
    EXPECT_NE (learning.getMap(), nightmoor::MidiLearn::noMap);
}

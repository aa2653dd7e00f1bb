/*
 * Drives AuditionPlayer directly through AuditionRig, which renders MIDI block by block and stamps
 * each message with its absolute sample time. This checks, for each category and tempo, that
 * phrase notes land on their beats, that stopping releases every note, and that a preset change
 * starts the new phrase at once. The later tests go through the processor's voices and through the
 * editor's Shift+Space, gear menu and closing.
 */
#include "presets/DemoPhrases.h"
#include "presets/FactoryPresets.h"
#include "processor/AuditionPlayer.h"
#include "support/EditorHarness.h"
#include "support/ProcessorHarness.h"

#include <gtest/gtest.h>

#include <map>

using namespace nightmoor::test;
using nightmoor::AuditionPlayer;

namespace
{
// Bank index of the first preset in the category, or -1 when none has it.
int firstPresetOf (const juce::String& category)
{
    const auto& bank = nightmoor::getFactoryPresets();
    for (size_t i = 0; i < bank.size(); ++i)
        if (bank[i].category == category)
            return (int) i;
    return -1;
}

// Plays an audition block by block and keeps every message with its time in samples.
struct AuditionRig
{
    AuditionPlayer audition;
    std::vector<std::pair<juce::int64, juce::MidiMessage>> events;
    juce::int64 now = 0;

    void play (double seconds, double bpm, int presetIndex, int blockSize = 256, double rate = 48000.0)
    {
        // Advances by whole blocks, so a play call can run up to one block past the requested
        // length; message times are the block start plus samplePosition.
        for (auto end = now + (juce::int64) (seconds * rate); now < end; now += blockSize)
        {
            juce::MidiBuffer midi;
            audition.render (midi, { blockSize, bpm, rate, presetIndex });
            for (const auto metadata : midi)
                events.emplace_back (now + metadata.samplePosition, metadata.getMessage());
        }
    }

    // Net count of note-ons minus note-offs per note number, with zero counts erased, so an empty
    // map means every note was released.
    std::map<int, int> sounding() const
    {
        std::map<int, int> count;
        for (const auto& [time, m] : events)
            if (m.isNoteOnOrOff())
                if ((count[m.getNoteNumber()] += m.isNoteOn() ? 1 : -1) == 0)
                    count.erase (m.getNoteNumber());
        return count;
    }

    std::vector<juce::int64> noteOnTimes() const
    {
        std::vector<juce::int64> times;
        for (const auto& [time, m] : events)
            if (m.isNoteOn())
                times.push_back (time);
        return times;
    }
};
} // namespace

TEST (Audition, LoopsTheCategorysPhraseInTimeAndStopsWithEveryNoteReleased)
{
    for (const auto* category : { "Bass", "Lead", "Pad", "Stab", "Bell", "FX" })
    {
        for (const auto bpm : { 60.0, 120.0, 173.0 })
        {
            const auto& phrase = nightmoor::demoPhraseFor (category);
            // E.g. at 120 bpm, one beat is 24000 samples.
            const auto samplesPerBeat = 48000.0 * 60.0 / bpm;
            const auto loopSeconds = nightmoor::demoPhraseBeats * 60.0 / bpm;

            AuditionRig rig;
            rig.audition.setPlaying (true);
            // Two and a half loops, so both checked loops are fully rendered.
            rig.play (loopSeconds * 2.5, bpm, firstPresetOf (category));

            // Every note of the phrase, at its beat, in both full loops.
            const auto times = rig.noteOnTimes();
            ASSERT_GE (times.size(), 2 * phrase.size()) << category << " " << bpm;
            for (size_t i = 0; i < phrase.size(); ++i)
            {
                for (const auto loop : { 0, 1 })
                {
                    // E.g. beat 1.5 in the second loop adds one loop's beats before converting to
                    // samples; a note may miss by at most one sample.
                    const auto expected = (phrase[i].beat + loop * nightmoor::demoPhraseBeats) * samplesPerBeat;
                    EXPECT_TRUE (std::any_of (times.begin(), times.end(), [expected] (auto t) { return std::abs ((double) t - expected) <= 1.0; }))
                        << category << " " << bpm << " note " << i << " loop " << loop;
                }
            }

            rig.audition.setPlaying (false);
            EXPECT_FALSE (rig.audition.isPlaying());
            // Ten more milliseconds, two 256-sample blocks, let the releases that follow the stop
            // be rendered.
            rig.play (0.01, bpm, firstPresetOf (category));
            EXPECT_TRUE (rig.sounding().empty()) << category << " " << bpm;
            EXPECT_FALSE (rig.audition.isActive());
        }
    }
}

TEST (Audition, AnotherPresetStartsItsPhraseAtOnceWithoutLeavingNotesOn)
{
    AuditionRig rig;
    rig.audition.setPlaying (true);
    // 1.3 seconds at 120 bpm is 2.6 beats into the phrase.
    rig.play (1.3, 120.0, firstPresetOf ("Pad")); // the first chord is held
    ASSERT_FALSE (rig.sounding().empty());

    // A block boundary, since play always ends on one.
    const auto switchedAt = rig.now;
    rig.play (2.0, 120.0, firstPresetOf ("Bass"));

    // Bass notes only from the change on, the first of them at once, and the pad chord let go.
    std::vector<juce::int64> bassStarts;
    for (const auto& [time, m] : rig.events)
    {
        if (time >= switchedAt && m.isNoteOn())
        {
            EXPECT_LT (m.getNoteNumber(), 48);
            bassStarts.push_back (time);
        }
    }
    ASSERT_FALSE (bassStarts.empty());
    // The first new note must fall on the very sample of the switch.
    EXPECT_EQ (bassStarts.front(), switchedAt);
    for (const auto& [note, count] : rig.sounding())
        EXPECT_LT (note, 48) << "pad note " << note << " still on";

    rig.audition.setPlaying (false);
    rig.play (0.01, 120.0, firstPresetOf ("Bass"));
    EXPECT_TRUE (rig.sounding().empty());
}

TEST (Audition, PlaysThroughTheProcessorAcrossPresetChangesAndFallsSilentWhenStopped)
{
    ProcessorHarness h;
    h.processor->chooseFactoryPreset (firstPresetOf ("Lead"));
    h.processor->liveInput.audition.setPlaying (true);
    h.renderSeconds (0.5);
    EXPECT_GT (h.activeVoices(), 0);

    h.processor->chooseFactoryPreset (firstPresetOf ("Pad"));
    h.renderSeconds (0.5);
    EXPECT_GE (h.activeVoices(), 4); // the pad's chord

    h.processor->liveInput.audition.setPlaying (false);
    // Eight seconds leave room for the voices' release tails.
    h.renderSeconds (8.0);
    EXPECT_EQ (h.activeVoices(), 0);
}

TEST (Audition, ShiftSpaceAndTheGearMenuStartAndStopItAndClosingTheWindowStopsIt)
{
    NightmoorSwayAudioProcessor processor;
    OutsideWorld world;
    auto editor = openEditor (processor, world);
    auto& audition = processor.liveInput.audition;

    // Reads the tick of the audition item in a freshly built settings menu, so it reflects the
    // current state.
    const auto ticked = [&editor]
    {
        const auto menu = editor->createSettingsMenu();
        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
            if (it.getItem().itemID == Editor::auditionItem)
                return it.getItem().isTicked;
        ADD_FAILURE() << "no audition item";
        return false;
    };

    const juce::KeyPress shiftSpace (juce::KeyPress::spaceKey, juce::ModifierKeys::shiftModifier, 0);
    EXPECT_TRUE (editor->keyPressed (shiftSpace));
    EXPECT_TRUE (audition.isPlaying());
    EXPECT_TRUE (ticked());
    EXPECT_TRUE (editor->keyPressed (shiftSpace));
    EXPECT_FALSE (audition.isPlaying());

    editor->settingsMenuItemChosen (Editor::auditionItem);
    EXPECT_TRUE (audition.isPlaying());
    // Destroying the editor must stop the audition; pumpMessages then runs anything the closing
    // left queued.
    editor.reset();
    EXPECT_FALSE (audition.isPlaying());
    pumpMessages();
}

/*
 * Tests the typing-keyboard player at two levels. A rig drives ComputerKeyboard directly with key
 * codes, while a set stands in for the keys physically held down. The rig records every MIDI
 * message sent, so the tests can check the notes, octave, velocity and modifier handling. A
 * fixture opens the real editor on a processor and an OutsideWorld, to check that typing in the
 * window reaches the processor's live input queue and that losing focus or closing releases held
 * notes. It also checks that the gear menu's keyboard switch and fallback tempo carry over to
 * later editors and processors for the same world.
 */
#include "processor/Parameters.h"
#include "support/EditorHarness.h"
#include "ui/ComputerKeyboard.h"

#include <gtest/gtest.h>

#include <set>

using namespace nightmoor::test;
using nightmoor::ui::ComputerKeyboard;

namespace
{
// A keyboard whose keys are down exactly while the test says so.
struct KeyboardRig
{
    std::vector<juce::MidiMessage> sent;
    // Key codes held right now; the keyboard learns key state only through the second callback,
    // which reads this set.
    std::set<int> down;
    ComputerKeyboard keyboard { [this] (const juce::MidiMessage& m) { sent.push_back (m); },
                                [this] (int code) { return down.count (code) > 0; } };

    // The code is marked down before the press, so the keyboard already sees it held if it asks;
    // the result says whether the keyboard consumed the press.
    bool press (int code, juce::ModifierKeys mods = {})
    {
        down.insert (code);
        return keyboard.keyPressed (juce::KeyPress (code, mods, 0));
    }

    // A release arrives as it does in a window: the code leaves the set, and keyStateChanged makes
    // the keyboard look again at the keys it holds.
    void release (int code)
    {
        down.erase (code);
        keyboard.keyStateChanged();
    }

    std::vector<int> notesOn() const
    {
        std::vector<int> notes;
        for (const auto& m : sent)
            if (m.isNoteOn())
                notes.push_back (m.getNoteNumber());
        return notes;
    }

    std::vector<int> notesOff() const
    {
        std::vector<int> notes;
        for (const auto& m : sent)
            if (m.isNoteOff())
                notes.push_back (m.getNoteNumber());
        return notes;
    }
};

// Notes still sounding after the messages the editor queued for the audio thread.
std::set<int> soundingNotes (NightmoorSwayAudioProcessor& processor)
{
    juce::MidiBuffer none;
    std::set<int> sounding;

    // The queued messages are replayed in order: a note-on adds its number and a later note-off
    // removes it, so a key pressed and released leaves nothing sounding.
    for (const auto metadata : processor.liveInput.collect (none, { 0, 120.0, 48000.0, 0 }))
    {
        const auto m = metadata.getMessage();
        if (m.isNoteOn())
            sounding.insert (m.getNoteNumber());
        else if (m.isNoteOff())
            sounding.erase (m.getNoteNumber());
    }

    return sounding;
}
} // namespace

TEST (ComputerKeyboard, TwoRowsPlayCToTheDSharpOfTheNextOctave)
{
    // The home row gives the naturals and the row above gives the sharps, from A at semitone 0 to
    // P at 15; lowercase letters must map the same way.
    const std::pair<char, int> layout[] = { { 'A', 0 }, { 'W', 1 }, { 'S', 2 }, { 'E', 3 }, { 'D', 4 }, { 'F', 5 },
                                            { 'T', 6 }, { 'G', 7 }, { 'Y', 8 }, { 'H', 9 }, { 'U', 10 }, { 'J', 11 },
                                            { 'K', 12 }, { 'O', 13 }, { 'L', 14 }, { 'P', 15 } };

    for (const auto& [key, semitone] : layout)
    {
        EXPECT_EQ (ComputerKeyboard::semitoneFor (key), semitone) << key;
        EXPECT_EQ (ComputerKeyboard::semitoneFor (key - 'A' + 'a'), semitone) << key;
    }

    // Every key outside the two rows gives -1, including the octave keys Z and X and the velocity
    // keys C and V.
    for (const auto key : { 'Q', 'R', 'I', 'B', 'N', 'M', 'Z', 'X', 'C', 'V', '1', ' ' })
        EXPECT_EQ (ComputerKeyboard::semitoneFor (key), -1) << key;

    KeyboardRig rig;
    EXPECT_TRUE (rig.press ('A'));
    EXPECT_TRUE (rig.press ('K'));
    // Starting at lowest note 60, A plays 60 and K, twelve semitones up, plays 72; the default
    // velocity is 100.
    EXPECT_EQ (rig.notesOn(), (std::vector<int> { 60, 72 }));
    EXPECT_EQ (rig.sent.front().getVelocity(), 100);
}

TEST (ComputerKeyboard, KeysUpReleaseTheirNotesAndRepeatsDoNotRetrigger)
{
    KeyboardRig rig;
    rig.press ('A');
    // A is still in the held set, so the repeat sends no second note-on.
    rig.press ('A'); // auto-repeat
    rig.press ('D');
    EXPECT_EQ (rig.notesOn(), (std::vector<int> { 60, 64 }));

    rig.release ('A');
    EXPECT_EQ (rig.notesOff(), (std::vector<int> { 60 }));

    // The octave moves under a held key: its own note is released, not the new octave's.
    rig.press ('X');
    rig.release ('D');
    EXPECT_EQ (rig.notesOff(), (std::vector<int> { 60, 64 }));
}

TEST (ComputerKeyboard, OctaveAndVelocityKeysStayInRangeAndSayWhatTheyDid)
{
    KeyboardRig rig;
    juce::StringArray status;
    rig.keyboard.onStatus = [&status] (const juce::String& text) { status.add (text); };

    rig.press ('Z');
    EXPECT_EQ (rig.keyboard.getLowestNote(), 48);
    EXPECT_EQ (status.strings.getLast(), "Keys from C3");

    for (int i = 0; i < 20; ++i)
        rig.press ('X');
    // Twenty X presses stop at 108, so P plays 108 + 15 = 123, which is still a valid note number;
    // the Z presses stop at 0.
    EXPECT_EQ (rig.keyboard.getLowestNote(), 108);
    rig.press ('P');
    EXPECT_EQ (rig.notesOn(), (std::vector<int> { 123 }));

    for (int i = 0; i < 20; ++i)
        rig.press ('Z');
    EXPECT_EQ (rig.keyboard.getLowestNote(), 0);

    // C steps velocity down by 20 to a floor of 20, and V steps it up by 20 to a ceiling of 127:
    // 100, 80, 60, 40, 20, 20, then 40 through 120, then 127 twice.
    const std::pair<char, int> velocitySteps[] = { { 'C', 80 }, { 'C', 60 }, { 'C', 40 }, { 'C', 20 }, { 'C', 20 },
                                                   { 'V', 40 }, { 'V', 60 }, { 'V', 80 }, { 'V', 100 }, { 'V', 120 },
                                                   { 'V', 127 }, { 'V', 127 } };
    for (const auto& [key, velocity] : velocitySteps)
    {
        rig.press (key);
        EXPECT_EQ (rig.keyboard.getVelocity(), velocity) << key;
    }
    EXPECT_EQ (status.strings.getLast(), "Velocity 127");
}

TEST (ComputerKeyboard, LeavesModifiedKeysAndOtherKeysAloneAndCanBeSwitchedOff)
{
    KeyboardRig rig;

    for (const auto modifier : { juce::ModifierKeys::shiftModifier, juce::ModifierKeys::ctrlModifier,
                                 juce::ModifierKeys::altModifier, juce::ModifierKeys::commandModifier })
        EXPECT_FALSE (rig.press ('A', juce::ModifierKeys (modifier)));

    for (const auto code : { juce::KeyPress::leftKey, juce::KeyPress::rightKey, juce::KeyPress::upKey, juce::KeyPress::downKey,
                             juce::KeyPress::spaceKey, juce::KeyPress::returnKey, juce::KeyPress::escapeKey,
                             juce::KeyPress::tabKey, (int) 'Q' })
        EXPECT_FALSE (rig.press (code));

    // Neither modified keys nor unmapped keys sent a message.
    EXPECT_TRUE (rig.sent.empty());

    rig.press ('A');
    // Switching off sends the held A's note-off (60), and afterwards neither note keys nor octave
    // keys are consumed.
    rig.keyboard.setEnabled (false);
    EXPECT_EQ (rig.notesOff(), (std::vector<int> { 60 }));
    EXPECT_FALSE (rig.press ('S'));
    EXPECT_FALSE (rig.press ('X'));
    EXPECT_EQ (rig.notesOn(), (std::vector<int> { 60 }));
}

//==============================================================================
class ComputerKeyboardEditorTest : public ::testing::Test
{
protected:
    void TearDown() override
    {
        // The editor is destroyed while the processor and world it was opened on still exist;
        // pumpMessages then runs whatever the message loop still holds.
        editor.reset();
        pumpMessages();
    }

    NightmoorSwayAudioProcessor processor;
    OutsideWorld world;
    // This is built after processor and world, which are declared above it and so exist first.
    std::unique_ptr<Editor> editor = openEditor (processor, world);
};

TEST_F (ComputerKeyboardEditorTest, KeysPlayThroughTheWindowAndLosingTheFocusReleasesThem)
{
    // A desktop peer and keyboard focus let the presses travel through the window the way real
    // typing does.
    auto* peer = showOnDesktop (*editor);
    ASSERT_NE (peer, nullptr);
    editor->grabKeyboardFocus();
    ASSERT_TRUE (editor->hasKeyboardFocus (true));

    EXPECT_TRUE (peer->handleKeyPress (juce::KeyPress ('a')));
    EXPECT_TRUE (peer->handleKeyPress (juce::KeyPress ('e')));
    EXPECT_EQ (soundingNotes (processor), (std::set<int> { 60, 63 }));

    // Octave shown briefly in place of the preset name.
    EXPECT_TRUE (peer->handleKeyPress (juce::KeyPress ('z')));
    // The octave status takes the place of the preset name for a while.
    EXPECT_EQ (editor->presetNameLabel.getText(), "Keys from C3");

    // Moving between the window's own controls keeps the notes; another window takes them.
    EXPECT_TRUE (peer->handleKeyPress (juce::KeyPress ('s')));
    editor->themeButton.setWantsKeyboardFocus (true);
    editor->themeButton.grabKeyboardFocus();
    juce::Component elsewhere;
    elsewhere.setSize (50, 50);
    showOnDesktop (elsewhere);
    // The pushed messages are read in one go below: the notes still held are A, E and S.
    elsewhere.setWantsKeyboardFocus (true);
    elsewhere.grabKeyboardFocus();
    // Moving focus to the theme button kept A, E and S sounding; only another window taking focus
    // released them.
    EXPECT_TRUE (soundingNotes (processor).empty());
}

TEST_F (ComputerKeyboardEditorTest, ClosingTheEditorReleasesHeldNotes)
{
    // The key goes straight to the editor, without a peer; destroying the editor must still send
    // the note-off for H.
    EXPECT_TRUE (editor->keyPressed (juce::KeyPress ('h')));
    editor.reset();
    EXPECT_TRUE (soundingNotes (processor).empty());
}

TEST_F (ComputerKeyboardEditorTest, GearMenuSwitchesTheKeyboardAndTheChoiceIsKeptPerUser)
{
    editor->timerCallback();
    // Searches the settings menu for the keyboard item and reports its tick, failing the test if
    // the item is missing.
    const auto keyboardTicked = [this]
    {
        const auto menu = editor->createSettingsMenu();
        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
            if (it.getItem().itemID == Editor::computerKeyboardItem)
                return it.getItem().isTicked;
        ADD_FAILURE() << "no keyboard item";
        return false;
    };

    EXPECT_TRUE (keyboardTicked());
    editor->settingsMenuItemChosen (Editor::computerKeyboardItem);
    EXPECT_FALSE (keyboardTicked());
    // When switched off, the editor no longer consumes letter keys.
    EXPECT_FALSE (editor->keyPressed (juce::KeyPress ('a')));

    // The next window opened by this user starts with the keyboard off.
    editor = openEditor (processor, world);
    editor->timerCallback();
    EXPECT_FALSE (keyboardTicked());
    EXPECT_FALSE (editor->keyPressed (juce::KeyPress ('a')));
    editor->settingsMenuItemChosen (Editor::computerKeyboardItem);
    EXPECT_TRUE (editor->keyPressed (juce::KeyPress ('a')));
}

TEST_F (ComputerKeyboardEditorTest, GearMenuSetsTheTempoWithoutAHostAndItIsKeptPerUser)
{
    editor->timerCallback();
    const auto tickedTempo = [this]
    {
        juce::StringArray ticked;
        const auto menu = editor->createSettingsMenu();
        // The second argument makes the iterator search submenus too; any ticked item whose ID is
        // at or above firstTempoItem counts as a chosen tempo.
        for (juce::PopupMenu::MenuItemIterator it (menu, true); it.next();)
            if (it.getItem().isTicked && it.getItem().itemID >= Editor::firstTempoItem)
                ticked.add (it.getItem().text);
        return ticked;
    };

    EXPECT_EQ (tickedTempo(), juce::StringArray ("120 bpm"));

    // Item firstTempoItem + n selects tempoSteps[n].
    editor->settingsMenuItemChosen (Editor::firstTempoItem + 1);
    EXPECT_EQ (processor.getFallbackTempo(), (double) Editor::tempoSteps[1]);
    EXPECT_EQ (tickedTempo(), juce::StringArray (juce::String (Editor::tempoSteps[1]) + " bpm"));

    // Typed: clamped to the range; nonsense and a cancelled dialog leave it.
    const std::pair<std::optional<juce::String>, double> typed[] = {
        { juce::String ("92.5"), 92.5 }, { juce::String ("1000"), 300.0 }, { juce::String ("12"), 30.0 },
        { juce::String ("fast"), 30.0 }, { std::nullopt, 30.0 }, { juce::String (" 87 "), 87.0 } };

    // Typed values are clamped to 30..300 bpm; text that does not parse, or a cancelled dialog,
    // keeps the previous value (30), and the spaces around " 87 " are ignored.
    for (const auto& [text, expected] : typed)
    {
        world.typedText = text;
        editor->settingsMenuItemChosen (Editor::otherTempoItem);
        EXPECT_EQ (processor.getFallbackTempo(), expected) << text.value_or ("(cancelled)");
    }

    // After a typed tempo, none of the listed tempos is ticked.
    EXPECT_TRUE (tickedTempo().isEmpty());

    // Another processor, as after a restart of the app, gets the user's tempo with its window.
    NightmoorSwayAudioProcessor restarted;
    auto second = openEditor (restarted, world);
    // The new processor has the stored tempo of 87 once its editor's timer has run.
    second->timerCallback();
    EXPECT_EQ (restarted.getFallbackTempo(), 87.0);
}

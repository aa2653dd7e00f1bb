/*
 * Tests the editor's help menu, the dialogs it opens and the prompts shown at the first and fifth
 * openings. It drives a real editor against an OutsideWorld that records dialogs and opened pages.
 * The HelpTest fixture owns one processor, one recording world and the editor. Its helpers put the
 * editor on screen and pump messages so that posted work runs, and openAndClose returns only the
 * titles that one opening added. The tests read bookkeeping from each processor's state tree and,
 * in one test, from the user's settings file, so the per-instance count and the per-user flags are
 * both checked. The last tests answer the real system dialog and popup menu by key press or
 * dismissal.
 */
#include "support/EditorHarness.h"
#include "ui/MakerInfo.h"

#include <gtest/gtest.h>

using namespace nightmoor::test;

namespace
{
// Expected page addresses; the two donation addresses differ only in their from= tag, so a menu
// choice can be told apart from the first-run prompt.
const juce::String manualPage { "https://kovrinlabs.net/manual/nightmoor-sway" };
const juce::String donateFromMenu { "https://kovrinlabs.net/donate?from=nightmoor-sway" };
const juce::String donateFromFirstRun { "https://kovrinlabs.net/donate?from=nightmoor-firstrun" };
const juce::String homePage { "https://kovrinlabs.net/" };

// The tests identify a dialog by its title alone; openAndClose returns these titles.
const juce::String tourTitle { "Nightmoor Sway, the 60-second tour" };
const juce::String donationTitle { "Enjoying Nightmoor Sway?" };
const juce::String aboutTitle { "About Nightmoor Sway" };

// Joins with "\n" and adds no trailing newline, so an empty entry becomes a blank line in the
// expected message.
juce::String lines (std::initializer_list<const char*> text)
{
    return juce::StringArray (text.begin(), (int) text.size()).joinIntoString ("\n");
}

// "text=result[key]" for each button, left to right.
juce::StringArray describeButtons (const Editor::Dialog& dialog)
{
    // Keeps the dialog's button order, so the expected arrays also check the left-to-right layout.
    juce::StringArray described;

    // A button without a valid shortcut gets no brackets, e.g. "Open full manual=1".
    for (const auto& button : dialog.buttons)
        described.add (button.text + "=" + juce::String (button.result)
                       + (button.shortcut.isValid() ? "[" + button.shortcut.getTextDescription() + "]" : juce::String()));

    return described;
}

class HelpTest : public ::testing::Test
{
protected:
    // Resetting and then pumping lets anything the editor posted be handled or dropped while the
    // fixture's processor and world still exist.
    void TearDown() override
    {
        editor.reset();
        pumpMessages();
    }

    // The editor as a host opens it: created, then put on screen, where its timer notices that
    // it is shown and whatever that posts runs.
    void openOnScreen (NightmoorSwayAudioProcessor& owner, OutsideWorld& outside)
    {
        // Inside a void helper, a failed ASSERT returns only from this helper; the calling test
        // carries on.
        editor = openEditor (owner, outside);
        ASSERT_NE (showOnDesktop (*editor), nullptr);
        // The pump gives the editor's timer time to see that it is on screen and to run whatever
        // it posts.
        pumpMessages (100);
    }

    // Uses the fixture's own processor and recording world.
    void openOnScreen() { openOnScreen (processor, world); }

    // Shown, and its first timer tick has run, but nothing it posted yet.
    void openOnScreenUntilTheFirstTick()
    {
        // Nothing is pumped here, so whatever the first tick posts stays queued until the test
        // pumps or closes the editor.
        editor = openEditor (processor, world);
        ignoreXErrorsAsHostsDo();
        editor->addToDesktop (0);
        editor->setVisible (true);
        // Calls the tick directly rather than waiting for the timer, so exactly one tick has run.
        editor->timerCallback();
    }

    // One opening of the window, as the user would see it: the editor is opened on screen,
    // whatever it posted runs, and it is closed again. Returns the titles of the dialogs it showed.
    juce::StringArray openAndClose() { return openAndClose (processor, world); }

    juce::StringArray openAndClose (NightmoorSwayAudioProcessor& owner, OutsideWorld& outside)
    {
        // Dialogs recorded earlier stay in the list; only those from index before onward belong to
        // this opening.
        const auto before = outside.dialogs.size();
        openOnScreen (owner, outside);
        // This replaces and destroys any editor the fixture held before, then destroys the new one
        // after it has been shown.
        editor.reset();
        // Pumping after the editor is gone lets still-queued callbacks run or be dropped before
        // the titles are gathered.
        pumpMessages();

        juce::StringArray titles;
        for (auto i = before; i < outside.dialogs.size(); ++i)
            titles.add (outside.dialogs[i].title);
        return titles;
    }

    // Always reads the fixture's processor, even after openAndClose was given another owner; those
    // tests read their instances' state directly.
    juce::var bookkeeping (const juce::Identifier& key) { return processor.apvts.state.getProperty (key); }

    NightmoorSwayAudioProcessor processor;
    OutsideWorld world;
    // Declared last, so it is destroyed before the processor and world it was opened with.
    std::unique_ptr<Editor> editor;
};

// A popup item flattened to kind, id and text, so the whole menu is compared in one EXPECT_EQ;
// headers and separators carry id 0, and separators carry empty text.
struct MenuEntry
{
    enum Kind { header, item, separator } kind;
    int id;
    juce::String text;

    bool operator== (const MenuEntry& other) const { return kind == other.kind && id == other.id && text == other.text; }
};

// Lets gtest print mismatching entries; the kind prints as its number.
std::ostream& operator<< (std::ostream& out, const MenuEntry& e)
{
    return out << "{" << (int) e.kind << ", " << e.id << ", " << e.text << "}";
}
} // namespace

//==============================================================================
TEST_F (HelpTest, HelpMenuListsItsItemsInOrder)
{
    // The menu is built from an editor that is created but never put on screen.
    editor = openEditor (processor, world);
    const auto menu = editor->createHelpMenu();

    std::vector<MenuEntry> entries;

    // Walks the items in display order; the same order is expected below.
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();

        if (item.isSectionHeader)
            entries.push_back ({ MenuEntry::header, 0, item.text });
        else if (item.isSeparator)
            entries.push_back ({ MenuEntry::separator, 0, {} });
        else
        {
            entries.push_back ({ MenuEntry::item, item.itemID, item.text });
            // Every clickable item is expected to be enabled and unticked.
            EXPECT_TRUE (item.isEnabled) << item.text;
            EXPECT_FALSE (item.isTicked) << item.text;
        }
    }

    // The ids are not in display order: Quick tour is 14 but listed first. helpMenuItemChosen
    // dispatches on these ids.
    const std::vector<MenuEntry> expected {
        { MenuEntry::header, 0, "Help" },
        { MenuEntry::item, 14, "Quick tour" },
        { MenuEntry::item, 10, "Open manual (browser)" },
        { MenuEntry::separator, 0, {} },
        { MenuEntry::header, 0, "Support" },
        { MenuEntry::item, 11, "Buy us a coffee or beer" },
        { MenuEntry::item, 12, "Visit kovrinlabs.net" },
        { MenuEntry::separator, 0, {} },
        { MenuEntry::item, 13, "About Nightmoor Sway" },
    };

    EXPECT_EQ (entries, expected);
}

TEST_F (HelpTest, EachMenuItemOpensItsPageOrDialog)
{
    struct Case
    {
        int id;
        juce::String page;
        juce::String dialog;
    };

    // Ids 0 and 99 match no item and are expected to open no page and show no dialog.
    const Case cases[] = {
        { 10, manualPage, {} },      { 11, donateFromMenu, {} }, { 12, homePage, {} },
        { 13, {}, aboutTitle },      { 14, {}, tourTitle },      { 0, {}, {} },
        { 99, {}, {} },
    };

    openOnScreen();
    // The first opening shows the tour; clearing it lets each case count from zero.
    world.dialogs.clear(); // the first-run tour

    for (const auto& c : cases)
    {
        world.openedPages.clear();
        world.dialogs.clear();
        editor->helpMenuItemChosen (c.id);

        EXPECT_EQ (world.openedPages, c.page.isEmpty() ? std::vector<juce::String> {} : std::vector<juce::String> { c.page }) << c.id;
        // An ASSERT here keeps front() from being reached on an empty list.
        ASSERT_EQ (world.dialogs.size(), c.dialog.isEmpty() ? 0u : 1u) << c.id;

        if (c.dialog.isNotEmpty())
        {
            EXPECT_EQ (world.dialogs.front().title, c.dialog) << c.id;
        }
    }
}

TEST_F (HelpTest, DialogAnswersOpenTheirPages)
{
    openOnScreen();
    // Kept only to compare addresses; openAndClose below destroys that editor, and the pointer is
    // never dereferenced.
    const juce::Component* firstWindow = editor.get();
    ASSERT_EQ (world.dialogs.size(), 1u);
    // The first opening has shown exactly one dialog, the tour; it is copied so the later clears
    // cannot touch it.
    const auto tour = world.dialogs.front();

    editor->helpMenuItemChosen (Editor::aboutItem);
    // Taken from the back, because the tour is still at the front.
    const auto about = world.dialogs.back();

    // The donation prompt comes with the fifth opening.
    for (int opening = 2; opening <= 5; ++opening)
        openAndClose();
    // Openings 2 to 4 add no dialog, so the last one recorded comes from the fifth opening.
    const auto donation = world.dialogs.back();
    ASSERT_EQ (donation.title, donationTitle);

    struct Case
    {
        // References to the local copies above, which outlive the loop.
        const Editor::Dialog& dialog;
        int result;
        juce::String page;
    };

    // Each opens over the window that asked for it, in the window's theme.
    for (const auto* dialog : { &tour, &about })
    {
        EXPECT_EQ (dialog->over, firstWindow) << dialog->title;
        EXPECT_TRUE (dialog->dark) << dialog->title;
    }

    // The donation's window was a later editor, already closed, so only a non-null owner is
    // checked.
    EXPECT_NE (donation.over, nullptr);

    const Case cases[] = {
        { tour, 0, {} },        { tour, 1, manualPage },
        { about, 0, {} },       { about, 1, donateFromMenu }, { about, 2, homePage },
        { donation, 0, {} },    { donation, 1, donateFromFirstRun },
    };

    for (const auto& c : cases)
    {
        world.openedPages.clear();
        // Calls the recorded callback directly, after its window may be gone; result 0 is expected
        // to open nothing in every dialog.
        c.dialog.onResult (c.result);
        EXPECT_EQ (world.openedPages, c.page.isEmpty() ? std::vector<juce::String> {} : std::vector<juce::String> { c.page })
            << c.dialog.title << " result " << c.result;
    }
}

TEST_F (HelpTest, DialogsCarryTheirTextsButtonsAndShortcuts)
{
    openOnScreen();
    editor->helpMenuItemChosen (Editor::aboutItem);
    for (int opening = 2; opening <= 5; ++opening)
        openAndClose();
    // The tour from the first opening, the About dialog, then the donation prompt from the fifth
    // opening.
    ASSERT_EQ (world.dialogs.size(), 3u);

    const auto& tour = world.dialogs[0];
    EXPECT_EQ (tour.title, tourTitle);
    EXPECT_EQ (tour.message, lines ({ "Six knobs, one mood. That is the whole synth.",
                                      "",
                                      "SWAY: rhythm and movement",
                                      "FRIGHT: horror and tension (detune + wobble)",
                                      "NEON: chorus and shine",
                                      "PUNCH: attack and impact",
                                      "SPACE: reverb and delay",
                                      "AGE: tape and vinyl",
                                      "",
                                      "1. Load the Midnight Growl Bass preset (top centre arrows).",
                                      "2. Play a slow held note in the low octave.",
                                      "3. Sweep SWAY up while the note holds.",
                                      "4. Push FRIGHT and AGE for the haunted, dusty version.",
                                      "",
                                      "Click SYNC to lock to your DAW tempo.",
                                      "BYPASS silences the synth, to hear the track without it.",
                                      "The ? button (top right) opens this menu and the manual.",
                                      "",
                                      "That is it. Now go ship a track." }));
    EXPECT_EQ (describeButtons (tour), juce::StringArray ("Got it=0[return]", "Open full manual=1"));

    const auto& about = world.dialogs[1];
    EXPECT_EQ (about.title, aboutTitle);
    const auto aboutLines = juce::StringArray::fromLines (about.message);
    ASSERT_EQ (aboutLines.size(), 16);
    EXPECT_EQ (aboutLines[0], "Nightmoor Sway");
    // Compared with the build's own version macro, so the test does not depend on a fixed version.
    EXPECT_EQ (aboutLines[1], juce::String ("Version ") + JucePlugin_VersionString); // the build's own
    EXPECT_EQ (aboutLines[2], "80s horror-funk mini synth.");
    EXPECT_EQ (aboutLines[3], "");
    EXPECT_EQ (aboutLines[4], "A free plugin from Kovrin Labs. Six macros, one mood,");
    EXPECT_EQ (aboutLines[5], "and a lot of fog. Built so you can ship a track tonight");
    EXPECT_EQ (aboutLines[6], "without thinking about routing.");
    EXPECT_EQ (aboutLines[7], "");
    EXPECT_TRUE (aboutLines[8].endsWith (". If this plugin"));
    EXPECT_TRUE (aboutLines[8].startsWith (nightmoor::maker::credit));
    EXPECT_EQ (aboutLines[9], "helped you finish something, buying us a coffee keeps");
    EXPECT_EQ (aboutLines[10], "the lab humming.");
    EXPECT_EQ (aboutLines[11], "");
    EXPECT_EQ (aboutLines[12], "kovrinlabs.net  |  hello@kovrinlabs.net");
    EXPECT_EQ (aboutLines[13], "");
    EXPECT_EQ (aboutLines[14], "Free software under the GNU General Public License,");
    EXPECT_EQ (aboutLines[15], "version 3, with no warranty (see its LICENSE file).");
    EXPECT_EQ (describeButtons (about), juce::StringArray ("Close=0[return]", "Buy us a coffee=1", "Visit site=2"));

    const auto& donation = world.dialogs[2];
    EXPECT_EQ (donation.title, donationTitle);
    EXPECT_EQ (donation.message, lines ({ "Nightmoor Sway is free, and it stays free.",
                                          "",
                                          "If it helped you finish a track, a beer keeps the",
                                          "next horror-funk plugin shipping.",
                                          "",
                                          "No pressure. The plugin keeps working either way." }));
    // Here Return accepts and Escape declines; in the other two dialogs Return picks result 0.
    EXPECT_EQ (describeButtons (donation), juce::StringArray ("Maybe later=0[escape]", "Buy us a beer=1[return]"));
}

//==============================================================================
TEST_F (HelpTest, TourAtTheFirstOpeningAndDonationPromptAtTheFifthOnly)
{
    // Indexed by opening minus one; only the first and fifth openings show anything, while the
    // count keeps rising past 5.
    const juce::StringArray expected[] = { { tourTitle }, {}, {}, {}, { donationTitle }, {}, {} };

    for (int opening = 1; opening <= 7; ++opening)
    {
        EXPECT_EQ (openAndClose(), expected[opening - 1]) << "opening " << opening;
        // After each opening the state's launch count equals the opening's number.
        EXPECT_EQ ((int) bookkeeping (Editor::launchCountKey), opening);
    }

    EXPECT_TRUE ((bool) bookkeeping (Editor::tourSeenKey));
    EXPECT_TRUE ((bool) bookkeeping (Editor::donateAskedKey));
}

TEST_F (HelpTest, FlagsAreWrittenBeforeTheDialogShows)
{
    // Snapshots taken by the spy at the moment a dialog is shown, not after pumping.
    juce::var tourSeenWhenShown, countWhenShown;
    auto actions = world.actions();
    actions.showDialog = [&] (Editor::Dialog)
    {
        tourSeenWhenShown = bookkeeping (Editor::tourSeenKey);
        countWhenShown = bookkeeping (Editor::launchCountKey);
    };

    openOnScreenUntilTheFirstTick();
    // Installed after the first tick but before any pump, so the tour that is already posted still
    // reaches the spy.
    editor->externalActions.showDialog = actions.showDialog;

    // Written when the window is first seen on screen, before the posted tour runs.
    EXPECT_EQ ((int) bookkeeping (Editor::launchCountKey), 1);
    EXPECT_TRUE ((bool) bookkeeping (Editor::tourSeenKey));

    // Runs the posted tour, which reaches the spy.
    pumpMessages();
    EXPECT_TRUE ((bool) tourSeenWhenShown);
    EXPECT_EQ ((int) countWhenShown, 1);
}

TEST_F (HelpTest, APromptLostToAClosedWindowIsNotOfferedAgain)
{
    // Closed before the posted tour could run.
    openOnScreenUntilTheFirstTick();
    // The editor is destroyed while the posted tour is still queued.
    editor.reset();
    pumpMessages();
    EXPECT_TRUE (world.dialogs.empty());

    // The second opening still counts and shows nothing: the tour was flagged as seen at the first
    // tick, although it never appeared.
    EXPECT_EQ (openAndClose(), juce::StringArray());
    EXPECT_EQ ((int) bookkeeping (Editor::launchCountKey), 2);

    // Openings three and four, neither showing anything.
    openAndClose();
    openAndClose();
    openOnScreenUntilTheFirstTick(); // the fifth opening, closed at once
    editor.reset();
    pumpMessages();
    EXPECT_TRUE (world.dialogs.empty());
    // The sixth opening does not offer the lost donation prompt either.
    EXPECT_EQ (openAndClose(), juce::StringArray());
}

TEST_F (HelpTest, StateFromElsewhereWithTheTourSeenCountsOnToTheDonationPrompt)
{
    // A state saved by another instance that was told the tour had been seen, but never counted.
    NightmoorSwayAudioProcessor elsewhere;
    // Tour seen but launch count 0, so the donation prompt should still come at the fifth counted
    // opening.
    elsewhere.apvts.state.setProperty (Editor::tourSeenKey, true, nullptr);
    elsewhere.apvts.state.setProperty (Editor::launchCountKey, 0, nullptr);
    juce::MemoryBlock saved;
    elsewhere.getStateInformation (saved);
    processor.setStateInformation (saved.getData(), (int) saved.getSize());

    // Six openings: nothing at the first, since the tour is already seen, and the donation at the
    // fifth.
    const juce::StringArray expected[] = { {}, {}, {}, {}, { donationTitle }, {} };

    for (int opening = 1; opening <= 6; ++opening)
        EXPECT_EQ (openAndClose(), expected[opening - 1]) << "opening " << opening;

    // And the count travels with the saved state.
    juce::MemoryBlock after;
    // A save-and-restore round trip checks that the count and the donation flag persist in the
    // state.
    processor.getStateInformation (after);
    NightmoorSwayAudioProcessor restored;
    restored.setStateInformation (after.getData(), (int) after.getSize());
    EXPECT_EQ ((int) restored.apvts.state.getProperty (Editor::launchCountKey), 6);
    EXPECT_TRUE ((bool) restored.apvts.state.getProperty (Editor::donateAskedKey));
}

TEST_F (HelpTest, NothingIsOfferedOrCountedBeforeTheWindowIsOnScreen)
{
    // A host may build the editor long before it shows its window, or never show it.
    editor = openEditor (processor, world);
    // The timer gets time to run while the editor is not on screen; nothing may be counted or
    // shown.
    pumpMessages (150);
    editor.reset();
    pumpMessages();

    EXPECT_TRUE (world.dialogs.empty());
    EXPECT_FALSE (processor.apvts.state.hasProperty (Editor::launchCountKey));
    // Not even the user's settings file is created.
    EXPECT_FALSE (world.userSettings.getFile().exists());

    // Shown later, it is the first opening.
    EXPECT_EQ (openAndClose(), juce::StringArray (tourTitle));
}

TEST_F (HelpTest, NothingIsOfferedWhileTheHostsWindowIsNotOnScreenYet)
{
    // A host builds its plug-in window, with the editor's window inside it, and maps it only
    // when the user opens it. Until then the framework counts the editor as showing.
    ignoreXErrorsAsHostsDo();
    juce::Component hostWindow;
    hostWindow.setSize (1100, 500);
    hostWindow.addToDesktop (0);
    ASSERT_NE (hostWindow.getPeer(), nullptr);

    editor = openEditor (processor, world);
    // The editor is embedded in the host window's native peer, as a plug-in window would be.
    editor->addToDesktop (0, hostWindow.getPeer()->getNativeHandle());
    editor->setVisible (true);
    pumpMessages (150);

    // The framework reports the editor as showing while its host window is hidden, yet nothing is
    // offered or counted.
    EXPECT_TRUE (editor->isShowing());
    EXPECT_TRUE (world.dialogs.empty());
    EXPECT_FALSE (processor.apvts.state.hasProperty (Editor::launchCountKey));

    // The user opens the plug-in window: now it is the first opening.
    hostWindow.setVisible (true);
    pumpMessages (150);

    EXPECT_EQ (world.dialogs.size(), 1u);
    EXPECT_TRUE (! world.dialogs.empty() && world.dialogs.front().title == tourTitle);
    EXPECT_EQ ((int) bookkeeping (Editor::launchCountKey), 1);

    editor.reset();
    pumpMessages();
}

TEST_F (HelpTest, EachPromptIsOfferedOncePerUserWhateverTheInstances)
{
    // Eight instances, each with a state of its own and never saved, on one user's machine.
    std::array<NightmoorSwayAudioProcessor, 8> instances;
    juce::StringArray shown;

    for (auto& instance : instances)
        shown.addArray (openAndClose (instance, world));

    // The tour appears only at the first instance and the donation only at the fifth, counted
    // across all instances.
    EXPECT_EQ (shown, juce::StringArray (tourTitle, donationTitle));

    // The state of each instance keeps its own bookkeeping as before.
    for (auto& instance : instances)
    {
        // Each instance's state records the user-wide count at its opening, its index plus one, so
        // the fifth holds 5.
        EXPECT_EQ ((int) instance.apvts.state.getProperty (Editor::launchCountKey), (int) (&instance - instances.data()) + 1);
        EXPECT_TRUE ((bool) instance.apvts.state.getProperty (Editor::tourSeenKey));
    }

    // The user's settings are the framework's properties file.
    juce::PropertiesFile user (world.userSettings.getFile(), {});
    // The user file's keys, read back through the framework's properties-file class.
    EXPECT_EQ (user.getIntValue ("nsLaunchCount"), 8);
    EXPECT_TRUE (user.getBoolValue ("nsTourSeen"));
    EXPECT_TRUE (user.getBoolValue ("nsDonateAsked"));

    // Another user, or the same user after deleting the file, is greeted again.
    OutsideWorld otherUser;
    NightmoorSwayAudioProcessor fresh;
    EXPECT_EQ (openAndClose (fresh, otherUser), juce::StringArray (tourTitle));
}

TEST_F (HelpTest, TheUserFileLivesInTheUsersConfigurationFolder)
{
    // The system actions give the real location, expected under ~/.config and distinct from the
    // standalone app's settings file there.
    const auto file = Editor::ExternalActions::systemActions().userSettingsFile;
    EXPECT_TRUE (file.isAChildOf (juce::File ("~/.config")));
    EXPECT_EQ (file.getFileName(), "Nightmoor Sway.settings");
    // Not the standalone app's own settings file, which the app rewrites as a whole.
    EXPECT_NE (file, juce::File ("~/.config/Nightmoor Sway.settings"));
}

// The first opening sets the tour-seen flag; choosing Quick tour from the menu must still show the
// tour every time.
TEST_F (HelpTest, QuickTourFromTheMenuShowsWhateverTheFlagSays)
{
    openAndClose();
    ASSERT_TRUE ((bool) bookkeeping (Editor::tourSeenKey));
    world.dialogs.clear();

    openOnScreen();
    editor->helpMenuItemChosen (Editor::quickTourItem);
    editor->helpMenuItemChosen (Editor::quickTourItem);
    ASSERT_EQ (world.dialogs.size(), 2u);
    EXPECT_EQ (world.dialogs[0].title, tourTitle);
    EXPECT_EQ (world.dialogs[1].title, tourTitle);
}

TEST_F (HelpTest, TheTourInTheStandaloneAppSpeaksOfItsOwnTempo)
{
    // Only the next processor created becomes standalone; resetting afterwards keeps later
    // processors undefined.
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Standalone);
    NightmoorSwayAudioProcessor app;
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
    ASSERT_EQ (app.wrapperType, juce::AudioProcessor::wrapperType_Standalone);
    openOnScreen (app, world);
    editor->helpMenuItemChosen (Editor::quickTourItem);
    ASSERT_FALSE (world.dialogs.empty());
    const auto tour = juce::StringArray::fromLines (world.dialogs.back().message);
    // The standalone tour names the app's own tempo and must not mention a DAW anywhere.
    EXPECT_TRUE (tour.contains ("Click SYNC to lock to the app's own tempo (gear menu).")) << tour.joinIntoString ("\n");
    EXPECT_FALSE (world.dialogs.back().message.contains ("DAW"));
    editor.reset();
}

//==============================================================================
// The real dialogs and menu, on screen: no page is opened and nothing waits for a user.
TEST_F (HelpTest, RealDialogAnswersByButtonAndKey)
{
    struct Case
    {
        juce::KeyPress key;
        int expected;
    };

    // Escape answers 0 and Return answers 1, matching the shortcuts given to the dialog below.
    const Case cases[] = { { juce::KeyPress (juce::KeyPress::escapeKey), 0 }, { juce::KeyPress (juce::KeyPress::returnKey), 1 } };

    ignoreXErrorsAsHostsDo();

    for (const auto& c : cases)
    {
        int answer = -1;
        // The real system dialog, expected to appear as a modal AlertWindow.
        Editor::ExternalActions::systemActions().showDialog (
            { donationTitle, "text", { { "Maybe later", 0, juce::KeyPress (juce::KeyPress::escapeKey) },
                                       { "Buy us a beer", 1, juce::KeyPress (juce::KeyPress::returnKey) } },
              [&answer] (int result) { answer = result; } });

        // Index 0 is the topmost modal component.
        auto* modal = juce::ModalComponentManager::getInstance()->getModalComponent (0);
        auto* window = dynamic_cast<juce::AlertWindow*> (modal);
        ASSERT_NE (window, nullptr);
        EXPECT_EQ (window->getName(), donationTitle);
        EXPECT_EQ (window->getNumButtons(), 2);

        ASSERT_NE (window->getPeer(), nullptr);
        // The key goes to the window's peer; the pump then lets the window close and the callback
        // run.
        EXPECT_TRUE (window->getPeer()->handleKeyPress (c.key));
        pumpMessages (20);
        EXPECT_EQ (answer, c.expected);
        // No modal component may be left behind once the dialog has answered.
        EXPECT_EQ (juce::ModalComponentManager::getInstance()->getNumModalComponents(), 0);
    }
}

TEST_F (HelpTest, HelpButtonPopsUpTheMenuAndADismissedMenuDoesNothing)
{
    openOnScreen();
    world.dialogs.clear(); // the first-run tour

    // The click pops up the real menu, which counts as one modal component.
    editor->helpButton.triggerClick();
    pumpMessages (20);
    EXPECT_EQ (juce::ModalComponentManager::getInstance()->getNumModalComponents(), 1);

    // Dismissing the menu answers 0, which opens nothing.
    juce::PopupMenu::dismissAllActiveMenus();
    pumpMessages (20);
    EXPECT_EQ (juce::ModalComponentManager::getInstance()->getNumModalComponents(), 0);
    EXPECT_TRUE (world.openedPages.empty());
    EXPECT_TRUE (world.dialogs.empty());

    // A menu left open by a window that has closed answers into the void.
    editor->helpButton.triggerClick();
    pumpMessages (20);
    ASSERT_EQ (juce::ModalComponentManager::getInstance()->getNumModalComponents(), 1);
    // The editor is destroyed while its menu is still open; dismissing the menu afterwards must
    // open no page.
    editor.reset();
    juce::PopupMenu::dismissAllActiveMenus();
    pumpMessages (20);
    EXPECT_EQ (juce::ModalComponentManager::getInstance()->getNumModalComponents(), 0);
    EXPECT_TRUE (world.openedPages.empty());
}

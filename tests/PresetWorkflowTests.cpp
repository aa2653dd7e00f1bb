#include "presets/FactoryPresets.h"
#include "processor/Parameters.h"
#include "support/EditorHarness.h"
#include "support/ScreenInput.h"

#include <gtest/gtest.h>

#include <set>
#include <tuple>

// The preset workflow as a player meets it: a window on screen, driven by keys and clicks
// delivered through its peer.
using namespace nightmoor::test;

namespace
{
int bankSize() { return (int) nightmoor::getFactoryPresets().size(); }
const juce::String& presetName (int index) { return nightmoor::getFactoryPresets()[(size_t) index].name; }

int firstIn (const juce::String& category)
{
    const auto& bank = nightmoor::getFactoryPresets();

    for (size_t i = 0; i < bank.size(); ++i)
        if (bank[i].category == category)
            return (int) i;

    return -1;
}

class PresetWorkflowTest : public OpenEditorTest
{
protected:
    void SetUp() override
    {
        processor.apvts.state.setProperty (Editor::tourSeenKey, true, nullptr);
        processor.apvts.state.setProperty (Editor::launchCountKey, 1, nullptr);
        // In a window of its own, as the standalone app shows it.
        ignoreXErrorsAsHostsDo();
        window = std::make_unique<juce::DocumentWindow> ("Nightmoor Sway", juce::Colours::black, 0);
        window->setContentNonOwned (editor.get(), true);
        window->addToDesktop();
        window->setVisible (true);
        pumpMessages (30);
        ASSERT_NE (editor->getPeer(), nullptr);
        editor->getPeer()->grabFocus();
        pumpMessages (300);

        // The menus follow the real pointer as well as the keys: it waits far from them.
        const auto corner = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->totalArea.getBottomRight() - juce::Point<int> (2, 2);
        juce::Desktop::setMousePosition (corner);
        eventually ([corner] { return juce::Desktop::getMousePosition() == corner; });
        ASSERT_TRUE (eventually ([this] { return editor->hasKeyboardFocus (true); }));
    }

    void TearDown() override
    {
        juce::PopupMenu::dismissAllActiveMenus();

        while (auto* modal = juce::Component::getCurrentlyModalComponent())
            modal->exitModalState (0);

        pumpMessages (30);
        window.reset();
        OpenEditorTest::TearDown();
    }

    std::unique_ptr<juce::DocumentWindow> window;

    juce::Button& categoryButton (const juce::String& text)
    {
        for (auto* component : editor->presetBrowser.categoryButtons)
            if (auto* button = dynamic_cast<juce::Button*> (component); button != nullptr && button->getButtonText() == text)
                return *button;

        throw std::runtime_error ("no category button " + text.toStdString());
    }

    int current() { return processor.getCurrentProgram(); }

    // The dialogs as the user meets them, on screen; the presets still go to the test's folder.
    void useRealDialogs()
    {
        const auto system = Editor::ExternalActions::systemActions();
        editor->externalActions.askForText = system.askForText;
        editor->externalActions.showDialog = system.showDialog;
    }

    // Gear, "Save preset...", the name typed, Return.
    void saveFromTheGear (const juce::String& name)
    {
        const auto menu = editor->createSettingsMenu();
        click (editor->gearButton);
        ASSERT_TRUE (chooseMenuItem (menu, "Save preset..."));
        typeText (name);
        pressKey (juce::KeyPress::returnKey);
    }

    static juce::Button* buttonOf (juce::Component& window, const juce::String& text)
    {
        for (auto* child : window.getChildren())
            if (auto* button = dynamic_cast<juce::Button*> (child); button != nullptr && button->getButtonText() == text)
                return button;

        return nullptr;
    }

    // The open dialog, if one is.
    static juce::AlertWindow* dialog()
    {
        eventually ([] { return dynamic_cast<juce::AlertWindow*> (juce::Component::getCurrentlyModalComponent()) != nullptr; });
        return dynamic_cast<juce::AlertWindow*> (juce::Component::getCurrentlyModalComponent());
    }

    juce::File presetFile (const juce::String& name) { return world.presetFolder.folder.getChildFile (name + ".nmsway"); }

    // A macro as the preset file stores it.
    float storedMacro (const juce::String& name, const juce::String& id)
    {
        const auto xml = juce::parseXML (presetFile (name));
        return xml != nullptr ? (float) xml->getDoubleAttribute (id, -1.0) : -1.0f;
    }

    void setPlain (const juce::String& id, float value) { nightmoor::setParameterPlainValue (processor.apvts, id, value); }
};
} // namespace

TEST_F (PresetWorkflowTest, UpAndDownWalkThroughEveryPresetAndComeRound)
{
    for (const auto key : { juce::KeyPress::downKey, juce::KeyPress::upKey })
    {
        processor.chooseFactoryPreset (0);
        editor->timerCallback();
        pumpMessages (50);
        std::vector<int> walk;

        for (int i = 0; i < bankSize(); ++i)
        {
            EXPECT_TRUE (pressKey (key)) << i;
            walk.push_back (current());
        }

        EXPECT_EQ (std::set<int> (walk.begin(), walk.end()).size(), (size_t) bankSize()) << (key == juce::KeyPress::downKey ? "down" : "up");
        EXPECT_EQ (walk.back(), 0) << "a whole round ends where it began";
    }

    // At the end of a category's list, into the neighbouring category.
    struct Case
    {
        const char* from;
        int key;
        const char* to;
    };

    const Case cases[] = {
        { "Velvet Dance Bass", juce::KeyPress::downKey, "Funk Brass Stack" },
        { "Funk Brass Stack", juce::KeyPress::upKey, "Velvet Dance Bass" },
        { "Midnight Growl Bass", juce::KeyPress::upKey, "Dance of Shadows" },
        { "Dance of Shadows", juce::KeyPress::downKey, "Midnight Growl Bass" },
        { "Falling Star Sweep", juce::KeyPress::upKey, "VHS Celeste" },
    };

    const auto indexOf = [] (const juce::String& name)
    {
        for (int i = 0; i < bankSize(); ++i)
            if (presetName (i) == name)
                return i;
        return -1;
    };

    for (const auto& c : cases)
    {
        processor.chooseFactoryPreset (indexOf (c.from));
        editor->timerCallback();
        pumpMessages (50);
        EXPECT_TRUE (pressKey (c.key));
        EXPECT_EQ (presetName (current()), c.to) << c.from;
        EXPECT_EQ (editor->presetBrowser.currentCategory, nightmoor::getFactoryPresets()[(size_t) current()].category);
    }
}

TEST_F (PresetWorkflowTest, TheFirstPressOfUpOrDownMoves)
{
    // Just after the window opened, with the focus where the window put it.
    processor.chooseFactoryPreset (5);
    editor->timerCallback();
    EXPECT_TRUE (pressKey (juce::KeyPress::upKey));
    EXPECT_EQ (current(), 0);
    EXPECT_TRUE (editor->presetBrowser.listBox.hasKeyboardFocus (true));

    // After a click on a category button, the first Down loads that category's first preset.
    for (const auto* category : { "Pad", "Stab", "Bass" })
    {
        processor.chooseFactoryPreset (firstIn ("FX"));
        editor->timerCallback();
        click (categoryButton (category));
        EXPECT_EQ (editor->presetBrowser.currentCategory, category);
        EXPECT_TRUE (pressKey (juce::KeyPress::downKey));
        EXPECT_EQ (current(), firstIn (category)) << category;
    }
}

TEST_F (PresetWorkflowTest, TheSaveDialogsFieldTakesTheTypedNameHoweverTheDialogWasOpened)
{
    editor->externalActions.askForText = Editor::ExternalActions::systemActions().askForText;

    struct Case
    {
        const char* how;
        std::function<void()> openMenu;
        const char* name;
    };

    const Case cases[] = {
        { "gear click", [this] { click (editor->gearButton); }, "Clicked Name" },
        { "Shift+F10", [] { pressKey (juce::KeyPress::F10Key, juce::ModifierKeys::shiftModifier); }, "Keyed Name" },
    };

    for (const auto& c : cases)
    {
        ASSERT_TRUE (eventually ([this] { return editor->hasKeyboardFocus (true); })) << c.how;
        const auto menu = editor->createSettingsMenu();
        c.openMenu();

        // A window manager gives the menu the focus while it is open ...
        ASSERT_TRUE (eventually ([] { return juce::Component::getCurrentlyModalComponent() != nullptr; })) << c.how;
        editor->getPeer()->handleFocusLoss();
        pumpMessages (50);
        ASSERT_TRUE (chooseMenuItem (menu, "Save preset...")) << c.how;
        ASSERT_NE (dynamic_cast<juce::AlertWindow*> (juce::Component::getCurrentlyModalComponent()), nullptr) << c.how;

        // ... and hands it back to the window the menu was over once it has closed, a moment
        // after the dialog opened.
        // (Told through the peer as the window system tells it: the X server refuses a focus
        // request of the window's own that is older than the dialog's.)
        editor->getPeer()->handleFocusGain();
        pumpMessages (100);

        typeText (c.name);
        pressKey (juce::KeyPress::returnKey);
        EXPECT_TRUE (eventually ([this, &c] { return world.presetFolder.folder.getChildFile (juce::String (c.name) + ".nmsway").existsAsFile(); }))
            << c.how;
        EXPECT_EQ (world.presetFolder.folder.findChildFiles (juce::File::findFiles, false).size(), &c == cases ? 1 : 2) << c.how;
    }
}

TEST_F (PresetWorkflowTest, AClosedDialogHandsTheKeysBackToTheWindow)
{
    // Without a window manager nothing gives the window the focus back when a dialog over it
    // closes, and the window's own timer only takes it while the app counts as the active
    // one, which the closed dialog's focus-out event can end first. Stopped here, so that
    // only the dialog itself can hand the keys back.
    useRealDialogs();
    editor->stopTimer();

    struct Case
    {
        const char* what;
        std::function<void()> open, answer;
    };

    const auto saveFromTheGearMenu = [this]
    {
        const auto menu = editor->createSettingsMenu();
        click (editor->gearButton);
        ASSERT_TRUE (chooseMenuItem (menu, "Save preset..."));
    };

    const Case cases[] = {
        { "the quick tour, closed with Return", [this] { editor->showQuickTour(); }, [] { pressKey (juce::KeyPress::returnKey); } },
        { "a preset's name, given with Return", saveFromTheGearMenu, [] { pressKey (juce::KeyPress::returnKey); } },
        { "a preset's name, cancelled with Escape", saveFromTheGearMenu, [] { pressKey (juce::KeyPress::escapeKey); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        processor.chooseFactoryPreset (0);
        editor->timerCallback();
        c.open();
        ASSERT_TRUE (eventually ([] { return juce::Component::getCurrentlyModalComponent() != nullptr; }));
        ASSERT_TRUE (eventually ([] { return juce::Component::getCurrentlyFocusedComponent() != nullptr; }));
        c.answer();
        ASSERT_TRUE (eventually ([] { return juce::Component::getCurrentlyModalComponent() == nullptr; }));

        EXPECT_TRUE (eventually ([this] { return editor->hasKeyboardFocus (true); }));
        const auto shown = [this] { return std::pair (editor->presetBrowser.currentCategory, editor->presetBrowser.listBox.getSelectedRow()); };
        const auto before = shown();
        EXPECT_TRUE (pressKey (juce::KeyPress::downKey));
        EXPECT_NE (shown(), before) << "Down moves on in the list";
    }
}

TEST_F (PresetWorkflowTest, TheWindowSystemsLateWordOfFocusLeavesTheKeysWhereTheyWere)
{
    // The window system may say that the window is focused after a control inside has taken
    // the focus already (the window was just shown, or just came back). The framework then
    // gives the focus to the window around the editor, where no key is heard.
    auto& browser = editor->presetBrowser;

    // Straight after that word, Down still moves in the list ...
    processor.chooseFactoryPreset (0);
    editor->timerCallback();
    ASSERT_TRUE (pressKey (juce::KeyPress::downKey));
    ASSERT_TRUE (browser.listBox.hasKeyboardFocus (true));
    const auto row = browser.listBox.getSelectedRow();
    editor->getPeer()->handleFocusGain();
    EXPECT_TRUE (pressKey (juce::KeyPress::downKey));
    EXPECT_EQ (browser.listBox.getSelectedRow(), row + 1);

    // ... and a moment later the control that had the focus has it again: typing goes on in
    // the filter, and plays no notes.
    click (browser.searchField);
    ASSERT_TRUE (browser.searchField.hasKeyboardFocus (true));
    typeText ("NIG");
    editor->getPeer()->handleFocusGain();
    pumpMessages (20);
    EXPECT_TRUE (browser.searchField.hasKeyboardFocus (true));
    typeText ("HT");
    EXPECT_EQ (browser.searchField.getText(), "NIGHT");

    juce::MidiBuffer none;
    for (const auto metadata : processor.liveInput.collect (none, { 0, 120.0, 48000.0, 0 }))
        EXPECT_FALSE (metadata.getMessage().isNoteOn()) << metadata.getMessage().getDescription();
}

TEST_F (PresetWorkflowTest, SavingOverAUserPresetAsksAndReturnKeepsTheOldOne)
{
    useRealDialogs();
    setPlain (nightmoor::ParamID::punch, 10.0f);
    saveFromTheGear ("Mine");
    ASSERT_TRUE (eventually ([this] { return presetFile ("Mine").existsAsFile(); }));

    setPlain (nightmoor::ParamID::punch, 90.0f);
    saveFromTheGear ("Mine");
    auto* ask = dialog();
    ASSERT_NE (ask, nullptr);
    ASSERT_NE (buttonOf (*ask, "Replace"), nullptr);
    ASSERT_NE (buttonOf (*ask, "Cancel"), nullptr);

    // Return answers the safe choice.
    pressKey (juce::KeyPress::returnKey);
    EXPECT_TRUE (eventually ([] { return juce::Component::getCurrentlyModalComponent() == nullptr; }));
    EXPECT_EQ (storedMacro ("Mine", nightmoor::ParamID::punch), 10.0f);

    saveFromTheGear ("Mine");
    ask = dialog();
    ASSERT_NE (ask, nullptr);
    click (*buttonOf (*ask, "Replace"));
    EXPECT_TRUE (eventually ([this] { return storedMacro ("Mine", nightmoor::ParamID::punch) == 90.0f; }));
}

TEST_F (PresetWorkflowTest, DeletingAUserPresetAsksAndStandsApartFromLoading)
{
    useRealDialogs();
    saveFromTheGear ("Keep Me");
    ASSERT_TRUE (eventually ([this] { return presetFile ("Keep Me").existsAsFile(); }));

    // Delete names the preset that is playing, outside the list that loads presets.
    auto menu = editor->createSettingsMenu();
    juce::StringArray topLevel;
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        topLevel.add (it.getItem().text);
    EXPECT_TRUE (topLevel.contains ("Delete \"Keep Me\"...")) << topLevel.joinIntoString ("|");

    for (juce::PopupMenu::MenuItemIterator it (menu, true); it.next();)
    {
        if (it.getItem().itemID >= Editor::firstUserPresetItem)
        {
            EXPECT_EQ (it.getItem().text, "Keep Me");
        }
    }

    for (const auto answerWithReturn : { true, false })
    {
        menu = editor->createSettingsMenu();
        click (editor->gearButton);
        ASSERT_TRUE (chooseMenuItem (menu, "Delete \"Keep Me\"..."));
        auto* ask = dialog();
        ASSERT_NE (ask, nullptr);
        EXPECT_TRUE (presetFile ("Keep Me").existsAsFile()) << "nothing is deleted before the answer";

        if (answerWithReturn)
            pressKey (juce::KeyPress::returnKey);
        else
            click (*buttonOf (*ask, "Delete"));

        EXPECT_TRUE (eventually ([] { return juce::Component::getCurrentlyModalComponent() == nullptr; }));
        EXPECT_EQ (presetFile ("Keep Me").existsAsFile(), answerWithReturn);
    }
}

TEST_F (PresetWorkflowTest, ALoadedUserPresetKeepsItsNameAndAMovedKnobMarksIt)
{
    processor.chooseFactoryPreset (7);
    setPlain (nightmoor::ParamID::sway, 12.0f);
    setPlain (nightmoor::ParamID::outputGain, -6.0f);
    ASSERT_TRUE (nightmoor::UserPresetStore (world.presetFolder.folder).save (processor.captureUserPreset ("Low Sway")).wasOk());
    processor.chooseFactoryPreset (0);
    editor->timerCallback();
    EXPECT_EQ (editor->presetNameLabel.getText(), presetName (0));

    const auto menu = editor->createSettingsMenu();
    click (editor->gearButton);
    ASSERT_TRUE (chooseMenuItem (menu, { "Load user preset", "Low Sway" }));
    EXPECT_EQ (current(), 7);

    // Long after any passing message, the name is still the user preset's.
    pumpMessages (1500);
    EXPECT_EQ (editor->presetNameLabel.getText(), "Low Sway");

    // A macro or the volume moved away from what the preset stored marks the name; back, it is plain.
    for (const auto& [id, moved, stored] : { std::tuple { nightmoor::ParamID::neon, 99.0f, nightmoor::getParameterPlainValue (processor.apvts, nightmoor::ParamID::neon) },
                                             std::tuple { nightmoor::ParamID::outputGain, 0.0f, -6.0f } })
    {
        setPlain (id, moved);
        pumpMessages (100);
        EXPECT_EQ (editor->presetNameLabel.getText(), "Low Sway *") << id;
        setPlain (id, stored);
        pumpMessages (100);
        EXPECT_EQ (editor->presetNameLabel.getText(), "Low Sway") << id;
    }

    // Kept with the plug-in state, and over a closed and reopened window.
    juce::MemoryBlock state;
    processor.getStateInformation (state);
    NightmoorSwayAudioProcessor restored;
    restored.setStateInformation (state.getData(), (int) state.getSize());
    EXPECT_EQ (restored.currentPreset.name(), "Low Sway");
    EXPECT_FALSE (restored.currentPreset.isEdited());

    // A factory preset chosen by any route ends it, and its own moved macros mark its name.
    EXPECT_TRUE (pressKey (juce::KeyPress::rightKey));
    pumpMessages (100);
    EXPECT_EQ (editor->presetNameLabel.getText(), presetName (8));
    setPlain (nightmoor::ParamID::age, nightmoor::getParameterPlainValue (processor.apvts, nightmoor::ParamID::age) < 50.0f ? 90.0f : 10.0f);
    pumpMessages (100);
    EXPECT_EQ (editor->presetNameLabel.getText(), presetName (8) + " *");

    // With no user preset current, the state is written as it always was.
    processor.chooseFactoryPreset (8);
    juce::MemoryBlock plainState;
    processor.getStateInformation (plainState);
    EXPECT_FALSE (plainState.toString().contains (nightmoor::UserPreset::xmlTag.toString()));
}

TEST_F (PresetWorkflowTest, ThePresetNameIsDrawnAlikeAt75PercentHoweverThatSizeCameAbout)
{
    const auto nameImage = [] (Editor& e)
    {
        e.timerCallback();
        return e.presetNameLabel.createComponentSnapshot (e.presetNameLabel.getLocalBounds());
    };

    // Switched to 75 % from the gear menu.
    const auto menu = editor->createSettingsMenu();
    click (editor->gearButton);
    ASSERT_TRUE (chooseMenuItem (menu, "75 %"));
    ASSERT_TRUE (eventually ([this] { return editor->getWidth() == Editor::windowSizeFor (75.0f).x; }));
    const auto switched = nameImage (*editor);

    // Launched at 75 %.
    NightmoorSwayAudioProcessor other;
    nightmoor::setParameterPlainValue (other.apvts, nightmoor::ParamID::uiSize, 75.0f);
    auto launched = openEditor (other, world);
    ASSERT_NE (showOnDesktop (*launched), nullptr);
    ASSERT_EQ (launched->getWidth(), editor->getWidth());
    const auto image = nameImage (*launched);

    EXPECT_EQ (launched->presetNameLabel.getFont().getHeight(), editor->presetNameLabel.getFont().getHeight());
    ASSERT_EQ (image.getBounds(), switched.getBounds());

    int differing = 0;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            differing += image.getPixelAt (x, y) != switched.getPixelAt (x, y) ? 1 : 0;

    EXPECT_EQ (differing, 0);
    launched.reset();
}

TEST_F (PresetWorkflowTest, UserPresetsHaveTheirPlaceInTheBrowser)
{
    for (const auto& [name, sway] : { std::pair { "Alpha", 10.0f }, std::pair { "Beta", 20.0f }, std::pair { "Gamma", 30.0f } })
    {
        setPlain (nightmoor::ParamID::sway, sway);
        ASSERT_TRUE (nightmoor::UserPresetStore (world.presetFolder.folder).save (processor.captureUserPreset (name)).wasOk());
    }

    processor.chooseFactoryPreset (0);
    editor->timerCallback();
    auto& browser = editor->presetBrowser;
    const auto names = [&browser]
    {
        juce::StringArray listed;
        for (const auto& preset : browser.getRowUserPresets())
            listed.add (preset.name);
        return listed;
    };

    // A click on User lists them; a click on a row loads it, and the name line says so.
    click (browser.userButton);
    EXPECT_EQ (names(), juce::StringArray ("Alpha", "Beta", "Gamma"));
    EXPECT_TRUE (browser.getRowPresetIndices().isEmpty());
    // A row's component, under the row's centre.
    const auto row = [&browser] (int number) -> juce::Component&
    {
        auto& list = browser.listBox;
        auto* component = list.getComponentAt (list.getRowPosition (number, true).getCentre());
        return component != nullptr ? *component : list;
    };
    click (row (1));
    EXPECT_EQ (processor.currentPreset.name(), "Beta");
    EXPECT_EQ (nightmoor::getParameterPlainValue (processor.apvts, nightmoor::ParamID::sway), 20.0f);
    editor->timerCallback();
    EXPECT_EQ (editor->presetNameLabel.getText(), "Beta");
    EXPECT_EQ (browser.listBox.getSelectedRow(), 1);

    // The arrows move through them like factory rows, and on round the categories.
    EXPECT_TRUE (pressKey (juce::KeyPress::downKey));
    EXPECT_EQ (processor.currentPreset.name(), "Gamma");
    EXPECT_TRUE (pressKey (juce::KeyPress::downKey));
    EXPECT_EQ (processor.currentPreset.name(), presetName (0));
    EXPECT_EQ (browser.currentCategory, "Bass");
    EXPECT_TRUE (pressKey (juce::KeyPress::upKey));
    EXPECT_EQ (processor.currentPreset.name(), "Gamma");
    EXPECT_TRUE (pressKey (juce::KeyPress::upKey));
    EXPECT_EQ (processor.currentPreset.name(), "Beta");

    // Return reloads the selected row.
    setPlain (nightmoor::ParamID::sway, 99.0f);
    EXPECT_TRUE (pressKey (juce::KeyPress::returnKey));
    EXPECT_EQ (nightmoor::getParameterPlainValue (processor.apvts, nightmoor::ParamID::sway), 20.0f);

    // A right-click opens the row's menu without loading it: rename, then delete.
    world.typedText = "Alpha Two";
    click (row (0), juce::ModifierKeys::rightButtonModifier);
    EXPECT_EQ (processor.currentPreset.name(), "Beta");
    const auto rowMenu = [&browser, this] (int index) { return editor->createUserPresetMenu (browser.getRowUserPresets()[(size_t) index]); };
    ASSERT_TRUE (chooseMenuItem (rowMenu (0), "Rename..."));
    EXPECT_EQ (names(), juce::StringArray ("Alpha Two", "Beta", "Gamma"));

    click (row (2), juce::ModifierKeys::rightButtonModifier);
    ASSERT_TRUE (chooseMenuItem (rowMenu (2), "Delete..."));
    ASSERT_FALSE (world.dialogs.empty());
    world.dialogs.back().onResult (1);
    EXPECT_EQ (names(), juce::StringArray ("Alpha Two", "Beta"));
    EXPECT_EQ (processor.currentPreset.name(), "Beta");
}

TEST_F (PresetWorkflowTest, TheFilterNarrowsTheListAcrossCategoriesAndEscapeClearsIt)
{
    ASSERT_TRUE (nightmoor::UserPresetStore (world.presetFolder.folder).save (processor.captureUserPreset ("My Night Pad")).wasOk());
    ASSERT_TRUE (nightmoor::UserPresetStore (world.presetFolder.folder).save (processor.captureUserPreset ("Daylight")).wasOk());
    auto& browser = editor->presetBrowser;
    processor.prepareToPlay (48000.0, 256);
    processor.chooseFactoryPreset (4); // no "night" in its name
    editor->timerCallback();

    click (browser.searchField);
    ASSERT_TRUE (browser.searchField.hasKeyboardFocus (true));
    typeText ("NIGHT");

    juce::Array<int> expected;
    for (int i = 0; i < bankSize(); ++i)
        if (presetName (i).containsIgnoreCase ("night"))
            expected.add (i);

    EXPECT_EQ (browser.getRowPresetIndices(), expected);
    ASSERT_EQ (browser.getRowUserPresets().size(), 1u);
    EXPECT_EQ (browser.getRowUserPresets()[0].name, "My Night Pad");

    // The typed letters played no notes.
    juce::MidiBuffer none;
    for (const auto metadata : processor.liveInput.collect (none, { 0, 120.0, 48000.0, 0 }))
        EXPECT_FALSE (metadata.getMessage().isNoteOn()) << metadata.getMessage().getDescription();

    // Down goes into the list and loads its first match; Escape in the field clears it.
    EXPECT_TRUE (pressKey (juce::KeyPress::downKey));
    EXPECT_EQ (current(), expected[0]);
    click (browser.searchField);
    pressKey (juce::KeyPress::escapeKey);
    EXPECT_TRUE (browser.searchField.getText().isEmpty());
    EXPECT_EQ (browser.currentCategory, nightmoor::getFactoryPresets()[(size_t) expected[0]].category);
    EXPECT_EQ (browser.getRowPresetIndices().size() + (int) browser.getRowUserPresets().size(), browser.getNumRows());
    EXPECT_TRUE (browser.getRowPresetIndices().contains (expected[0]));
}

TEST_F (PresetWorkflowTest, AKnobTakesATypedValueInItsUnitClampedToItsRange)
{
    useRealDialogs();

    struct Case
    {
        int knob;
        const char* typed;
        const juce::String& id;
        float expected;
    };

    const Case cases[] = {
        { 0, "72", nightmoor::ParamID::sway, 72.0f },
        { 0, "250 %", nightmoor::ParamID::sway, 100.0f },
        { 3, "-5", nightmoor::ParamID::punch, 0.0f },
        { 6, "-7.5 dB", nightmoor::ParamID::outputGain, -7.5f },
        { 6, "nothing", nightmoor::ParamID::outputGain, -7.5f }, // not a number: unchanged
    };

    for (const auto& c : cases)
    {
        auto& knob = c.knob < 6 ? editor->macros[(size_t) c.knob].slider : editor->volumeSlider;
        click (knob, juce::ModifierKeys::rightButtonModifier);
        ASSERT_TRUE (chooseMenuItem (editor->createKnobMenu (c.knob), "Enter value...")) << c.typed;
        ASSERT_NE (dialog(), nullptr);
        typeText (c.typed);
        pressKey (juce::KeyPress::returnKey);
        EXPECT_TRUE (eventually ([] { return juce::Component::getCurrentlyModalComponent() == nullptr; }));
        EXPECT_FLOAT_EQ (nightmoor::getParameterPlainValue (processor.apvts, c.id), c.expected) << c.typed;
    }

    // One undo step each.
    EXPECT_TRUE (processor.history.manager.undo());
    EXPECT_FLOAT_EQ (nightmoor::getParameterPlainValue (processor.apvts, nightmoor::ParamID::outputGain), 0.0f);
}

TEST_F (PresetWorkflowTest, AKnobsValueReadoutCoversNoOtherKnob)
{
    std::vector<juce::Slider*> all;
    for (auto& macro : editor->macros)
        all.push_back (&macro.slider);
    all.push_back (&editor->volumeSlider);

    for (auto* knob : all)
    {
        // Pressed, as a drag starts, through the window.
        auto* peer = editor->getPeer();
        const auto at = peer->getComponent().getLocalPoint (knob, knob->getLocalBounds().getCentre()).toFloat();
        const auto now = juce::Time::currentTimeMillis();
        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at, juce::ModifierKeys::leftButtonModifier, 0.0f, 0.0f, now);
        pumpMessages (30);

        auto* popup = knob->getCurrentPopupDisplay();
        ASSERT_NE (popup, nullptr) << knob->getTitle();
        const auto shown = editor->getLocalArea (popup->getParentComponent(), popup->getBounds());

        for (auto* other : all)
        {
            if (other != knob)
            {
                EXPECT_FALSE (shown.intersects (other->getBounds())) << knob->getTitle() << " over " << other->getTitle();
            }
        }

        EXPECT_FALSE (shown.intersects (editor->bypassButton.getBounds())) << knob->getTitle();
        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at, {}, 0.0f, 0.0f, now + 10);
        pumpMessages (30);
    }
}

TEST_F (PresetWorkflowTest, TheWindowShowsWhatTheKeysAndThePhraseDo)
{
    processor.prepareToPlay (48000.0, 256);
    auto& status = editor->playingStatus;
    ASSERT_TRUE (eventually ([&status] { return status.keyboardText().isNotEmpty(); }));
    EXPECT_TRUE (status.keyboardText().startsWith ("Keys C4 to D#5, velocity 100")) << status.keyboardText();
    EXPECT_TRUE (status.isShowing());

    // An octave and a velocity key: the line follows, and stays long after the brief message.
    EXPECT_TRUE (pressKey (juce::KeyPress ('x')));
    EXPECT_TRUE (pressKey (juce::KeyPress ('v')));
    pumpMessages (1500);
    EXPECT_TRUE (status.keyboardText().startsWith ("Keys C5 to D#6, velocity ")) << status.keyboardText();
    EXPECT_FALSE (status.keyboardText().contains ("velocity 100")) << status.keyboardText();

    // The key map, from the gear menu.
    const auto menu = editor->createSettingsMenu();
    click (editor->gearButton);
    ASSERT_TRUE (chooseMenuItem (menu, "Computer keyboard keys..."));
    ASSERT_FALSE (world.dialogs.empty());
    EXPECT_EQ (world.dialogs.back().title, "Computer keyboard");
    for (const auto* line : { "A W S E D F T G Y H U J K O L P", "Z and X: an octave down and up.", "C and V: velocity down and up." })
        EXPECT_TRUE (world.dialogs.back().message.contains (line)) << line;

    // The phrase: shown while it plays, and Escape stops it.
    ASSERT_TRUE (eventually ([this] { return editor->hasKeyboardFocus (true); }));
    EXPECT_TRUE (pressKey (juce::KeyPress::spaceKey, juce::ModifierKeys::shiftModifier));
    ASSERT_TRUE (processor.liveInput.audition.isPlaying());
    pumpMessages (100);
    EXPECT_EQ (status.phraseText(), "Phrase playing (Escape stops)");
    EXPECT_TRUE (pressKey (juce::KeyPress::escapeKey));
    EXPECT_FALSE (processor.liveInput.audition.isPlaying());
    pumpMessages (100);
    EXPECT_TRUE (status.phraseText().isEmpty());

    // With the keyboard switched off, its line goes.
    editor->settingsMenuItemChosen (Editor::computerKeyboardItem);
    pumpMessages (100);
    EXPECT_TRUE (status.keyboardText().isEmpty());
}

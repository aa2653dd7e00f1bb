#include "ui/PluginEditor.h"

#include "presets/FactoryPresets.h"
#include "presets/UserPresets.h"
#include "ui/MacroInfo.h"
#include "ui/MakerInfo.h"

// The editor's talk with the user outside its window: the help menu, the About dialog, the
// quick tour, the first-launch prompts, the dialogs they open and the user's settings file.
using Editor = NightmoorSwayAudioProcessorEditor;
using nightmoor::ui::macroInfo;

namespace
{
juce::String aboutText()
{
    return juce::StringArray {
        "Nightmoor Sway",
        juce::String ("Version ") + JucePlugin_VersionString,
        "80s horror-funk mini synth.",
        "",
        "A free plugin from Kovrin Labs. Six macros, one mood,",
        "and a lot of fog. Built so you can ship a track tonight",
        "without thinking about routing.",
        "",
        nightmoor::maker::credit + " If this plugin",
        "helped you finish something, buying us a coffee keeps",
        "the lab humming.",
        "",
        nightmoor::maker::webDomain + "  |  " + nightmoor::maker::email,
        "",
        "Free software under the GNU General Public License,",
        "version 3, with no warranty (see its LICENSE file).",
    }.joinIntoString ("\n");
}

// The first Bass preset of the bank, where the tour starts.
juce::String firstBassPreset()
{
    for (const auto& preset : nightmoor::getFactoryPresets())
        if (preset.category == "Bass")
            return preset.name;

    return {};
}

// Each dialog line is drawn centred, so the macro lines are not padded into columns.
juce::String quickTourText (bool standalone)
{
    juce::StringArray lines { "Six knobs, one mood. That is the whole synth.", "" };

    for (const auto& macro : macroInfo)
        lines.add (juce::String (macro.name) + ": " + macro.description);

    lines.addArray ({
        "",
        "1. Load the " + firstBassPreset() + " preset (top centre arrows).",
        "2. Play a slow held note in the low octave.",
        "3. Sweep SWAY up while the note holds.",
        "4. Push FRIGHT and AGE for the haunted, dusty version.",
        "",
        standalone ? "Click SYNC to lock to the app's own tempo (gear menu)." : "Click SYNC to lock to your DAW tempo.",
        "BYPASS silences the synth, to hear the track without it.",
        "The ? button (top right) opens this menu and the manual.",
        "",
        "That is it. Now go ship a track.",
    });

    return lines.joinIntoString ("\n");
}

juce::String donationText()
{
    return juce::StringArray {
        "Nightmoor Sway is free, and it stays free.",
        "",
        "If it helped you finish a track, a beer keeps the",
        "next horror-funk plugin shipping.",
        "",
        "No pressure. The plugin keeps working either way.",
    }.joinIntoString ("\n");
}

// The About dialog and the donation prompt only open pages, so they outlive the editor.
void showAboutDialog (const Editor::ExternalActions& actions, bool dark, juce::Component* over)
{
    actions.showDialog ({ "About Nightmoor Sway",
                          aboutText(),
                          { { "Close", 0, juce::KeyPress (juce::KeyPress::returnKey) },
                            { "Buy us a coffee", 1, {} },
                            { "Visit site", 2, {} } },
                          [openPage = actions.openPage] (int result)
                          {
                              if (result == 1)
                                  openPage (nightmoor::maker::donationPage ("nightmoor-sway"));
                              else if (result == 2)
                                  openPage (nightmoor::maker::homePage());
                          },
                          dark,
                          over });
}

void showDonationPrompt (const Editor::ExternalActions& actions, bool dark, juce::Component* over)
{
    actions.showDialog ({ "Enjoying Nightmoor Sway?",
                          donationText(),
                          { { "Maybe later", 0, juce::KeyPress (juce::KeyPress::escapeKey) },
                            { "Buy us a beer", 1, juce::KeyPress (juce::KeyPress::returnKey) } },
                          [openPage = actions.openPage] (int result)
                          {
                              if (result == 1)
                                  openPage (nightmoor::maker::donationPage ("nightmoor-firstrun"));
                          },
                          dark,
                          over });
}

// Runs a help menu choice. Only the tour needs the editor; the pages and the About dialog
// still work when the editor has gone while the menu was open.
void runHelpMenuItem (int itemId, const Editor::ExternalActions& actions, bool dark, juce::Component::SafePointer<Editor> editor)
{
    switch (itemId)
    {
        case Editor::openManualItem: actions.openPage (nightmoor::maker::manualPage()); break;
        case Editor::donateItem: actions.openPage (nightmoor::maker::donationPage ("nightmoor-sway")); break;
        case Editor::visitSiteItem: actions.openPage (nightmoor::maker::homePage()); break;
        case Editor::aboutItem: showAboutDialog (actions, dark, editor.getComponent()); break;
        case Editor::quickTourItem:
            if (editor != nullptr)
                editor->showQuickTour();
            break;
        default: break;
    }
}

// A dialog drawn in the editor's palette. It owns its look-and-feel, because it may outlive
// the editor that opened it.
class ThemedAlertWindow : public juce::AlertWindow
{
public:
    ThemedAlertWindow (const Editor::Dialog& dialog)
        : juce::AlertWindow (dialog.title, dialog.message, juce::MessageBoxIconType::NoIcon, dialog.over)
    {
        lookAndFeel.setDark (dialog.dark);
        setLookAndFeel (&lookAndFeel);
    }

    ~ThemedAlertWindow() override { setLookAndFeel (nullptr); }

private:
    nightmoor::ui::NightmoorLookAndFeel lookAndFeel;
};

// A dialog with one line of text, which keeps the keyboard focus in its field while it is
// open: the window system may hand the focus back to the window below a moment after the
// dialog opened (it does when a menu has just closed), and typing would then be lost.
class TextDialog : public ThemedAlertWindow,
                   private juce::FocusChangeListener
{
public:
    TextDialog (const Editor::Dialog& dialog, const juce::String& initialText)
        : ThemedAlertWindow (dialog)
    {
        addTextEditor ("text", initialText);

        for (const auto& button : dialog.buttons)
            addButton (button.text, button.result, button.shortcut);

        juce::Desktop::getInstance().addFocusChangeListener (this);
    }

    ~TextDialog() override { juce::Desktop::getInstance().removeFocusChangeListener (this); }

    // The field takes the focus with its text selected, so that typing replaces it at once.
    void focusField()
    {
        if (auto* field = getTextEditor ("text"))
        {
            field->grabKeyboardFocus();
            field->selectAll();
        }
    }

private:
    void globalFocusChanged (juce::Component* focused) override
    {
        if (focused != nullptr && ! isParentOf (focused) && isCurrentlyModal() && focused->isCurrentlyBlockedByAnotherModalComponent())
            focusField();
    }
};

// The user's settings file: the framework's properties file under the user's configuration
// folder, apart from the standalone app's own settings.
juce::File defaultUserSettingsFile()
{
    juce::PropertiesFile::Options options;
    options.applicationName = "Nightmoor Sway";
    options.filenameSuffix = ".settings";
#if JUCE_LINUX || JUCE_BSD
    options.folderName = "~/.config/Kovrin Labs";
#else
    options.folderName = "Kovrin Labs";
#endif
    return options.getDefaultFile();
}

// The first-launch bookkeeping of one opening: what the plug-in state and the user's
// settings say together. A prompt counts as offered when either says so.
struct LaunchRecord
{
    int count = 0;
    bool tourSeen = false;
    bool donateAsked = false;

    static LaunchRecord read (const juce::ValueTree& state, const juce::PropertiesFile& user)
    {
        const auto flag = [&] (const juce::Identifier& key)
        { return static_cast<bool> (state.getProperty (key, false)) || user.getBoolValue (key.toString()); };

        return { juce::jmax (static_cast<int> (state.getProperty (Editor::launchCountKey, 0)),
                             user.getIntValue (Editor::launchCountKey.toString())),
                 flag (Editor::tourSeenKey),
                 flag (Editor::donateAskedKey) };
    }

    // Flags are only ever set: one that is still false is left out, as it always was.
    void write (juce::ValueTree& state, juce::PropertiesFile& user) const
    {
        for (const auto& [key, value] : { std::pair<juce::Identifier, juce::var> { Editor::launchCountKey, count },
                                          { Editor::tourSeenKey, tourSeen },
                                          { Editor::donateAskedKey, donateAsked } })
        {
            if (value.isBool() && ! static_cast<bool> (value))
                continue;

            state.setProperty (key, value, nullptr);
            user.setValue (key.toString(), value);
        }

        user.saveIfNeeded();
    }
};
} // namespace

const juce::Identifier Editor::launchCountKey { "nsLaunchCount" };
const juce::Identifier Editor::tourSeenKey { "nsTourSeen" };
const juce::Identifier Editor::donateAskedKey { "nsDonateAsked" };
const juce::Identifier Editor::computerKeyboardKey { "nsComputerKeyboard" };
const juce::Identifier Editor::fallbackTempoKey { "nsStandaloneTempo" };

Editor::ExternalActions Editor::ExternalActions::systemActions()
{
    ExternalActions actions;

    // Once a dialog has closed, the keys go back to where they were in the window it was
    // opened over (or to that window), unless the answer opened another dialog. The window
    // system may hand the focus back on its own late or not at all (without a window manager
    // nothing does), and until then every key would be lost.
    const auto handFocusBack = [] (juce::Component* over)
    {
        auto* focused = juce::Component::getCurrentlyFocusedComponent();
        auto* target = over != nullptr && focused != nullptr && over->isParentOf (focused) ? focused : over;

        return [target = juce::Component::SafePointer<juce::Component> (target)]
        {
            if (target != nullptr && target->isShowing() && ! target->isCurrentlyBlockedByAnotherModalComponent()
                && ! target->hasKeyboardFocus (true))
                target->grabKeyboardFocus();
        };
    };

    // A browser that fails to start is not worth bothering the user about.
    actions.openPage = [] (const juce::URL& page) { page.launchInDefaultBrowser(); };

    actions.showDialog = [handFocusBack] (Dialog dialog)
    {
        auto focusBack = handFocusBack (dialog.over);
        auto* window = new ThemedAlertWindow (dialog);

        for (const auto& button : dialog.buttons)
            window->addButton (button.text, button.result, button.shortcut);

        // The window keeps the keyboard focus itself, so that Return and Escape go to the
        // buttons they are assigned to rather than clicking whichever button has focus.
        window->setWantsKeyboardFocus (true);

        window->enterModalState (true, juce::ModalCallbackFunction::create ([onResult = std::move (dialog.onResult), focusBack] (int result)
                                 {
                                     if (onResult)
                                         onResult (result);

                                     focusBack();
                                 }), true);
    };

    actions.userSettingsFile = defaultUserSettingsFile();
    actions.userPresetFolder = nightmoor::UserPresetStore::defaultFolder();

    actions.askForText = [handFocusBack] (Dialog dialog, juce::String initialText, std::function<void (const juce::String&)> onText)
    {
        auto focusBack = handFocusBack (dialog.over);
        auto* window = new TextDialog (dialog, initialText);

        window->enterModalState (true, juce::ModalCallbackFunction::create ([window, onText = std::move (onText), focusBack] (int result)
                                 {
                                     if (result != 0)
                                         onText (window->getTextEditorContents ("text"));

                                     focusBack();
                                 }), true);

        window->focusField();
    };
    return actions;
}

//==============================================================================
juce::PopupMenu Editor::createHelpMenu() const
{
    juce::PopupMenu menu;
    menu.addSectionHeader ("Help");
    menu.addItem (quickTourItem, "Quick tour");
    menu.addItem (openManualItem, "Open manual (browser)");
    menu.addSeparator();
    menu.addSectionHeader ("Support");
    menu.addItem (donateItem, "Buy us a coffee or beer");
    menu.addItem (visitSiteItem, "Visit " + nightmoor::maker::webDomain);
    menu.addSeparator();
    menu.addItem (aboutItem, "About Nightmoor Sway");
    return menu;
}

void Editor::showHelpMenu()
{
    showMenu (createHelpMenu(), helpButton,
              [actions = externalActions, dark = lookAndFeel.isDark(), editor = SafePointer<Editor> (this)] (int itemId)
              {
                  runHelpMenuItem (itemId, actions, dark, editor);
              });
}

void Editor::helpMenuItemChosen (int itemId)
{
    runHelpMenuItem (itemId, externalActions, lookAndFeel.isDark(), this);
}

void Editor::showQuickTour()
{
    externalActions.showDialog ({ "Nightmoor Sway, the 60-second tour",
                                  quickTourText (audioProcessor.wrapperType == juce::AudioProcessor::wrapperType_Standalone),
                                  { { "Got it", 0, juce::KeyPress (juce::KeyPress::returnKey) },
                                    { "Open full manual", 1, {} } },
                                  [openPage = externalActions.openPage] (int result)
                                  {
                                      if (result == 1)
                                          openPage (nightmoor::maker::manualPage());
                                  },
                                  lookAndFeel.isDark(),
                                  this });
}

void Editor::maybeShowFirstLaunchPrompts()
{
    auto state = audioProcessor.apvts.state;
    juce::PropertiesFile user (externalActions.userSettingsFile, {});
    auto record = LaunchRecord::read (state, user);
    const auto opening = ++record.count;

    const auto showTour = opening == 1 && ! record.tourSeen;
    const auto askForDonation = ! showTour && opening == 5 && ! record.donateAsked;
    record.tourSeen = record.tourSeen || showTour;
    record.donateAsked = record.donateAsked || askForDonation;

    // The flags are written before a prompt is posted: a prompt lost because the window
    // closed first is not offered again.
    record.write (state, user);

    if (showTour)
        juce::MessageManager::callAsync ([editor = SafePointer<Editor> (this)]
                                         {
                                             if (editor != nullptr)
                                                 editor->showQuickTour();
                                         });
    else if (askForDonation)
        juce::MessageManager::callAsync ([editor = SafePointer<Editor> (this)]
                                         {
                                             if (editor != nullptr)
                                                 showDonationPrompt (editor->externalActions, editor->lookAndFeel.isDark(), editor.getComponent());
                                         });
}

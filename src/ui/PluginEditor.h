#pragma once

#include "processor/PluginProcessor.h"
#include "ui/AudioOutputNotice.h"
#include "ui/ComputerKeyboard.h"
#include "ui/GearButton.h"
#include "ui/Knob.h"
#include "ui/NightmoorLookAndFeel.h"
#include "ui/OutputMeter.h"
#include "ui/PlayingStatus.h"
#include "ui/PresetBrowser.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <memory>
#include <vector>

// The plug-in window: the artwork, the preset browser and name, six macro knobs, the master
// volume, the meter and the header buttons, all laid out in a 1024 x 421 design space and
// scaled to the window. Also talks to the user outside the window: the help menu, the quick
// tour and the first-launch prompts (PluginEditorHelp.cpp).
class NightmoorSwayAudioProcessorEditor : public juce::AudioProcessorEditor,
                                          public juce::KeyListener,
                                          public juce::Timer
{
public:
    struct MacroControl
    {
        juce::String paramId;
        juce::String name;
        nightmoor::ui::Knob slider;
    };

    // A modal message box as the user sees it: title, text and the answers, each with the
    // result it returns and an optional shortcut key.
    struct DialogButton
    {
        juce::String text;
        int result = 0;
        juce::KeyPress shortcut;
    };

    struct Dialog
    {
        juce::String title;
        juce::String message;
        std::vector<DialogButton> buttons;
        std::function<void (int result)> onResult;
        bool dark = true; // drawn in the dark or the light palette
        juce::Component* over = nullptr; // opens centred over this window; else the screen's centre
    };

    // Everything that leaves the window: a page opened in the user's browser, a modal dialog
    // that answers asynchronously, and the user's own settings file, which keeps the
    // first-launch bookkeeping and the user's settings for every instance on this machine. systemActions() does it
    // for real.
    struct ExternalActions
    {
        std::function<void (const juce::URL&)> openPage;
        std::function<void (Dialog)> showDialog;
        juce::File userSettingsFile;

        // A dialog with a line of text to edit, starting from initialText; onText gets the
        // text when the answer is not 0.
        std::function<void (Dialog, juce::String initialText, std::function<void (const juce::String&)> onText)> askForText;

        // Where the user's own presets are kept.
        juce::File userPresetFolder;

        static ExternalActions systemActions();
    };

    // Bookkeeping keys, both in the processor's parameter state (saved with the plug-in state)
    // and in the user's settings file.
    static const juce::Identifier launchCountKey;
    static const juce::Identifier tourSeenKey;
    static const juce::Identifier donateAskedKey;

    // Help menu item IDs.
    enum HelpMenuItem
    {
        openManualItem = 10,
        donateItem = 11,
        visitSiteItem = 12,
        aboutItem = 13,
        quickTourItem = 14
    };

    // Settings menu item IDs: one window size each, 75, 100, 125 and 150 %; the computer
    // keyboard; the tempo without a host, one common value each and a free entry.
    enum SettingsMenuItem
    {
        firstSizeItem = 20,
        computerKeyboardItem = 30,
        undoItem = 31,
        redoItem = 32,
        auditionItem = 33,
        keyMapItem = 29,
        savePresetItem = 34,
        enterValueItem = 25, // these three act on a knob: the focused one in this menu, or the knob's own menu's
        learnMidiItem = 35,
        forgetMidiItem = 36,
        renamePresetItem = 37, // these two act on the user preset that is playing
        deletePresetItem = 38,
        firstUserPresetItem = 1000, // one item per user preset, which loads it
        otherTempoItem = 39,
        firstTempoItem = 40
    };
    static constexpr std::array<int, 4> uiSizeSteps { 75, 100, 125, 150 };
    static constexpr std::array<int, 7> tempoSteps { 70, 90, 100, 110, 120, 128, 140 };

    // Per-user settings keys.
    static const juce::Identifier computerKeyboardKey;
    static const juce::Identifier fallbackTempoKey;

    explicit NightmoorSwayAudioProcessorEditor (NightmoorSwayAudioProcessor&);
    ~NightmoorSwayAudioProcessorEditor() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void timerCallback() override;

    bool keyPressed (const juce::KeyPress&) override;
    bool keyPressed (const juce::KeyPress&, juce::Component* originatingComponent) override;
    bool keyStateChanged (bool isKeyDown) override;
    bool keyStateChanged (bool isKeyDown, juce::Component* originatingComponent) override;
    void focusLost (FocusChangeType) override;
    void focusOfChildComponentChanged (FocusChangeType) override;
    void parentHierarchyChanged() override;
    bool handleKeyboardShortcut (const juce::KeyPress&);

    void updateTheme();
    void updateValueLabels();

    void showHelpMenu();
    void showQuickTour();
    void maybeShowFirstLaunchPrompts();

    // The gear's menu: the four window sizes, the current one ticked, and more; first the
    // MIDI learn of the knob that has the keyboard focus, if one has.
    juce::PopupMenu createSettingsMenu() const;
    void showSettingsMenu();
    void settingsMenuItemChosen (int itemId, int knob = nightmoor::MidiLearn::none);

    // A knob's own menu (a right-click): type its value, learn and forget its MIDI controller. Knobs are
    // numbered as MidiLearn numbers them, the six macros then the volume.
    juce::PopupMenu createKnobMenu (int knob) const;
    void showKnobMenu (int knob);

    // A user preset's own menu (a right-click on its row in the browser): load, rename, delete.
    juce::PopupMenu createUserPresetMenu (const nightmoor::UserPreset&) const;

    // The knob with the keyboard focus, or none.
    int focusedKnob() const;

    // The help menu as shown by the ? button, and what choosing one of its items does.
    juce::PopupMenu createHelpMenu() const;
    void helpMenuItemChosen (int itemId);

    // A design-space rectangle (1024 x 421) in pixels at the current window size.
    juce::Rectangle<int> toPixels (juce::Rectangle<float> designBounds) const;

    // The window size for a ui_size in percent.
    static juce::Point<int> windowSizeFor (float uiSizePercent);

    // Replaced by tests so that nothing blocks on a dialog or opens a browser.
    ExternalActions externalActions = ExternalActions::systemActions();

private:
    NightmoorSwayAudioProcessor& audioProcessor;

    nightmoor::ui::NightmoorLookAndFeel lookAndFeel;

    // Shows a control's tip only while the pointer is really over it: a pointer that left the
    // window without the window hearing of it leaves no tip behind.
    struct TooltipWindow : juce::TooltipWindow
    {
        using juce::TooltipWindow::TooltipWindow;
        juce::String getTipFor (juce::Component&) override;
    };

    TooltipWindow tooltipWindow { this };

public:
    nightmoor::ui::PresetBrowser presetBrowser;
    nightmoor::ui::OutputMeter outputMeter;

private:
    juce::Image backgroundDark, backgroundLight, makerLogoDark, makerLogoLight;

public:
    std::array<MacroControl, 6> macros;
    nightmoor::ui::Knob volumeSlider;
    juce::Label presetNameLabel;
    juce::TextButton prevButton { "<" }, nextButton { ">" }, themeButton { "THEME" },
                     syncButton { "SYNC" }, bypassButton { "BYPASS" }, helpButton { "?" };
    nightmoor::ui::GearButton gearButton;
    nightmoor::ui::AudioOutputNotice audioOutputNotice;
    nightmoor::ui::ComputerKeyboard computerKeyboard;
    nightmoor::ui::PlayingStatus playingStatus;

private:
    std::vector<std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment>> sliderAttachments;
    std::vector<std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment>> buttonAttachments;

    int lastThemeIndex = -1;
    float lastUiSize = -1.0f;

    // The state tree the browser was last brought to (a restore replaces the tree).
    juce::ValueTree lastShownState;

    bool firstLaunchPromptsChecked = false;
    bool userSettingsApplied = false;

    // A short message shown in place of the preset name (octave, velocity) until then.
    juce::String statusText;
    juce::uint32 statusUntil = 0;
    bool menuShowing = false;
    SafePointer<juce::Component> focusBeforeMenu;
    juce::uint32 focusBackUntil = 0;

    // The window around the editor (the standalone app's, a host's) takes the keyboard focus
    // for itself when the window system's word that the window is focused comes after a
    // control inside already took it: the control that had it gets it back at once, and keys
    // that reach the window meanwhile count as the editor's.
    struct FrameFocus : juce::KeyListener,
                        juce::FocusChangeListener
    {
        explicit FrameFocus (NightmoorSwayAudioProcessorEditor&);
        ~FrameFocus() override;

        void follow (juce::Component* newFrame);
        bool keyPressed (const juce::KeyPress&, juce::Component* origin) override;
        bool keyStateChanged (bool isKeyDown, juce::Component* origin) override;
        void globalFocusChanged (juce::Component* focused) override;

        NightmoorSwayAudioProcessorEditor& editor;
        SafePointer<juce::Component> frame, lastInside;
    };

    FrameFocus frameFocus { *this };

    // The knobs' tooltips without their MIDI controller, and what the last tick showed of the
    // MIDI learn.
    std::array<juce::String, nightmoor::MidiLearn::numKnobs> knobTips;
    int lastLearningKnob = nightmoor::MidiLearn::none;
    nightmoor::MidiLearn::Map lastMidiMap = nightmoor::MidiLearn::noMap;

    void drawControlPanel (juce::Graphics&, juce::Rectangle<float> designBounds, float cornerSize) const;
    void configureMacro (MacroControl&, const juce::String& paramId, const juce::String& name);
    void styleLabel (juce::Label&, bool titleStyle);
    void applyWindowSize (float uiSizePercent);
    void stepPreset (bool forward);
    void toggleTheme();
    void followCurrentPreset();
    void showMenu (juce::PopupMenu, juce::Component& target, std::function<void (int itemId)> onResult);
    void settleKeyboardFocus();
    void releaseKeysUnlessFocused();
    void showStatus (const juce::String& text);
    void askForTempo();
    void toggleAudition();
    void updatePlayingStatus();
    void showKeyMap();
    // The user's presets (PluginEditorPresets.cpp).
    void userPresetItemChosen (int itemId);
    void saveUserPreset();
    void loadUserPreset (const nightmoor::UserPreset&);
    void renameUserPreset (const nightmoor::UserPreset&);
    void deleteUserPreset (const nightmoor::UserPreset&);
    void showUserPresetMenu (const nightmoor::UserPreset&, juce::Component& row);
    void askToConfirm (const juce::String& title, const juce::String& message, const juce::String& action, std::function<void()> onConfirm);
    void askForPresetName (const juce::String& title, const juce::String& initialName, std::function<juce::Result (const juce::String&)> use);
    void showProblem (const juce::String& title, const juce::String& message);
    // The MIDI learn of a knob, then Enter value.
    void addKnobItems (juce::PopupMenu&, int knob) const;
    void askForKnobValue (int knob);
    void updateMidiLearnDisplay();
    juce::String knobName (int knob) const;

    // The user's own settings file, read and written afresh each time: other editors on this
    // machine share it.
    juce::var readUserSetting (const juce::Identifier& key, const juce::var& defaultValue) const;
    void writeUserSetting (const juce::Identifier& key, const juce::var& value) const;
    void applyUserSettings();

    // The six macro knobs and the volume knob, in MidiLearn's order.
    std::vector<nightmoor::ui::Knob*> knobs();
    const nightmoor::ui::Knob& knobAt (int knob) const;

    // The window's width over the design width: 0.75 to 1.5.
    float windowScale() const;

    // Every component the editor listens to for keys, itself included.
    std::vector<juce::Component*> keyListenedComponents();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (NightmoorSwayAudioProcessorEditor)
};

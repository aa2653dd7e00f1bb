/*
 * Undo and redo are driven the way a user drives them: synthetic mouse drags on knobs, the
 * command-Z keys, the settings menu's undo and redo items, preset loads, the theme button and the
 * window-size items. mouseAt and dragKnob build the mouse gestures. OpenEditorTest, used here as
 * EditHistoryTest, supplies editor, processor, world and plain(). The tests check that one gesture
 * or load is one history step, that undo restores the exact plain values, and that the history
 * still works after the editor is reopened.
 */
#include "presets/FactoryPresets.h"
#include "processor/Parameters.h"
#include "support/EditorHarness.h"

#include <gtest/gtest.h>

using namespace nightmoor::test;
namespace ParamID = nightmoor::ParamID;

namespace
{
// The mouse-down position is always the component's centre, and the click count is 1. A drag is
// therefore measured from the centre, as dragKnob assumes.
juce::MouseEvent mouseAt (juce::Component& component, juce::Point<float> position, juce::ModifierKeys mods)
{
    const auto now = juce::Time::getCurrentTime();
    return { juce::Desktop::getInstance().getMainMouseSource(), position, mods, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f,
             &component, &component, now, component.getLocalBounds().getCentre().toFloat(), now, 1, false };
}

// One drag of a knob upwards by the given number of pixels, as the mouse does it.
void dragKnob (juce::Slider& knob, float pixelsUp)
{
    // The knob moves in four equal steps, then the button is released at the end point. For
    // example, pixelsUp = 40 moves 10, 20, 30 and 40 px up, and a negative value drags downwards.
    const auto centre = knob.getLocalBounds().getCentre().toFloat();
    const auto button = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier);
    knob.mouseDown (mouseAt (knob, centre, button));
    for (int step = 1; step <= 4; ++step)
        knob.mouseDrag (mouseAt (knob, centre.translated (0.0f, -pixelsUp * (float) step / 4.0f), button));
    knob.mouseUp (mouseAt (knob, centre.translated (0.0f, -pixelsUp), {}));
}

const juce::KeyPress undoKey ('z', juce::ModifierKeys::commandModifier, 0);
// Redo is the same key as undo with shift added.
const juce::KeyPress redoKey ('z', juce::ModifierKeys::commandModifier | juce::ModifierKeys::shiftModifier, 0);

using EditHistoryTest = OpenEditorTest;
} // namespace

TEST_F (EditHistoryTest, EachKnobGestureIsOneStepBackAndForth)
{
    auto& sway = editor->macros[0];
    const auto start = plain (sway.paramId);

    dragKnob (sway.slider, 40.0f);
    const auto afterFirst = plain (sway.paramId);
    ASSERT_NE (afterFirst, start);

    // The volume drag falls between the two sway drags, so the three undos must come back in the
    // order sway, volume, sway.
    dragKnob (editor->volumeSlider, -30.0f);
    const auto volume = plain (ParamID::outputGain);
    ASSERT_NE (volume, 0.0f);
    dragKnob (sway.slider, 40.0f);
    ASSERT_NE (plain (sway.paramId), afterFirst);

    EXPECT_TRUE (editor->keyPressed (undoKey));
    EXPECT_EQ (plain (sway.paramId), afterFirst);
    EXPECT_EQ (plain (ParamID::outputGain), volume);
    EXPECT_TRUE (editor->keyPressed (undoKey));
    // The volume started at 0 dB, so this step returns it there.
    EXPECT_EQ (plain (ParamID::outputGain), 0.0f);
    EXPECT_TRUE (editor->keyPressed (undoKey));
    EXPECT_EQ (plain (sway.paramId), start);

    // Nothing left: the keys go on to the host.
    EXPECT_FALSE (editor->keyPressed (undoKey));

    EXPECT_TRUE (editor->keyPressed (redoKey));
    EXPECT_EQ (plain (sway.paramId), afterFirst);

    // The knob shows the value it was put back to.
    pumpMessages (50);
    EXPECT_FLOAT_EQ ((float) sway.slider.getValue(), afterFirst);
}

TEST_F (EditHistoryTest, PresetLoadsAndReloadsAreUndoneWithTheMacrosTheyReplaced)
{
    auto& neon = editor->macros[2];
    dragKnob (neon.slider, 60.0f);
    const auto tweaked = plain (neon.paramId);

    struct Load
    {
        const char* what;
        std::function<void()> perform;
        int expectedPreset;
    };
    // The right arrow and the next button move from preset 0 to 1. Space reloads the selected row,
    // which is preset 0 itself.
    const Load loads[] = {
        { "right arrow", [this] { editor->keyPressed (juce::KeyPress (juce::KeyPress::rightKey)); }, 1 },
        { "next button", [this] { editor->nextButton.triggerClick(); }, 1 },
        { "space on the selected row", [this] { editor->presetBrowser.keyPressed (juce::KeyPress (juce::KeyPress::spaceKey)); }, 0 },
    };

    for (const auto& load : loads)
    {
        // The timer tick makes the browser select the playing preset, which is the row the space
        // key then reloads.
        editor->timerCallback(); // the browser shows the preset that plays
        load.perform();
        pumpMessages (20);
        EXPECT_EQ (processor.getCurrentProgram(), load.expectedPreset) << load.what;
        EXPECT_NE (plain (neon.paramId), tweaked) << load.what;

        // A single undo restores both the program and the hand-tweaked macro value that the load
        // replaced.
        editor->settingsMenuItemChosen (Editor::undoItem);
        EXPECT_EQ (processor.getCurrentProgram(), 0) << load.what;
        EXPECT_EQ (plain (neon.paramId), tweaked) << load.what;

        editor->settingsMenuItemChosen (Editor::redoItem);
        EXPECT_EQ (processor.getCurrentProgram(), load.expectedPreset) << load.what;
        // Undoing again leaves program 0 with the tweaked value, so every load in the loop starts
        // from the same state.
        editor->settingsMenuItemChosen (Editor::undoItem);
    }
}

TEST_F (EditHistoryTest, ThemeAndWindowSizeChangesAreUndoneAndTheMenuNamesTheStep)
{
    // Collects only the undo and redo entries, marking the disabled ones with " (off)".
    const auto menuTexts = [this]
    {
        juce::StringArray texts;
        const auto menu = editor->createSettingsMenu();
        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
            if (it.getItem().itemID == Editor::undoItem || it.getItem().itemID == Editor::redoItem)
                texts.add (it.getItem().text + (it.getItem().isEnabled ? "" : " (off)"));
        return texts;
    };

    EXPECT_EQ (menuTexts(), juce::StringArray ("Undo (off)", "Redo (off)"));

    editor->themeButton.triggerClick();
    pumpMessages();
    EXPECT_EQ (plain (ParamID::theme), 1.0f);
    // The fourth size item, 150 %.
    editor->settingsMenuItemChosen (Editor::firstSizeItem + 3);
    EXPECT_EQ (plain (ParamID::uiSize), 150.0f);
    EXPECT_EQ (menuTexts(), juce::StringArray ("Undo Change window size", "Redo (off)"));

    editor->settingsMenuItemChosen (Editor::undoItem);
    EXPECT_EQ (plain (ParamID::uiSize), 100.0f);
    // Undo removes only the latest step, the size, and leaves the theme as it was.
    EXPECT_EQ (plain (ParamID::theme), 1.0f);
    EXPECT_EQ (menuTexts(), juce::StringArray ("Undo Change theme", "Redo Change window size"));
    editor->settingsMenuItemChosen (Editor::undoItem);
    EXPECT_EQ (plain (ParamID::theme), 0.0f);

    // The window follows at its next tick.
    editor->timerCallback();
    EXPECT_EQ (editor->getWidth(), Editor::windowSizeFor (100.0f).x);
}

TEST_F (EditHistoryTest, TheHistoryOutlivesTheWindow)
{
    dragKnob (editor->macros[5].slider, 30.0f);
    const auto moved = plain (ParamID::age);
    // Replaces the editor with a new one. The undo below still finds the drag, because the history
    // is not held by the window.
    editor = openEditor (processor, world);
    EXPECT_TRUE (editor->keyPressed (undoKey));
    EXPECT_NE (plain (ParamID::age), moved);
}

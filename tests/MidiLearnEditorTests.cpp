#include "processor/Parameters.h"
#include "support/EditorHarness.h"
#include "support/PixelProbe.h"
#include "ui/Palette.h"

#include <gtest/gtest.h>

using namespace nightmoor::test;
using nightmoor::MidiLearn;
namespace ParamID = nightmoor::ParamID;

namespace
{
constexpr int neonKnob = 2;

class MidiLearnEditorTest : public OpenEditorTest
{
protected:
    void SetUp() override
    {
        processor.prepareToPlay (48000.0, 256);
        ASSERT_NE (showOnDesktop (*editor), nullptr);
        editor->getPeer()->grabFocus();

        // The menus follow the real pointer as well as the keys: it waits far from them.
        const auto corner = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->totalArea.getBottomRight() - juce::Point<int> (2, 2);
        juce::Desktop::setMousePosition (corner);

        for (int i = 0; i < 100 && juce::Desktop::getMousePosition() != corner; ++i)
            pumpMessages (10);
    }

    void TearDown() override
    {
        juce::PopupMenu::dismissAllActiveMenus();
        OpenEditorTest::TearDown();
    }

    // A controller message through the audio callback, then a round of the processor's and
    // the editor's timers.
    void moveController (int number, int value)
    {
        juce::AudioBuffer<float> buffer (2, 256);
        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::controllerEvent (1, number, value), 0);
        processor.processBlock (buffer, midi);
        processor.midiLearn.publish();
        editor->timerCallback();
        pumpMessages();
    }

    // Lets the message loop run until the condition holds, for two seconds at most.
    static bool eventually (const std::function<bool()>& condition)
    {
        for (int i = 0; i < 200 && ! condition(); ++i)
            pumpMessages (10);

        return condition();
    }

    // A click as the window system delivers it, at the centre of the component.
    void click (juce::Component& component, juce::ModifierKeys button)
    {
        auto* peer = editor->getPeer();
        const auto at = peer->getComponent().getLocalPoint (&component, component.getLocalBounds().getCentre()).toFloat();
        const auto now = juce::Time::currentTimeMillis();
        const auto source = juce::MouseInputSource::InputSourceType::mouse;
        peer->handleMouseEvent (source, at, {}, 0.0f, 0.0f, now);
        peer->handleMouseEvent (source, at, button, 0.0f, 0.0f, now + 1);
        peer->handleMouseEvent (source, at, {}, 0.0f, 0.0f, now + 2);
        pumpMessages (60);
    }

    // Chooses with the keys the open popup menu's nth item that can be chosen, from 1.
    bool chooseMenuItem (int nth)
    {
        auto* menu = juce::Component::getCurrentlyModalComponent();

        if (menu == nullptr)
            return false;

        for (int i = 0; i < nth; ++i)
            menu->keyPressed (juce::KeyPress (juce::KeyPress::downKey));

        menu->keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
        pumpMessages (60);
        return true;
    }

    // Text and enablement of the MIDI items of a menu, in order.
    static juce::StringArray midiItems (const juce::PopupMenu& menu)
    {
        juce::StringArray items;

        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
            if (it.getItem().itemID == Editor::learnMidiItem || it.getItem().itemID == Editor::forgetMidiItem)
                items.add (it.getItem().text + (it.getItem().isEnabled ? "" : " (off)"));

        return items;
    }
};
} // namespace

TEST_F (MidiLearnEditorTest, ARightClickLearnsAControllerThatThenTurnsTheKnob)
{
    struct Case
    {
        int knob;
        nightmoor::ui::Knob& control;
        const juce::String& id;
        const char* name;
        const char* tip;
    };

    const Case cases[] = { { 0, editor->macros[0].slider, ParamID::sway, "SWAY", "SWAY: rhythm and movement" },
                           { MidiLearn::volumeKnob, editor->volumeSlider, ParamID::outputGain, "VOLUME", "VOLUME: master volume" } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto before = plain (c.id);

        EXPECT_EQ (midiItems (editor->createKnobMenu (c.knob)), juce::StringArray ("Learn MIDI CC", "Forget MIDI CC (off)"));

        // The right button opens the menu and leaves the knob where it was.
        click (c.control, juce::ModifierKeys::rightButtonModifier);
        EXPECT_EQ (plain (c.id), before);
        EXPECT_FALSE (processor.history.manager.canUndo());
        ASSERT_TRUE (chooseMenuItem (1));

        EXPECT_TRUE (c.control.isWaitingForController());
        EXPECT_TRUE (c.control.getTooltip().contains ("move a MIDI controller")) << c.control.getTooltip();
        EXPECT_EQ (midiItems (editor->createKnobMenu (c.knob)), juce::StringArray ("Stop waiting for a MIDI CC (Escape)", "Forget MIDI CC (off)"));

        moveController (74, 127);
        EXPECT_FALSE (c.control.isWaitingForController());
        EXPECT_EQ (c.control.getTooltip(), juce::String (c.tip) + " (MIDI CC 74)");
        EXPECT_EQ (editor->presetNameLabel.getText(), juce::String (c.name) + ": MIDI CC 74");
        EXPECT_EQ (midiItems (editor->createKnobMenu (c.knob)), juce::StringArray ("Learn MIDI CC", "Forget MIDI CC 74"));

        // The controller turns the knob, and the knob shows it.
        moveController (74, 0);
        EXPECT_EQ (plain (c.id), c.control.getMinimum());
        EXPECT_EQ (c.control.getValue(), c.control.getMinimum());

        // Forget, through the menu.
        click (c.control, juce::ModifierKeys::rightButtonModifier);
        ASSERT_TRUE (chooseMenuItem (2));

        EXPECT_EQ (processor.midiLearn.getController (c.knob), MidiLearn::none);
        EXPECT_EQ (c.control.getTooltip(), c.tip);
        moveController (74, 127);
        EXPECT_EQ (plain (c.id), c.control.getMinimum());
        processor.history.manager.clearUndoHistory();
    }
}

TEST_F (MidiLearnEditorTest, EscapeAnotherKnobOrClosingTheWindowGivesUpAWaitingLearn)
{
    auto& sway = editor->macros[0].slider;
    auto& neon = editor->macros[neonKnob].slider;
    const juce::KeyPress escape (juce::KeyPress::escapeKey);

    editor->settingsMenuItemChosen (Editor::learnMidiItem, 0);
    editor->settingsMenuItemChosen (Editor::learnMidiItem, neonKnob);
    EXPECT_FALSE (sway.isWaitingForController());
    EXPECT_TRUE (neon.isWaitingForController());
    EXPECT_EQ (processor.midiLearn.getLearningKnob(), neonKnob);

    EXPECT_TRUE (editor->getPeer()->handleKeyPress (escape));
    EXPECT_EQ (processor.midiLearn.getLearningKnob(), MidiLearn::none);
    EXPECT_FALSE (neon.isWaitingForController());
    EXPECT_EQ (neon.getTooltip(), "NEON: chorus and shine");
    EXPECT_FALSE (editor->keyPressed (escape)) << "nothing to give up: the key goes on to the host";

    // The menu's item on the waiting knob itself.
    editor->settingsMenuItemChosen (Editor::learnMidiItem, neonKnob);
    editor->settingsMenuItemChosen (Editor::learnMidiItem, neonKnob);
    EXPECT_EQ (processor.midiLearn.getLearningKnob(), MidiLearn::none);

    moveController (20, 100);
    EXPECT_EQ (processor.midiLearn.getMap(), MidiLearn::noMap);

    editor->settingsMenuItemChosen (Editor::learnMidiItem, neonKnob);
    editor.reset();
    EXPECT_EQ (processor.midiLearn.getLearningKnob(), MidiLearn::none);
}

TEST_F (MidiLearnEditorTest, TheGearMenuOffersTheFocusedKnobsLearn)
{
    auto* peer = editor->getPeer();
    const juce::KeyPress gearKeys (juce::KeyPress::F10Key, juce::ModifierKeys::shiftModifier, 0);

    EXPECT_EQ (editor->focusedKnob(), MidiLearn::none);
    EXPECT_TRUE (midiItems (editor->createSettingsMenu()).isEmpty());

    // Tab reaches the knobs; the menu then starts with the focused knob's items.
    editor->macros[5].slider.grabKeyboardFocus();
    ASSERT_TRUE (peer->handleKeyPress (juce::KeyPress (juce::KeyPress::tabKey)));
    ASSERT_EQ (editor->focusedKnob(), MidiLearn::volumeKnob);

    const auto menu = editor->createSettingsMenu();
    juce::PopupMenu::MenuItemIterator first (menu);
    ASSERT_TRUE (first.next());
    EXPECT_EQ (first.getItem().text, "VOLUME knob");
    EXPECT_EQ (midiItems (menu), juce::StringArray ("Learn MIDI CC", "Forget MIDI CC (off)"));

    // Shift+F10 opens it without taking the focus from the knob; its first item learns.
    ASSERT_TRUE (peer->handleKeyPress (gearKeys));
    pumpMessages (30);
    ASSERT_TRUE (chooseMenuItem (1));
    EXPECT_EQ (processor.midiLearn.getLearningKnob(), MidiLearn::volumeKnob);
    moveController (7, 127);
    EXPECT_EQ (processor.midiLearn.getController (MidiLearn::volumeKnob), 7);
    EXPECT_FLOAT_EQ (plain (ParamID::outputGain), 12.0f);

    // The knob has the focus back, and a click on the gear leaves it there: the menu offers
    // the knob's items again, the second of them forgets.
    ASSERT_TRUE (eventually ([this] { return editor->focusedKnob() == MidiLearn::volumeKnob; }));
    click (editor->gearButton, juce::ModifierKeys::leftButtonModifier);
    ASSERT_TRUE (chooseMenuItem (2));

    EXPECT_EQ (processor.midiLearn.getMap(), MidiLearn::noMap);
    EXPECT_TRUE (eventually ([this] { return editor->focusedKnob() == MidiLearn::volumeKnob; }));
}

TEST_F (MidiLearnEditorTest, EveryKnobNamesItsControllerOnOneLine)
{
    for (int knob = 0; knob < MidiLearn::numKnobs; ++knob)
        processor.midiLearn.setController (knob, 10 + knob);

    editor->timerCallback();

    for (size_t i = 0; i < editor->macros.size(); ++i)
    {
        const auto tip = editor->macros[i].slider.getTooltip();
        EXPECT_EQ (tip, editor->macros[i].name + ": " + editor->macros[i].slider.getDescription() + " (MIDI CC " + juce::String (10 + (int) i) + ")");
    }

    EXPECT_EQ (editor->volumeSlider.getTooltip(), "VOLUME: master volume (MIDI CC 16)");

    // A map replaced by a restored state shows at the next tick.
    processor.midiLearn.restoreState ({});
    editor->timerCallback();
    EXPECT_EQ (editor->volumeSlider.getTooltip(), "VOLUME: master volume");
}

TEST_F (MidiLearnEditorTest, AWaitingKnobWearsAThickAccentRingAndAFocusedOneAThinOne)
{
    for (const auto dark : { true, false })
    {
        SCOPED_TRACE (dark ? "dark" : "light");
        nightmoor::setParameterPlainValue (processor.apvts, ParamID::theme, dark ? 0.0f : 1.0f);
        editor->timerCallback();

        auto& knob = editor->macros[3].slider;
        const auto accent = nightmoor::ui::palette (dark).accent;
        const auto width = knob.getWidth();
        const auto height = knob.getHeight();

        // Rows through the ring on the left, from the edge to 4 pixels in.
        const auto ringPixels = [&]
        {
            const auto image = renderComponent (knob, width, height, nightmoor::ui::palette (dark).macroBand);
            return countPixelsNear (image, { 0, height / 2 - 3, 5, 7 }, accent, 40);
        };

        const auto plainKnob = ringPixels();
        knob.grabKeyboardFocus();
        const auto focused = ringPixels();
        editor->settingsMenuItemChosen (Editor::learnMidiItem, 3);
        const auto waiting = ringPixels();
        editor->settingsMenuItemChosen (Editor::learnMidiItem, 3);
        editor->grabKeyboardFocus();

        EXPECT_EQ (plainKnob, 0);
        EXPECT_GT (focused, 0);
        EXPECT_GT (waiting, focused);
    }
}

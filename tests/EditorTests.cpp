/*
 * Tests the plugin editor: which children it builds, how they bind to parameters, window sizing
 * and the scaled layout, theming and painting, the preset browser, and the keys and buttons that
 * step through presets. It also covers knob gestures, meter copying, screen-reader text, tooltips
 * and the settings menu. The EditorTest fixture owns a processor and an OutsideWorld and opens an
 * Editor through openEditor. Many checks call timerCallback directly in place of the timer tick,
 * and call pumpMessages where attachments or posted work update asynchronously.
 */
#include "presets/FactoryPresets.h"
#include "processor/Parameters.h"
#include "support/EditorHarness.h"
#include "support/PixelProbe.h"
#include "ui/Palette.h"

#include <gtest/gtest.h>

#include <map>

using namespace nightmoor::test;
using nightmoor::ParamID::theme;
using nightmoor::ParamID::uiSize;

namespace
{
// Each reads the factory bank directly; index is not range-checked.
int bankSize() { return (int) nightmoor::getFactoryPresets().size(); }
const juce::String& presetName (int index) { return nightmoor::getFactoryPresets()[(size_t) index].name; }
const juce::String& presetCategory (int index) { return nightmoor::getFactoryPresets()[(size_t) index].category; }

class EditorTest : public ::testing::Test
{
protected:
    void TearDown() override
    {
        // The editor is destroyed first, and then messages are pumped so that anything it posted
        // runs before the next test starts.
        editor.reset();
        pumpMessages();
    }

    // Any editor already open is replaced, which destroys it.
    void open() { editor = openEditor (processor, world); }

    float plain (const juce::String& id) { return nightmoor::getParameterPlainValue (processor.apvts, id); }
    void setPlain (const juce::String& id, float value) { nightmoor::setParameterPlainValue (processor.apvts, id, value); }

    // The keys match the names used by the Layout tables in LayoutScalesTheDesignRectangles.
    std::map<juce::String, juce::Rectangle<int>> childBounds()
    {
        std::map<juce::String, juce::Rectangle<int>> bounds {
            { "presetBrowser", editor->presetBrowser.getBounds() },
            { "presetNameLabel", editor->presetNameLabel.getBounds() },
            { "prevButton", editor->prevButton.getBounds() },
            { "nextButton", editor->nextButton.getBounds() },
            { "themeButton", editor->themeButton.getBounds() },
            { "syncButton", editor->syncButton.getBounds() },
            { "helpButton", editor->helpButton.getBounds() },
            { "bypassButton", editor->bypassButton.getBounds() },
            { "outputMeter", editor->outputMeter.getBounds() },
            { "volumeSlider", editor->volumeSlider.getBounds() },
        };

        for (size_t i = 0; i < editor->macros.size(); ++i)
            bounds["macro" + juce::String ((int) i)] = editor->macros[i].slider.getBounds();

        return bounds;
    }

    // The browser shows this preset's category with its row selected.
    void expectBrowserFollows (int presetIndex)
    {
        auto& browser = editor->presetBrowser;
        EXPECT_EQ (browser.currentCategory, presetCategory (presetIndex));
        // Looks up the row among the presets the browser currently lists. The ASSERT ends this
        // helper if the preset is not shown.
        const auto row = browser.getRowPresetIndices().indexOf (presetIndex);
        ASSERT_GE (row, 0);
        EXPECT_EQ (browser.listBox.getSelectedRow(), row);
        // The selected row must also be scrolled into the list box's visible area, not just
        // selected.
        EXPECT_TRUE (browser.listBox.getLocalBounds().contains (browser.listBox.getRowPosition (row, true)));
    }

    // Members are destroyed in reverse order, so the editor goes before the world and the
    // processor it refers to.
    NightmoorSwayAudioProcessor processor;
    OutsideWorld world;
    std::unique_ptr<Editor> editor;
};

juce::MouseEvent mouseEventOn (juce::Component& component, juce::ModifierKeys mods, int clicks)
{
    const auto centre = component.getLocalBounds().getCentre().toFloat();
    const auto now = juce::Time::getCurrentTime();
    return { juce::Desktop::getInstance().getMainMouseSource(), centre, mods, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f,
             &component, &component, now, centre, now, clicks, false };
}
} // namespace

//==============================================================================
TEST_F (EditorTest, OpensWithEveryControlAndClosesCleanlyWhilePostedWorkIsPending)
{
    open();

    for (auto* child : std::initializer_list<juce::Component*> { &editor->presetBrowser, &editor->outputMeter, &editor->volumeSlider,
                                                                 &editor->presetNameLabel, &editor->prevButton, &editor->nextButton,
                                                                 &editor->themeButton, &editor->syncButton, &editor->bypassButton,
                                                                 &editor->helpButton })
    {
        EXPECT_EQ (child->getParentComponent(), editor.get());
        EXPECT_TRUE (child->isVisible());
    }

    const juce::StringArray names { "SWAY", "FRIGHT", "NEON", "PUNCH", "SPACE", "AGE" };
    const juce::StringArray ids { "sway", "fright", "neon", "punch", "space", "age" };

    for (size_t i = 0; i < editor->macros.size(); ++i)
    {
        EXPECT_EQ (editor->macros[i].name, names[(int) i]);
        EXPECT_EQ (editor->macros[i].paramId, ids[(int) i]);
        EXPECT_TRUE (editor->macros[i].slider.isVisible());
    }

    // The focus grab and the first-run tour are still queued: closing now must leave them harmless.
    editor.reset();
    // The pumped messages deliver work the editor queued before it was destroyed.
    pumpMessages (20);
    // Nothing the queued work did opened a dialog or left a modal component behind.
    EXPECT_TRUE (world.dialogs.empty());
    EXPECT_EQ (juce::ModalComponentManager::getInstance()->getNumModalComponents(), 0);
}

TEST_F (EditorTest, ControlsAreBoundToTheirParameters)
{
    open();

    setPlain ("fright", 77.0f);
    setPlain (nightmoor::ParamID::outputGain, -6.0f);
    setPlain (nightmoor::ParamID::tempoSync, 0.0f);
    setPlain (nightmoor::ParamID::bypass, 1.0f);
    // The pumped messages let the slider and button attachments catch up with these parameter
    // changes.
    pumpMessages (); // attachments follow parameter changes asynchronously

    EXPECT_DOUBLE_EQ (editor->macros[1].slider.getValue(), 77.0);
    EXPECT_DOUBLE_EQ (editor->volumeSlider.getValue(), -6.0);
    EXPECT_FALSE (editor->syncButton.getToggleState());
    EXPECT_TRUE (editor->bypassButton.getToggleState());

    // Synchronous notification makes the button attachments write the parameters before the checks
    // below.
    editor->syncButton.setToggleState (true, juce::sendNotificationSync);
    editor->bypassButton.setToggleState (false, juce::sendNotificationSync);
    EXPECT_EQ (plain (nightmoor::ParamID::tempoSync), 1.0f);
    EXPECT_EQ (plain (nightmoor::ParamID::bypass), 0.0f);
    EXPECT_TRUE (editor->syncButton.getClickingTogglesState());
    EXPECT_TRUE (editor->bypassButton.getClickingTogglesState());
}

TEST_F (EditorTest, KnobsAreRotaryWithoutTextBoxesOverTheSameTravel)
{
    open();
    // Covers the volume knob plus the six macros: all seven must share the same style and the same
    // rotary angles.
    std::vector<juce::Slider*> knobs { &editor->volumeSlider };

    for (auto& macro : editor->macros)
        knobs.push_back (&macro.slider);

    for (auto* knob : knobs)
    {
        EXPECT_EQ (knob->getSliderStyle(), juce::Slider::RotaryHorizontalVerticalDrag);
        EXPECT_EQ (knob->getTextBoxPosition(), juce::Slider::NoTextBox);
        const auto rotary = knob->getRotaryParameters();
        EXPECT_NEAR (rotary.startAngleRadians, 3.7070792f, 1e-5f);
        EXPECT_NEAR (rotary.endAngleRadians, 8.859291f, 1e-5f);
        EXPECT_TRUE (rotary.stopAtEnd);
    }
}

//==============================================================================
TEST_F (EditorTest, WindowSizeFollowsUiSize)
{
    struct Case
    {
        float uiSize;
        int width, height;
    };

    // Width is 1024 × uiSize / 100, and height is 421 scaled and rounded. For example, 421 × 0.75
    // = 315.75 gives 316, and 421 × 1.5 = 631.5 gives 632.
    for (const auto& c : { Case { 75, 768, 316 }, Case { 100, 1024, 421 }, Case { 125, 1280, 526 }, Case { 150, 1536, 632 } })
    {
        // ui_size is set before the editor opens, so the editor starts at that size without a
        // tick.
        setPlain (uiSize, c.uiSize);
        open();
        EXPECT_EQ (editor->getWidth(), c.width) << c.uiSize;
        EXPECT_EQ (editor->getHeight(), c.height) << c.uiSize;
        editor.reset();
    }
}

TEST_F (EditorTest, HostChangeOfUiSizeResizesAtTheNextTickButADraggedSizeStays)
{
    open();
    ASSERT_EQ (editor->getWidth(), 1024);

    setPlain (uiSize, 125.0f);
    // The tick stands in for the timer that picks up the host's change.
    editor->timerCallback();
    EXPECT_EQ (editor->getBounds(), juce::Rectangle<int> (0, 0, 1280, 526));

    // The corner resizer goes through the constrainer and leaves ui_size alone.
    editor->setBoundsConstrained ({ 0, 0, 900, 370 });
    const auto dragged = editor->getBounds();
    EXPECT_NE (dragged.getWidth(), 1280);
    EXPECT_NEAR ((double) dragged.getWidth() / dragged.getHeight(), 1024.0 / 421.0, 0.01);
    editor->timerCallback();
    EXPECT_EQ (editor->getBounds(), dragged);
    EXPECT_EQ (plain (uiSize), 125.0f);

    // Also the timer, now driven by the message loop.
    setPlain (uiSize, 75.0f);
    // Eighty pumped messages give the real timer time to fire on its own.
    pumpMessages (80);
    EXPECT_EQ (editor->getBounds(), juce::Rectangle<int> (0, 0, 768, 316));
}

TEST_F (EditorTest, CornerResizerKeepsTheAspectRatioWithinTheLimits)
{
    open();
    auto* constrainer = editor->getConstrainer();
    ASSERT_NE (constrainer, nullptr);
    // The ratio is computed in float and then widened, so the comparison is against the
    // float-rounded value.
    EXPECT_DOUBLE_EQ (constrainer->getFixedAspectRatio(), (double) (1024.0f / 421.0f));
    EXPECT_EQ (constrainer->getMinimumWidth(), 768);
    EXPECT_EQ (constrainer->getMaximumWidth(), 1536);
    // The height limits are 315 and 631, while WindowSizeFollowsUiSize gets heights of 316 and 632
    // at the same sizes.
    EXPECT_EQ (constrainer->getMinimumHeight(), 315);
    EXPECT_EQ (constrainer->getMaximumHeight(), 631);
    EXPECT_TRUE (editor->isResizable());

    // Oversized and undersized requests are clamped into the limits.
    editor->setBoundsConstrained ({ 0, 0, 4000, 4000 });
    EXPECT_LE (editor->getWidth(), 1536);
    EXPECT_LE (editor->getHeight(), 631);
    editor->setBoundsConstrained ({ 0, 0, 10, 10 });
    EXPECT_GE (editor->getWidth(), 768);
    EXPECT_GE (editor->getHeight(), 315);
}

TEST_F (EditorTest, LayoutScalesTheDesignRectangles)
{
    using Layout = std::map<juce::String, juce::Rectangle<int>>;

    // Halves round to even, as juce::roundToInt does (e.g. 295.5 -> 296, 190.5 -> 190).
    const Layout at100 {
        { "presetBrowser", { 16, 94, 236, 300 } }, { "presetNameLabel", { 254, 26, 128, 22 } },
        { "prevButton", { 394, 25, 24, 24 } },     { "nextButton", { 423, 25, 24, 24 } },
        { "themeButton", { 832, 25, 58, 24 } },    { "syncButton", { 896, 25, 54, 24 } },
        { "helpButton", { 956, 25, 26, 24 } },     { "bypassButton", { 936, 385, 64, 22 } },
        { "outputMeter", { 934, 128, 48, 158 } },  { "volumeSlider", { 930, 321, 60, 60 } },
        { "macro0", { 300, 316, 58, 58 } },        { "macro1", { 399, 316, 58, 58 } },
        { "macro2", { 498, 316, 58, 58 } },        { "macro3", { 597, 316, 58, 58 } },
        { "macro4", { 696, 316, 58, 58 } },        { "macro5", { 795, 316, 58, 58 } },
    };
    // At 150 % the same rectangles scale exactly. For example, presetBrowser 16, 94, 236, 300
    // becomes 24, 141, 354, 450.
    const Layout at75 {
        { "presetBrowser", { 12, 71, 177, 225 } }, { "presetNameLabel", { 190, 20, 96, 17 } },
        { "prevButton", { 296, 19, 18, 18 } },     { "nextButton", { 317, 19, 18, 18 } },
        { "themeButton", { 624, 19, 44, 18 } },    { "syncButton", { 672, 19, 40, 18 } },
        { "helpButton", { 717, 19, 20, 18 } },     { "bypassButton", { 702, 289, 48, 17 } },
        { "outputMeter", { 700, 96, 36, 119 } },   { "volumeSlider", { 698, 241, 45, 45 } },
        { "macro0", { 225, 237, 44, 44 } },        { "macro1", { 299, 237, 44, 44 } },
        { "macro2", { 374, 237, 44, 44 } },        { "macro3", { 448, 237, 44, 44 } },
        { "macro4", { 522, 237, 44, 44 } },        { "macro5", { 596, 237, 44, 44 } },
    };
    const Layout at150 {
        { "presetBrowser", { 24, 141, 354, 450 } },   { "presetNameLabel", { 381, 39, 192, 33 } },
        { "prevButton", { 591, 38, 36, 36 } },        { "nextButton", { 634, 38, 36, 36 } },
        { "themeButton", { 1248, 38, 87, 36 } },      { "syncButton", { 1344, 38, 81, 36 } },
        { "helpButton", { 1434, 38, 39, 36 } },       { "bypassButton", { 1404, 578, 96, 33 } },
        { "outputMeter", { 1401, 192, 72, 237 } },    { "volumeSlider", { 1395, 482, 90, 90 } },
        { "macro0", { 450, 474, 87, 87 } },           { "macro1", { 598, 474, 87, 87 } },
        { "macro2", { 747, 474, 87, 87 } },           { "macro3", { 896, 474, 87, 87 } },
        { "macro4", { 1044, 474, 87, 87 } },          { "macro5", { 1192, 474, 87, 87 } },
    };

    open();

    for (const auto& [size, expected] : { std::pair<float, const Layout&> { 100.0f, at100 },
                                          std::pair<float, const Layout&> { 75.0f, at75 },
                                          std::pair<float, const Layout&> { 150.0f, at150 } })
    {
        // Each size is applied through the parameter and a tick. The order 100, 75, 150 checks the
        // layout both shrinking and growing.
        setPlain (uiSize, size);
        editor->timerCallback();
        const auto actual = childBounds();

        for (const auto& [name, bounds] : expected)
            EXPECT_EQ (actual.at (name), bounds) << name << " at ui_size " << size;
    }
}

//==============================================================================
TEST_F (EditorTest, ThemeButtonFlipsTheThemeAndTwoPressesReturn)
{
    open();
    const auto& dark = nightmoor::ui::palette (true);
    const auto& light = nightmoor::ui::palette (false);
    // Theme value 0 is the dark palette, palette (true).
    ASSERT_EQ (plain (theme), 0.0f);
    EXPECT_EQ (editor->presetNameLabel.findColour (juce::Label::textColourId), dark.primaryText);

    editor->themeButton.triggerClick();
    // triggerClick delivers the click through the message queue, so the pumped messages let it
    // take effect before the checks.
    pumpMessages();
    EXPECT_EQ (plain (theme), 1.0f);
    EXPECT_FALSE (editor->presetBrowser.dark);
    EXPECT_FALSE (editor->outputMeter.dark);
    EXPECT_EQ (editor->presetNameLabel.findColour (juce::Label::textColourId), light.primaryText);

    editor->themeButton.triggerClick();
    pumpMessages();
    EXPECT_EQ (plain (theme), 0.0f);
    EXPECT_TRUE (editor->presetBrowser.dark);
    EXPECT_TRUE (editor->outputMeter.dark);
    EXPECT_EQ (editor->presetNameLabel.findColour (juce::Label::textColourId), dark.primaryText);

    // A theme set by the host shows at the next tick.
    setPlain (theme, 1.0f);
    editor->timerCallback();
    EXPECT_FALSE (editor->presetBrowser.dark);
}

TEST_F (EditorTest, PaintsPlateBandAndNamesInTheThemesColours)
{
    open();

    for (const auto isDark : { true, false })
    {
        setPlain (theme, isDark ? 0.0f : 1.0f);
        const auto& colours = nightmoor::ui::palette (isDark);
        const auto image = renderComponent (*editor, 1024, 421);

        // Both are opaque, so the artwork underneath does not show through.
        EXPECT_TRUE (pixelIs (image, 17, 50, colours.logoPlate)) << isDark;
        // Fixed pixels on the logo plate and on the macro band. The band's expected colour is its
        // overlay composited over it.
        EXPECT_TRUE (pixelIs (image, 280, 270, composite (colours.macroBand, { colours.macroBandOverlay }))) << isDark;

        for (const auto& macro : editor->macros)
        {
            const auto knob = macro.slider.getBounds();
            // The box runs from 18 px left to 18 px right of the knob and from 24 to 6 px above
            // it. For macro0 at 100 % (300, 316, 58, 58), that gives 282, 292, 94, 18.
            const juce::Rectangle<int> nameBox (knob.getX() - 18, knob.getY() - 24, knob.getWidth() + 36, 18);
            // Counts pixels within a distance of 40 of the accent colour; more than ten means the
            // name was drawn in that colour.
            EXPECT_GT (countPixelsNear (image, nameBox, colours.accent, 40), 10) << macro.name << " " << isDark;
        }
    }
}

TEST_F (EditorTest, TextDrawnByTheEditorGrowsWithTheWindow)
{
    open();

    // Height of the accent-coloured name above the first knob, and of the preset name's font.
    const auto measure = [this] (float size)
    {
        setPlain (uiSize, size);
        editor->timerCallback();
        const auto image = renderComponent (*editor, editor->getWidth(), editor->getHeight());
        const auto knob = editor->macros[0].slider.getBounds();
        const auto accent = nightmoor::ui::palette (true).accent;
        int top = -1, bottom = -1;

        // Scans from two thirds of a knob height above the knob down to its top, widened by a
        // third of its width on each side. At 100 % that is y 278 to 315 and x 281 to 376.
        for (int y = knob.getY() - knob.getHeight() * 2 / 3; y < knob.getY(); ++y)
            for (int x = knob.getX() - knob.getWidth() / 3; x < knob.getRight() + knob.getWidth() / 3; ++x)
                if (channelDistance (image.getPixelAt (x, y), accent) < 60)
                {
                    top = top < 0 ? y : top;
                    bottom = y;
                }

        // Returns 0 when no accent pixel was found. The second value is the preset name's font
        // height.
        return std::pair<int, float> { top < 0 ? 0 : bottom - top + 1, editor->presetNameLabel.getFont().getHeight() };
    };

    const auto [smallName, smallLabel] = measure (75.0f);
    const auto [largeName, largeLabel] = measure (150.0f);
    EXPECT_GT (smallName, 4);
    // 150 % is twice 75 %. Drawn glyphs snap to pixels, so their height gets a wide tolerance,
    // while the font height must match within 0.01.
    EXPECT_NEAR ((float) largeName / (float) smallName, 2.0f, 0.35f);
    EXPECT_NEAR (largeLabel / smallLabel, 2.0f, 0.01f);
}

//==============================================================================
TEST_F (EditorTest, BrowserShowsTheCurrentPresetOnOpeningAndAfterEveryChange)
{
    // Saved states of two presets outside the Bass category.
    const auto savedWith = [] (int preset)
    {
        // A separate processor, so taking its state leaves the one under test untouched.
        NightmoorSwayAudioProcessor elsewhere;
        elsewhere.chooseFactoryPreset (preset);
        juce::MemoryBlock state;
        elsewhere.getStateInformation (state);
        return state;
    };

    const auto lead = 1, pad = 2;
    // The cases below rely on presets 1 and 2 being in these categories.
    ASSERT_EQ (presetCategory (lead), "Lead");
    ASSERT_EQ (presetCategory (pad), "Pad");
    const auto leadState = savedWith (lead);
    const auto restore = [this] (const juce::MemoryBlock& state)
    { processor.setStateInformation (state.getData(), (int) state.getSize()); };

    // Starts at the last preset in the bank before the editor opens.
    processor.chooseFactoryPreset (bankSize() - 1);
    open();
    expectBrowserFollows (bankSize() - 1);

    struct Case
    {
        const char* what;
        std::function<void()> change;
        int expected;
    };

    const Case cases[] = {
        { "host program change", [this] { processor.setCurrentProgram (5); }, 5 },
        { "state restore", [&] { restore (leadState); }, lead },
        { "restore of the playing preset while another category is shown",
          [&] { editor->presetBrowser.categoryButtons[5]->setVisible (true);
                dynamic_cast<juce::Button*> (editor->presetBrowser.categoryButtons[5])->triggerClick();
                pumpMessages();
                ASSERT_EQ (editor->presetBrowser.currentCategory, "FX");
                restore (leadState); },
          lead },
        { "host program change to a preset further down", [this] { processor.setCurrentProgram (pad); }, pad },
        { "MIDI program change",
          [this] { processor.prepareToPlay (48000.0, 256);
                   juce::AudioBuffer<float> block (2, 256);
                   juce::MidiBuffer midi;
                   midi.addEvent (juce::MidiMessage::programChange (1, 26), 0);
                   processor.processBlock (block, midi);
                   processor.midiLearn.publish(); },
          26 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        c.change();
        // One tick must be enough for both the label and the browser to follow.
        editor->timerCallback();
        EXPECT_EQ (editor->presetNameLabel.getText(), presetName (c.expected));
        expectBrowserFollows (c.expected);
    }
}

TEST_F (EditorTest, ArrowsAndKeysStepThroughTheBankWithWrapAndTheBrowserFollows)
{
    const auto last = bankSize() - 1;
    const auto next = [] (Editor& e) { e.nextButton.triggerClick(); };
    const auto previous = [] (Editor& e) { e.prevButton.triggerClick(); };
    const auto rightKey = [] (Editor& e) { EXPECT_TRUE (e.keyPressed (juce::KeyPress (juce::KeyPress::rightKey))); };
    const auto leftKey = [] (Editor& e) { EXPECT_TRUE (e.keyPressed (juce::KeyPress (juce::KeyPress::leftKey))); };

    struct Case
    {
        const char* what;
        std::function<void (Editor&)> action;
        int from, to;
    };

    // The second case of each pair checks wrap-around, from the last preset to 0 and from 0 to the
    // last.
    const Case cases[] = {
        { "next button", next, 0, 1 },      { "next button", next, last, 0 },
        { "previous button", previous, 5, 4 }, { "previous button", previous, 0, last },
        { "right key", rightKey, 3, 4 },     { "right key", rightKey, last, 0 },
        { "left key", leftKey, 1, 0 },       { "left key", leftKey, 0, last },
    };

    open();

    for (const auto& c : cases)
    {
        // Each case sets its starting preset directly, so the cases do not depend on each other.
        processor.chooseFactoryPreset (c.from);
        c.action (*editor);
        pumpMessages();
        EXPECT_EQ (processor.getCurrentProgram(), c.to) << c.what << " from " << c.from;
        EXPECT_EQ (editor->presetNameLabel.getText(), presetName (c.to)) << c.what;
        expectBrowserFollows (c.to);
    }
}

TEST_F (EditorTest, KeysWithModifiersOrOtherKeysAreLeftAlone)
{
    open();
    processor.chooseFactoryPreset (3);

    // Sixteen combinations of a modifier with an arrow key must all be reported as unhandled.
    for (const auto modifier : { juce::ModifierKeys::shiftModifier, juce::ModifierKeys::ctrlModifier,
                                 juce::ModifierKeys::altModifier, juce::ModifierKeys::commandModifier })
        for (const auto code : { juce::KeyPress::rightKey, juce::KeyPress::leftKey, juce::KeyPress::downKey, juce::KeyPress::upKey })
            EXPECT_FALSE (editor->handleKeyboardShortcut (juce::KeyPress (code, juce::ModifierKeys (modifier), 0)));

    // Return and an ordinary letter are not shortcuts either.
    for (const auto code : { juce::KeyPress::returnKey, (int) 'q' })
        EXPECT_FALSE (editor->handleKeyboardShortcut (juce::KeyPress (code)));

    // None of the rejected keys moved the preset.
    EXPECT_EQ (processor.getCurrentProgram(), 3);
}

TEST_F (EditorTest, KeysFromFocusedControlsReachTheEditorFirst)
{
    open();
    // The editor has to be on the desktop for keyboard focus and peer key handling to work.
    auto* peer = showOnDesktop (*editor);
    ASSERT_NE (peer, nullptr);

    // A knob takes focus when the user reaches it by accessibility; its own arrow handling
    // would nudge its value, but the editor listens first and steps the preset instead.
    auto& knob = editor->macros[2].slider;
    knob.setWantsKeyboardFocus (true);

    std::vector<juce::Component*> focusable { &knob, &editor->volumeSlider, &editor->prevButton, &editor->themeButton,
                                              &editor->syncButton, &editor->bypassButton,
                                              editor->presetBrowser.categoryButtons.getFirst() };
    editor->volumeSlider.setWantsKeyboardFocus (true);

    // For each focused control, a right key sent through the peer must step from preset 0 to 1,
    // whatever the control would do with it.
    for (auto* component : focusable)
    {
        component->grabKeyboardFocus();
        ASSERT_TRUE (component->hasKeyboardFocus (false)) << component->getTitle();

        processor.chooseFactoryPreset (0);
        EXPECT_TRUE (peer->handleKeyPress (juce::KeyPress (juce::KeyPress::rightKey))) << component->getTitle();
        EXPECT_EQ (processor.getCurrentProgram(), 1) << component->getTitle();
    }

    // The new preset's position, not the old one nudged by a step.
    pumpMessages();
    EXPECT_DOUBLE_EQ (knob.getValue(), (double) plain ("neon"));

    // Down hands the keys to the preset list.
    editor->grabKeyboardFocus();
    EXPECT_TRUE (peer->handleKeyPress (juce::KeyPress (juce::KeyPress::downKey)));
    EXPECT_TRUE (editor->presetBrowser.listBox.hasKeyboardFocus (true));
}

TEST_F (EditorTest, DoubleClickOrAltClickReturnsKnobsToTheirCentreAndVolumeToZero)
{
    open();

    struct Gesture
    {
        const char* what;
        std::function<void (juce::Slider&)> perform;
    };

    // Two ways to reset a knob. The alt-click presses with alt and the left button, then releases
    // with alt only.
    const Gesture gestures[] = {
        { "double-click", [] (juce::Slider& s) { s.mouseDoubleClick (mouseEventOn (s, juce::ModifierKeys::leftButtonModifier, 2)); } },
        { "alt-click", [] (juce::Slider& s)
          {
              const auto mods = juce::ModifierKeys (juce::ModifierKeys::altModifier | juce::ModifierKeys::leftButtonModifier);
              s.mouseDown (mouseEventOn (s, mods, 1));
              s.mouseUp (mouseEventOn (s, juce::ModifierKeys::altModifier, 1));
          } },
    };

    for (const auto& gesture : gestures)
    {
        for (auto& macro : editor->macros)
        {
            // The knob is moved off its centre and its display updated first, so that the gesture
            // has something to return.
            setPlain (macro.paramId, 91.0f);
            pumpMessages();
            gesture.perform (macro.slider);
            EXPECT_FLOAT_EQ (plain (macro.paramId), 50.0f) << macro.name << " " << gesture.what;
        }

        // The volume knob's reset target is 0 dB, not the middle of its range.
        setPlain (nightmoor::ParamID::outputGain, -12.0f);
        pumpMessages();
        gesture.perform (editor->volumeSlider);
        EXPECT_FLOAT_EQ (plain (nightmoor::ParamID::outputGain), 0.0f) << gesture.what;
    }
}

TEST_F (EditorTest, TimerCopiesTheMeterLevels)
{
    open();
    // Values are stored directly in the processor's meter atomics; one tick must copy all four
    // into the meter component.
    processor.meter.leftLevelDb.store (-12.5f);
    processor.meter.rightLevelDb.store (-3.0f);
    processor.meter.leftClip.store (false);
    processor.meter.rightClip.store (true);

    editor->timerCallback();
    EXPECT_EQ (editor->outputMeter.leftLevelDb, -12.5f);
    EXPECT_EQ (editor->outputMeter.rightLevelDb, -3.0f);
    EXPECT_FALSE (editor->outputMeter.leftClip);
    EXPECT_TRUE (editor->outputMeter.rightClip);
}

TEST_F (EditorTest, EveryKnobAndButtonIsNamedForScreenReaders)
{
    open();
    // One description per macro, in the same order as the macros.
    const juce::StringArray subtitles { "rhythm and movement", "horror and tension (detune + wobble)", "chorus and shine",
                                        "attack and impact", "reverb and delay", "tape and vinyl" };

    for (size_t i = 0; i < editor->macros.size(); ++i)
    {
        EXPECT_EQ (editor->macros[i].slider.getTitle(), editor->macros[i].name);
        EXPECT_EQ (editor->macros[i].slider.getDescription(), subtitles[(int) i]);
    }

    EXPECT_EQ (editor->volumeSlider.getDescription(), "Master volume");

    for (auto* button : { &editor->prevButton, &editor->nextButton, &editor->themeButton, &editor->syncButton,
                          &editor->bypassButton, &editor->helpButton })
    {
        EXPECT_TRUE (button->getTitle().isNotEmpty()) << button->getButtonText();
        EXPECT_TRUE (button->getDescription().isNotEmpty()) << button->getButtonText();
    }

    EXPECT_EQ (editor->helpButton.getTooltip(), "Manual, donate, about");
}

TEST_F (EditorTest, ProcessorCreatesThisEditor)
{
    std::unique_ptr<juce::AudioProcessorEditor> created (processor.createEditor());
    auto* ours = dynamic_cast<Editor*> (created.get());
    ASSERT_NE (ours, nullptr);
    // Gives the created editor the test world's actions in place of its own.
    ours->externalActions = world.actions();
    // A fresh processor opens at the 100 % width, 1024.
    EXPECT_EQ (created->getWidth(), 1024);
}

//==============================================================================
TEST_F (EditorTest, KeysWorkAfterAStartWithoutAClick)
{
    // Tour already seen: a normal start. The window system gives the window its focus a
    // moment after it is shown, and nothing clicks into it.
    processor.apvts.state.setProperty (Editor::tourSeenKey, true, nullptr);
    processor.apvts.state.setProperty (Editor::launchCountKey, 1, nullptr);
    open();
    // Hosts and the standalone app run their message loop for a while before the window is
    // on screen; what the editor asked for then must not be lost.
    pumpMessages (100);

    // In a window of its own, as the standalone app shows it.
    ignoreXErrorsAsHostsDo();
    juce::DocumentWindow window ("Host window", juce::Colours::black, 0);
    // Non-owned content, so the window does not delete the editor. clearContentComponent at the
    // end detaches it before the window goes out of scope.
    window.setContentNonOwned (editor.get(), true);
    window.addToDesktop();
    window.setVisible (true);
    pumpMessages (30);
    auto* peer = window.getPeer();
    ASSERT_NE (peer, nullptr);

    // The window system gives the window the focus, as a window manager or the app itself
    // does; the window then keeps the keyboard focus for itself.
    peer->grabFocus();
    ASSERT_TRUE (peer->isFocused());
    // The window keeps its focus through these messages, and the editor must end up holding
    // keyboard focus.
    pumpMessages (300);

    EXPECT_TRUE (editor->hasKeyboardFocus (true));

    // Keys as the window system delivers them: to the focused component and up.
    auto* focused = juce::Component::getCurrentlyFocusedComponent();
    ASSERT_NE (focused, nullptr);
    processor.chooseFactoryPreset (0);
    EXPECT_TRUE (focused->getPeer()->handleKeyPress (juce::KeyPress (juce::KeyPress::rightKey)));
    EXPECT_EQ (processor.getCurrentProgram(), 1);
    window.clearContentComponent();
}

TEST_F (EditorTest, GearOpensTheWindowSizesAndSetsUiSize)
{
    open();
    auto& gear = editor->gearButton;
    EXPECT_EQ (gear.getTitle(), "Settings");
    EXPECT_TRUE (gear.getDescription().isNotEmpty());
    EXPECT_TRUE (gear.getWantsKeyboardFocus());
    EXPECT_TRUE (gear.isVisible());
    // Over the gear in the artwork, at the top right.
    EXPECT_TRUE (gear.getBounds().contains (editor->toPixels ({ 1009, 38, 1, 1 }).getPosition()));

    for (const auto size : Editor::uiSizeSteps)
    {
        setPlain (uiSize, (float) size);
        juce::StringArray ticked, items;

        const auto menu = editor->createSettingsMenu();

        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        {
            const auto& item = it.getItem();
            // Skips every item that is not one of the size entries.
            if (item.itemID < Editor::firstSizeItem || item.itemID >= Editor::firstSizeItem + (int) Editor::uiSizeSteps.size())
                continue;
            items.add (item.text);
            if (item.isTicked)
                ticked.add (item.text);
        }

        EXPECT_EQ (items, juce::StringArray ("75 %", "100 %", "125 %", "150 %"));
        // Exactly one size entry is ticked, and it is the current ui_size.
        EXPECT_EQ (ticked, juce::StringArray (juce::String (size) + " %"));
    }

    for (size_t i = 0; i < Editor::uiSizeSteps.size(); ++i)
    {
        // Choosing each size item sets ui_size to the matching step, and the next tick resizes the
        // window to match.
        editor->settingsMenuItemChosen (Editor::firstSizeItem + (int) i);
        EXPECT_EQ (plain (uiSize), (float) Editor::uiSizeSteps[i]);
        editor->timerCallback();
        EXPECT_EQ (editor->getWidth(), Editor::windowSizeFor ((float) Editor::uiSizeSteps[i]).x);
    }

    // Reached with Tab from the ? button, and opened from the keyboard.
    ASSERT_NE (showOnDesktop (*editor), nullptr);
    editor->helpButton.setWantsKeyboardFocus (true);
    editor->helpButton.grabKeyboardFocus();
    // Tab from the help button must land on the gear.
    ASSERT_TRUE (editor->getPeer()->handleKeyPress (juce::KeyPress (juce::KeyPress::tabKey)));
    EXPECT_TRUE (gear.hasKeyboardFocus (false));
    EXPECT_TRUE (editor->getPeer()->handleKeyPress (juce::KeyPress (juce::KeyPress::returnKey)));
    pumpMessages (30);
    // Return on the focused gear opens the menu, which counts as one modal component. The menu is
    // then dismissed and messages pumped so it closes before teardown.
    EXPECT_EQ (juce::ModalComponentManager::getInstance()->getNumModalComponents(), 1);
    juce::PopupMenu::dismissAllActiveMenus();
    pumpMessages (30);
}

TEST_F (EditorTest, KnobsShowTheirValueAndTheWindowShowsTooltips)
{
    open();
    ASSERT_NE (showOnDesktop (*editor), nullptr);
    // Tooltips belong to the active app: the window system has given the window the focus.
    editor->getPeer()->grabFocus();

    struct Case
    {
        juce::Slider& knob;
        juce::String paramId;
        float value;
        juce::String text;
    };

    const Case cases[] = {
        { editor->macros[0].slider, "sway", 64.0f, "64.0 %" },
        { editor->volumeSlider, nightmoor::ParamID::outputGain, -7.2f, "-7.2 dB" },
    };

    for (const auto& c : cases)
    {
        setPlain (c.paramId, c.value);
        pumpMessages (10);
        // Value texts use one decimal place with a unit, % for the macros and dB for the volume.
        EXPECT_EQ (c.knob.getTextFromValue (c.knob.getValue()), c.text);

        // A press on the knob brings up its value next to it, inside the window.
        c.knob.mouseDown (mouseEventOn (c.knob, juce::ModifierKeys::leftButtonModifier, 1));
        // The popup display must be a child of the editor, not a separate window.
        auto* popup = c.knob.getCurrentPopupDisplay();
        ASSERT_NE (popup, nullptr) << c.text;
        EXPECT_EQ (popup->getParentComponent(), editor.get());
        c.knob.mouseUp (mouseEventOn (c.knob, {}, 1));
    }

    // A tooltip window of the editor's own finds the help text and the macros' one-liners.
    juce::TooltipWindow* tips = nullptr;
    // Finds the editor's own tooltip window among its children.
    for (auto* child : editor->getChildren())
        if (auto* window = dynamic_cast<juce::TooltipWindow*> (child))
            tips = window;

    ASSERT_NE (tips, nullptr);

    // A tip for the control under the pointer, none for one the pointer has left.
    const auto movePointer = [] (juce::Point<int> target)
    {
        // Moving the pointer can take effect later, so the helper pumps messages up to 100 times
        // and reports whether the pointer arrived.
        juce::Desktop::setMousePosition (target);
        for (int i = 0; i < 100 && juce::Desktop::getMousePosition() != target; ++i)
            pumpMessages (10);
        return juce::Desktop::getMousePosition() == target;
    };

    ASSERT_TRUE (movePointer (editor->helpButton.getScreenBounds().getCentre()));
    EXPECT_EQ (tips->getTipFor (editor->helpButton), "Manual, donate, about");
    // 20 px beyond the editor's bottom-right corner, outside every control.
    ASSERT_TRUE (movePointer (editor->getScreenBounds().getBottomRight() + juce::Point<int> (20, 20)));
    EXPECT_EQ (tips->getTipFor (editor->helpButton), "");

    for (auto& macro : editor->macros)
    {
        const auto tip = macro.slider.getTooltip();
        // Each macro tooltip is its name, a colon, then text containing its description, all on
        // one line.
        EXPECT_TRUE (tip.startsWith (macro.name + ": ")) << tip;
        EXPECT_TRUE (tip.contains (macro.slider.getDescription())) << tip;
        EXPECT_FALSE (tip.containsChar ('\n')) << tip;
    }
}

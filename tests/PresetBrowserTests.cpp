/*
 * Exercises ui::PresetBrowser over a ProcessorHarness's processor. It covers the six category
 * buttons and the list at and below the design size, filtering by category without loading,
 * choosing presets by row click and by keys, following a preset changed elsewhere, and painting
 * rows. Once the browser is on the desktop, it also checks repaints and key delivery through the
 * window's peer. The fixture acts as input would: clickCategory flips a button's toggle with
 * synchronous notification, clickRow sends a press and release to the row's component, and press
 * calls keyPressed directly. PaintRecordingBrowser records which presets' rows get painted.
 * Expected rows always come from presetsIn, in bank order.
 */
#include "presets/FactoryPresets.h"
#include "support/EditorHarness.h"
#include "support/PixelProbe.h"
#include "support/ProcessorHarness.h"
#include "ui/Fonts.h"
#include "ui/NightmoorLookAndFeel.h"
#include "ui/Palette.h"
#include "ui/PresetBrowser.h"

#include <gtest/gtest.h>

using namespace nightmoor::test;
using nightmoor::ui::PresetBrowser;

namespace
{
// Button order; the arrow-key tests find a category's neighbours by index in this list, wrapping
// at both ends.
const juce::StringArray categoryTexts { "Bass", "Stab", "Lead", "Pad", "Bell", "FX" };

// Bank indices of a category's presets, in bank order.
juce::Array<int> presetsIn (const juce::String& category)
{
    // Filled by a forward scan, so indices come out ascending; the browser's rows must match this
    // list exactly, order included.
    juce::Array<int> indices;
    const auto& bank = nightmoor::getFactoryPresets();

    for (size_t i = 0; i < bank.size(); ++i)
        if (bank[i].category == category)
            indices.add ((int) i);

    return indices;
}

const juce::String& categoryOf (int presetIndex)
{
    // No range check: callers pass only bank indices.
    return nightmoor::getFactoryPresets()[(size_t) presetIndex].category;
}

// A browser that notes the presets whose rows it paints, as the window system asks for them.
class PaintRecordingBrowser : public PresetBrowser
{
public:
    using PresetBrowser::PresetBrowser;

    void paintListBoxItem (int rowNumber, juce::Graphics& g, int width, int height, bool rowIsSelected) override
    {
        // Rows outside the list are not recorded but are still passed to the base class, which
        // must then paint nothing.
        if (juce::isPositiveAndBelow (rowNumber, getRowPresetIndices().size()))
            paintedPresets.addIfNotAlreadyThere (getRowPresetIndices()[rowNumber]);

        PresetBrowser::paintListBoxItem (rowNumber, g, width, height, rowIsSelected);
    }

    // Bank indices in the order first painted; tests clear it just before the change they measure.
    juce::Array<int> paintedPresets;
};

class PresetBrowserTest : public ::testing::Test
{
protected:
    // Every test starts at the 236 × 300 design size.
    void SetUp() override { browser.setSize (236, 300); }

    NightmoorSwayAudioProcessor& processor() { return *harness.processor; }

    juce::Button& categoryButton (const juce::String& text)
    {
        for (auto* component : browser.categoryButtons)
            if (auto* button = dynamic_cast<juce::Button*> (component); button != nullptr && button->getButtonText() == text)
                return *button;

        // A non-fatal failure, then the first button is returned so the caller can go on.
        ADD_FAILURE() << "no button " << text;
        return *dynamic_cast<juce::Button*> (browser.categoryButtons.getFirst());
    }

    // What a mouse click does to a button that toggles on click.
    void clickCategory (const juce::String& text)
    {
        auto& button = categoryButton (text);
        // Clicking a button that is on turns it off; the browser's handler runs before this
        // returns because the notification is synchronous.
        button.setToggleState (! button.getToggleState(), juce::sendNotificationSync);
    }

    // A left click on a list row, delivered to the row's component as the mouse would.
    void clickRow (int row)
    {
        auto& list = browser.listBox;
        // Rows scrolled out of view may have no component to receive the click.
        list.scrollToEnsureRowIsOnscreen (row);
        const auto centre = list.getRowPosition (row, true).getCentre();
        auto* rowComponent = list.getComponentAt (centre);
        ASSERT_NE (rowComponent, nullptr);
        // A hit on the list itself would mean the point missed every row component.
        ASSERT_NE (rowComponent, &list);

        const auto position = rowComponent->getLocalPoint (&list, centre).toFloat();
        const auto now = juce::Time::getCurrentTime();
        const auto event = [&] (juce::ModifierKeys mods)
        {
            // A single left click, not dragged, released at the same time and place as its press.
            return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), position, mods, 1.0f, 0.0f, 0.0f,
                                     0.0f, 0.0f, rowComponent, rowComponent, now, position, now, 1, false);
        };

        rowComponent->mouseDown (event (juce::ModifierKeys::leftButtonModifier));
        rowComponent->mouseUp (event ({}));
    }

    // Bypasses keyboard focus; returns whether the browser used the key.
    bool press (int keyCode, juce::ModifierKeys mods = {}) { return browser.keyPressed (juce::KeyPress (keyCode, mods, 0)); }

    int selectedRow() const { return browser.listBox.getSelectedRow(); }

    int current() { return processor().getCurrentProgram(); }

    // The bank index shown in the selected row, or -1.
    int selectedPreset() const
    {
        const auto row = selectedRow();
        // Maps the selected row back to the bank index it lists.
        return row < 0 ? -1 : browser.getRowPresetIndices()[row];
    }

    ProcessorHarness harness;
    // Members are built in declaration order, so the harness and its processor exist before the
    // browser takes processor().
    PaintRecordingBrowser browser { processor() };
};
} // namespace

TEST_F (PresetBrowserTest, LaysOutButtonsAndListAtTheDesignSize)
{
    ASSERT_EQ (browser.categoryButtons.size(), categoryTexts.size());

    for (int i = 0; i < categoryTexts.size(); ++i)
    {
        auto* button = dynamic_cast<juce::TextButton*> (browser.categoryButtons[i]);
        ASSERT_NE (button, nullptr);
        EXPECT_EQ (button->getButtonText(), categoryTexts[i]);
        EXPECT_TRUE (button->getClickingTogglesState());
        EXPECT_TRUE (button->isVisible());
        // Six equal shares of the 224-pixel row, three pixels kept free on either side.
        const int lefts[] = { 9, 46, 83, 121, 158, 195 };
        // The expected edges fit shares of 224 / 6 ≈ 37.33 pixels starting at x = 6, each cut 3
        // pixels on both sides and rounded down. Button 2, for example, runs from 80.67 + 3 → 83
        // to 118 − 3 = 115, which is 32 pixels wide.
        EXPECT_EQ (button->getBounds(), juce::Rectangle<int> (lefts[i], 10, i == 2 || i == 5 ? 32 : 31, 38)) << categoryTexts[i];
    }

    // 208 pixels of list at 24 per row show eight whole rows.
    EXPECT_EQ (browser.listBox.getBounds(), juce::Rectangle<int> (10, 88, 216, 208));
    EXPECT_EQ (browser.listBox.getRowHeight(), 24);
    EXPECT_EQ (browser.listBox.getName(), "Presets");
    EXPECT_EQ (browser.listBox.getOutlineThickness(), 0);
    EXPECT_TRUE (browser.listBox.getWantsKeyboardFocus());
    EXPECT_EQ (browser.listBox.findColour (juce::ListBox::backgroundColourId), juce::Colours::transparentBlack);
    EXPECT_EQ (browser.listBox.findColour (juce::ListBox::outlineColourId), juce::Colours::transparentBlack);
    // The browser starts in the dark theme.
    EXPECT_TRUE (browser.dark);
}

TEST_F (PresetBrowserTest, LayoutShrinksWithoutNegativeSizes)
{
    struct Case
    {
        int width, height;
        juce::Rectangle<int> firstButton, lastButton, list;
    };

    // At 0 × 0 every size collapses to zero while positions stay non-negative. At a height of 40
    // the buttons shrink to 20 pixels and the list keeps no height.
    const Case cases[] = {
        // Narrow browsers share the row out equally, with less space between the buttons.
        { 120, 300, { 7, 10, 16, 38 }, { 97, 10, 16, 38 }, { 10, 88, 100, 208 } },
        { 236, 40, { 9, 10, 31, 20 }, { 195, 10, 32, 20 }, { 10, 40, 216, 0 } },
        { 0, 0, { 7, 10, 0, 0 }, { 7, 10, 0, 0 }, { 10, 0, 0, 0 } },
    };

    for (const auto& c : cases)
    {
        browser.setSize (c.width, c.height);
        SCOPED_TRACE (juce::String (c.width) + " x " + juce::String (c.height));
        EXPECT_EQ (browser.categoryButtons.getFirst()->getBounds(), c.firstButton);
        EXPECT_EQ (browser.categoryButtons.getLast()->getBounds(), c.lastButton);
        EXPECT_EQ (browser.listBox.getBounds(), c.list);
    }
}

TEST_F (PresetBrowserTest, StartsOnBassWithTheCurrentPresetSelected)
{
    EXPECT_EQ (browser.currentCategory, "Bass");
    EXPECT_EQ (browser.getRowPresetIndices(), presetsIn ("Bass"));
    EXPECT_EQ (browser.getNumRows(), presetsIn ("Bass").size());
    // The fixture's processor starts on bank preset 0, which is in Bass.
    EXPECT_EQ (selectedPreset(), current());

    for (const auto& text : categoryTexts)
        EXPECT_EQ (categoryButton (text).getToggleState(), text == "Bass") << text;
}

TEST_F (PresetBrowserTest, CategoryButtonsFilterTheListWithoutLoading)
{
    const auto before = current();

    for (const auto& category : categoryTexts)
    {
        SCOPED_TRACE (category);
        clickCategory (category);

        EXPECT_EQ (browser.currentCategory, category);
        EXPECT_EQ (browser.getRowPresetIndices(), presetsIn (category));
        // Filtering never loads a preset.
        EXPECT_EQ (current(), before);

        for (const auto& text : categoryTexts)
            EXPECT_EQ (categoryButton (text).getToggleState(), text == category) << text;

        // The current preset is selected only where it is listed.
        if (category == categoryOf (before))
            EXPECT_EQ (selectedPreset(), before);
        else
            EXPECT_EQ (selectedRow(), -1);
    }

    // Clicking the shown category's button again keeps it shown and on.
    clickCategory ("FX");
    // The second click switches the shown button off, and the browser must switch it back on and
    // keep listing FX.
    clickCategory ("FX");
    EXPECT_EQ (browser.currentCategory, "FX");
    EXPECT_TRUE (categoryButton ("FX").getToggleState());
    EXPECT_EQ (browser.getRowPresetIndices(), presetsIn ("FX"));
}

TEST_F (PresetBrowserTest, BrowsingCategoriesLeavesHeldNotesPlaying)
{
    // Refreshing re-selects the current preset's row; that must not count as choosing it.
    harness.renderBlock (ProcessorHarness::noteOn (48));
    // A rendered block after the note-on gives the harness a sounding voice to watch.
    ASSERT_GT (harness.activeVoices(), 0);

    for (const auto& category : { "FX", "Bass", "Bass", "Lead", "Bass" })
    {
        clickCategory (category);
        // Run after every click, because a sync that re-selects the current row must not load the
        // preset again.
        browser.syncToCurrentPreset();
        harness.renderBlock();
        EXPECT_GT (harness.activeVoices(), 0) << category;
    }
}

TEST_F (PresetBrowserTest, EmptyCategoryListsTheWholeBank)
{
    // An empty category means no filter; refresh rebuilds the rows from it.
    browser.currentCategory = {};
    browser.refresh();

    EXPECT_EQ (browser.getNumRows(), (int) nightmoor::getFactoryPresets().size());
    EXPECT_EQ (selectedPreset(), current());

    // With no category shown, no button is on.
    for (auto* button : browser.categoryButtons)
        EXPECT_FALSE (dynamic_cast<juce::Button*> (button)->getToggleState());
}

TEST_F (PresetBrowserTest, ClickingARowChoosesItsPreset)
{
    clickCategory ("Pad");
    const auto pads = presetsIn ("Pad");
    ASSERT_GE (pads.size(), 3);

    // Revisiting row 2 after other rows chooses its preset again, and the category never changes.
    for (const auto row : { 2, 0, pads.size() - 1, 2 })
    {
        clickRow (row);
        EXPECT_EQ (current(), pads[row]);
        EXPECT_EQ (selectedRow(), row);
        EXPECT_EQ (browser.currentCategory, "Pad");
    }
}

TEST_F (PresetBrowserTest, ChoosingFromTheListCutsHeldNotesAfterTheShortFade)
{
    harness.renderBlock (ProcessorHarness::noteOn (48));
    harness.renderBlock();
    ASSERT_GT (harness.activeVoices(), 0);

    clickRow (1);
    EXPECT_EQ (current(), presetsIn ("Bass")[1]);

    // All voices must have ended within 10 ms of rendering.
    harness.renderSeconds (0.01);
    EXPECT_EQ (harness.activeVoices(), 0);
}

TEST_F (PresetBrowserTest, ArrowKeysWalkTheListAndCrossIntoNeighbouringCategories)
{
    const auto bass = presetsIn ("Bass");
    // Bass's first preset is the starting preset 0, so Down begins from row 0.
    ASSERT_EQ (bass[0], 0);

    // Down through the Bass rows, one preset per key.
    for (int row = 1; row < bass.size(); ++row)
    {
        EXPECT_TRUE (press (juce::KeyPress::downKey));
        EXPECT_EQ (selectedRow(), row);
        EXPECT_EQ (current(), bass[row]);
    }

    // Down on the last row steps to the first preset of the next category, as the buttons
    // stand, not to the bank's next preset.
    const auto stabs = presetsIn ("Stab");
    EXPECT_TRUE (press (juce::KeyPress::downKey));
    EXPECT_EQ (current(), stabs.getFirst());
    EXPECT_EQ (browser.currentCategory, "Stab");
    EXPECT_EQ (selectedRow(), 0);
    EXPECT_TRUE (categoryButton ("Stab").getToggleState());

    // Up from the first category's first preset wraps to the last category's last one.
    processor().chooseFactoryPreset (0);
    // Needed after chooseFactoryPreset, because the browser follows a preset change only when
    // asked.
    browser.syncToCurrentPreset();
    ASSERT_EQ (selectedRow(), 0);
    EXPECT_TRUE (press (juce::KeyPress::upKey));
    EXPECT_EQ (current(), presetsIn ("FX").getLast());
    EXPECT_EQ (browser.currentCategory, "FX");
    EXPECT_EQ (selectedPreset(), presetsIn ("FX").getLast());

    // Up inside a list moves one row.
    const auto rowsHere = browser.getRowPresetIndices();
    ASSERT_GT (selectedRow(), 0);
    const auto row = selectedRow();
    EXPECT_TRUE (press (juce::KeyPress::upKey));
    EXPECT_EQ (selectedRow(), row - 1);
    EXPECT_EQ (current(), rowsHere[row - 1]);
}

TEST_F (PresetBrowserTest, ArrowsWithNothingSelectedStartAtTheListsEnds)
{
    struct Case
    {
        int key;
        bool firstRow;
    };

    for (const auto c : { Case { juce::KeyPress::downKey, true }, Case { juce::KeyPress::upKey, false } })
    {
        // Each case starts on preset 0 and then shows Pad, which does not list it, so nothing is
        // selected.
        processor().chooseFactoryPreset (0);
        browser.syncToCurrentPreset();
        clickCategory ("Pad");
        ASSERT_EQ (selectedRow(), -1);

        const auto pads = presetsIn ("Pad");
        EXPECT_TRUE (press (c.key));
        EXPECT_EQ (selectedRow(), c.firstRow ? 0 : pads.size() - 1);
        EXPECT_EQ (current(), c.firstRow ? pads.getFirst() : pads.getLast());
        EXPECT_EQ (browser.currentCategory, "Pad");
    }
}

TEST_F (PresetBrowserTest, ReturnAndSpaceReloadTheSelectedRowOrDoNothing)
{
    for (const auto key : { (int) juce::KeyPress::returnKey, (int) juce::KeyPress::spaceKey })
    {
        // Nothing selected: the key is used up and nothing changes.
        processor().chooseFactoryPreset (0);
        browser.syncToCurrentPreset();
        clickCategory ("Lead");
        EXPECT_TRUE (press (key));
        // Still preset 0: the key was used without loading anything.
        EXPECT_EQ (current(), 0);
        EXPECT_EQ (selectedRow(), -1);

        // A preset changed by the host leaves the browser's selection alone; the key then
        // chooses the selected row's preset again.
        clickRow (1);
        const auto chosen = current();
        // Changed as a host would, without syncing the browser.
        processor().setCurrentProgram (0);
        EXPECT_EQ (selectedPreset(), chosen);
        EXPECT_TRUE (press (key));
        EXPECT_EQ (current(), chosen);
    }
}

TEST_F (PresetBrowserTest, OnlyUnmodifiedListKeysAreUsed)
{
    const auto before = current();
    // With any of these modifiers the list keys go unused, so they can reach other handlers.
    const auto mods = { juce::ModifierKeys::shiftModifier, juce::ModifierKeys::ctrlModifier,
                        juce::ModifierKeys::altModifier, juce::ModifierKeys::commandModifier };

    for (const auto mod : mods)
        for (const auto key : { (int) juce::KeyPress::downKey, (int) juce::KeyPress::upKey,
                                (int) juce::KeyPress::returnKey, (int) juce::KeyPress::spaceKey })
            EXPECT_FALSE (press (key, juce::ModifierKeys (mod))) << "key " << key << ", modifier " << mod;

    // Keys the browser never uses.
    for (const auto key : { (int) juce::KeyPress::leftKey, (int) juce::KeyPress::rightKey, (int) 'a',
                            (int) juce::KeyPress::escapeKey })
        EXPECT_FALSE (press (key)) << "key " << key;

    EXPECT_EQ (current(), before);
    // Row 0 is still selected, so no key moved the selection.
    EXPECT_EQ (selectedRow(), 0);
}

TEST_F (PresetBrowserTest, SelectedRowIsScrolledIntoView)
{
    browser.currentCategory = {};
    // The second-to-last preset of the whole bank, so one Down lands on the last row.
    processor().chooseFactoryPreset ((int) nightmoor::getFactoryPresets().size() - 2);
    browser.refresh();

    // Eight rows fit; the last ones are only reachable by scrolling.
    EXPECT_EQ (browser.listBox.getViewport()->getHeight() / 24, 8);
    EXPECT_TRUE (press (juce::KeyPress::downKey));
    const auto row = selectedRow();
    EXPECT_EQ (row, browser.getNumRows() - 1);
    // The selected row must lie inside the list's visible area, reached by scrolling down.
    EXPECT_TRUE (browser.listBox.getLocalBounds().contains (browser.listBox.getRowPosition (row, true)));
    EXPECT_GT (browser.listBox.getViewport()->getViewPositionY(), 0);
}

TEST_F (PresetBrowserTest, SyncFollowsAPresetChangedElsewhere)
{
    const auto fx = presetsIn ("FX");
    processor().setCurrentProgram (fx[1]);

    // Not followed until asked.
    EXPECT_EQ (browser.currentCategory, "Bass");
    EXPECT_EQ (selectedPreset(), 0);

    browser.syncToCurrentPreset();
    // Syncing switches the category to the current preset's and selects its row.
    EXPECT_EQ (browser.currentCategory, "FX");
    EXPECT_EQ (selectedRow(), 1);
    EXPECT_TRUE (categoryButton ("FX").getToggleState());
    EXPECT_FALSE (categoryButton ("Bass").getToggleState());
}

TEST_F (PresetBrowserTest, PaintsHighlightForSelectedAndCurrentRows)
{
    // Rows start 88 pixels down the browser, 24 apart; (15, middle) is inside a row's plate,
    // left of its text.
    const auto backdrop = juce::Colour (0xff303030);
    // Rows 0 and 2 must exist for the highlight checks.
    const auto bass = presetsIn ("Bass");
    ASSERT_GE (bass.size(), 4);

    // Row 0 stays selected while the host moves the current preset to row 2.
    processor().setCurrentProgram (bass[2]);

    for (const auto dark : { true, false })
    {
        const auto& theme = nightmoor::ui::palette (dark);
        browser.dark = dark;
        // Rendered over a backdrop colour so the expected colours can be built by compositing the
        // theme's layers onto it.
        const auto image = renderComponent (browser, 236, 300, backdrop);
        const auto plain = composite (backdrop, { theme.rowPlate });
        const auto highlighted = composite (backdrop, { theme.rowPlate, theme.rowHighlight });
        SCOPED_TRACE (dark ? "dark" : "light");

        for (int row = 0; row < bass.size(); ++row)
            EXPECT_TRUE (pixelIs (image, 15, 88 + 24 * row + 12, row == 0 || row == 2 ? highlighted : plain)) << "row " << row;

        // Between two rows the plates leave a gap of the backdrop; after the last row nothing is painted.
        EXPECT_TRUE (pixelIs (image, 15, 88 + 24, backdrop));
        EXPECT_TRUE (pixelIs (image, 15, 88 + 24 * bass.size() + 12, backdrop));

        // Only the selected row's name is in the accent colour.
        const auto rowText = [&] (int row) { return juce::Rectangle<int> (18, 88 + 24 * row + 4, 150, 16); };
        const auto accentOnHighlight = composite (backdrop, { theme.rowPlate, theme.rowHighlight, theme.accent });
        EXPECT_GT (countPixelsNear (image, rowText (0), accentOnHighlight, 16), 3);
        // The current row that is not selected keeps its name out of the accent colour.
        EXPECT_EQ (countPixelsNear (image, rowText (2), accentOnHighlight, 16), 0);
        // An unhighlighted row's name is drawn in the plain row text colour.
        EXPECT_GT (countPixelsNear (image, rowText (1), composite (backdrop, { theme.rowPlate, theme.rowText }), 16), 3);
    }
}

TEST_F (PresetBrowserTest, RowsOutsideTheListAreNotPainted)
{
    // One below the first row, one past the last row, and far beyond.
    for (const auto row : { -1, browser.getNumRows(), 1000 })
    {
        juce::Image image (juce::Image::ARGB, 216, 24, true);
        {
            juce::Graphics g (image);
            browser.paintListBoxItem (row, g, 216, 24, true);
        }
        // Every one of the 216 × 24 pixels stays transparent.
        EXPECT_EQ (countPixelsNear (image, image.getBounds(), juce::Colours::transparentBlack, 0), 216 * 24) << "row " << row;
    }
}

//==============================================================================
// On screen: what the window system shows and the keys it delivers.
TEST_F (PresetBrowserTest, EveryRowIsRepaintedWhenTheCategoryChangesToOneOfTheSameSize)
{
    // Bass and Bell list six presets each; Stab, Pad and FX five each.
    ASSERT_EQ (presetsIn ("Bass").size(), presetsIn ("Bell").size());
    ASSERT_EQ (presetsIn ("Stab").size(), presetsIn ("Pad").size());
    // Equal sizes keep the row count unchanged, so every repaint has to come from the change of
    // contents alone.
    ASSERT_EQ (presetsIn ("Pad").size(), presetsIn ("FX").size());

    // Returns the change as a closure that the case table can hold.
    const auto followPreset = [this] (int index)
    {
        // What the editor does for its arrows, its Left and Right keys and a host's change.
        return [this, index] { processor().chooseFactoryPreset (index); browser.syncToCurrentPreset(); };
    };
    const auto pressOnScreen = [this] (int key)
    {
        // Delivered through the window's peer, so the key goes to whichever component has focus.
        return [this, key] { ASSERT_TRUE (browser.getPeer()->handleKeyPress (juce::KeyPress (key))); };
    };

    struct Case
    {
        const char* what;
        int startPreset;
        juce::String startCategory;
        std::function<void()> change;
        juce::String expected;
    };

    // An empty start category means the case starts wherever syncing to its start preset puts it.
    // "Up key Bell to Pad" wraps from Bell's first row to Pad's last row, and "Down key FX to
    // Bass" wraps from the last category to the first.
    const Case cases[] = {
        { "button Bass to Bell", 0, "Bass", [this] { clickCategory ("Bell"); }, "Bell" },
        { "button Bell to Bass", 0, "Bell", [this] { clickCategory ("Bass"); }, "Bass" },
        { "button Stab to Pad", 0, "Stab", [this] { clickCategory ("Pad"); }, "Pad" },
        { "button Pad to FX", 0, "Pad", [this] { clickCategory ("FX"); }, "FX" },
        { "button FX to Stab", 0, "FX", [this] { clickCategory ("Stab"); }, "Stab" },
        { "preset Bass to Bell", presetsIn ("Bass")[1], {}, followPreset (presetsIn ("Bell")[0]), "Bell" },
        { "preset Bell to Bass", presetsIn ("Bell")[0], {}, followPreset (presetsIn ("Bass")[1]), "Bass" },
        { "preset Pad to FX", presetsIn ("Pad")[0], {}, followPreset (presetsIn ("FX")[0]), "FX" },
        { "preset FX to Stab", presetsIn ("FX")[0], {}, followPreset (presetsIn ("Stab")[0]), "Stab" },
        { "Up key Bell to Pad", presetsIn ("Bell")[0], {}, pressOnScreen (juce::KeyPress::upKey), "Pad" },
        { "Down key FX to Bass", presetsIn ("FX").getLast(), {}, pressOnScreen (juce::KeyPress::downKey), "Bass" },
    };

    // The peer-based key presses below need the browser on the desktop.
    ASSERT_NE (showOnDesktop (browser), nullptr);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        processor().chooseFactoryPreset (c.startPreset);
        browser.syncToCurrentPreset();

        if (c.startCategory.isNotEmpty())
            clickCategory (c.startCategory);

        browser.listBox.grabKeyboardFocus();
        // Lets pending paints finish before clearing, so only paints caused by the change are
        // counted.
        pumpMessages (60);
        browser.paintedPresets.clear();

        c.change();
        pumpMessages (60);

        ASSERT_EQ (browser.currentCategory, c.expected);
        auto painted = browser.paintedPresets;
        // Sorted to match presetsIn's ascending order; the order of painting does not matter.
        painted.sort();
        EXPECT_EQ (painted, presetsIn (c.expected));
    }
}

TEST_F (PresetBrowserTest, ListKeysOnTheFocusedListStepAcrossCategories)
{
    ASSERT_NE (showOnDesktop (browser), nullptr);
    auto* peer = browser.getPeer();
    const auto press = [peer] (int key) { return peer->handleKeyPress (juce::KeyPress (key)); };

    struct Case
    {
        const char* what;
        int key;
        bool lastRow; // start on the category's last row, else on its first
    };

    const Case cases[] = {
        { "Down on the last row", juce::KeyPress::downKey, true },
        { "Up on the first row", juce::KeyPress::upKey, false },
    };

    for (const auto& category : categoryTexts)
    {
        for (const auto& c : cases)
        {
            SCOPED_TRACE (category + ": " + c.what);
            const auto rows = presetsIn (category);
            const auto start = c.lastRow ? rows.getLast() : rows.getFirst();
            processor().chooseFactoryPreset (start);
            browser.syncToCurrentPreset();
            browser.listBox.grabKeyboardFocus();
            // The keys below go to the focused component, so focus must really be on the list.
            ASSERT_TRUE (browser.listBox.hasKeyboardFocus (true));

            EXPECT_TRUE (press (c.key));
            const auto at = categoryTexts.indexOf (category);
            // Forward is at + 1 and backward is at + 5, both taken modulo 6; for example, Up from
            // Bass (at 0) gives index 5, FX, and lands on FX's last preset.
            const auto neighbour = presetsIn (categoryTexts[(at + (c.lastRow ? 1 : categoryTexts.size() - 1)) % categoryTexts.size()]);
            const auto expected = c.lastRow ? neighbour.getFirst() : neighbour.getLast();
            EXPECT_EQ (current(), expected);
            EXPECT_EQ (browser.currentCategory, categoryOf (expected));
            EXPECT_EQ (selectedPreset(), expected);
        }
    }

    // Inside the list the keys still move one row.
    processor().chooseFactoryPreset (presetsIn ("Lead")[2]);
    browser.syncToCurrentPreset();
    browser.listBox.grabKeyboardFocus();
    EXPECT_TRUE (press (juce::KeyPress::downKey));
    // Down from Lead's third row stays inside Lead.
    EXPECT_EQ (current(), presetsIn ("Lead")[3]);
    EXPECT_TRUE (press (juce::KeyPress::upKey));
    EXPECT_TRUE (press (juce::KeyPress::upKey));
    EXPECT_EQ (current(), presetsIn ("Lead")[1]);
}

TEST_F (PresetBrowserTest, EveryCategoryButtonShowsItsWholeLabelAtEveryWindowSize)
{
    nightmoor::ui::NightmoorLookAndFeel lookAndFeel;
    // The look-and-feel that decides the button font, so the label-fit checks measure the font
    // actually drawn.
    browser.setLookAndFeel (&lookAndFeel);

    // The browser's size in every editor from the smallest to the largest (design 236 x 300
    // in a 1024 x 421 window).
    for (int windowWidth = 768; windowWidth <= 1536; windowWidth += 4)
    {
        const auto scale = windowWidth / 1024.0;
        // Windows from 768 to 1536 pixels wide scale the browser by 0.75 to 1.5; at 768 it is 177
        // × 225.
        browser.setSize (juce::roundToInt (236 * scale), juce::roundToInt (300 * scale));
        SCOPED_TRACE ("window " + juce::String (windowWidth) + " wide");

        auto previousRight = 0;

        for (auto* component : browser.categoryButtons)
        {
            auto& button = dynamic_cast<juce::TextButton&> (*component);
            const auto bounds = button.getBounds();
            SCOPED_TRACE (button.getButtonText() + " at " + bounds.toString());

            EXPECT_TRUE (button.isVisible());
            EXPECT_TRUE (browser.getLocalBounds().contains (bounds));
            // Buttons run left to right without overlapping.
            EXPECT_GE (bounds.getX(), previousRight);
            EXPECT_GE (bounds.getWidth(), 22);
            previousRight = bounds.getRight();

            // The label in the font it is drawn with fits across the button, at a readable size.
            const auto font = lookAndFeel.getTextButtonFont (button, bounds.getHeight());
            EXPECT_GE (font.getHeight(), 8.0f);
            // Two pixels of slack are kept beyond the label's width.
            EXPECT_LE (nightmoor::ui::textWidth (font, button.getButtonText()), (float) bounds.getWidth() - 2.0f);
        }
    }

    // Detached before the local look-and-feel goes out of scope, so the browser does not keep
    // pointing at a destroyed object.
    browser.setLookAndFeel (nullptr);
}

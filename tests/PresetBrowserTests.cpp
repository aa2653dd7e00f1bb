#include "presets/FactoryPresets.h"
#include "support/PixelProbe.h"
#include "support/ProcessorHarness.h"
#include "ui/Palette.h"
#include "ui/PresetBrowser.h"

#include <gtest/gtest.h>

using namespace nightmoor::test;
using nightmoor::ui::PresetBrowser;

namespace
{
const juce::StringArray categoryTexts { "Bass", "Stab", "Lead", "Pad", "Bell", "FX" };

// Bank indices of a category's presets, in bank order.
juce::Array<int> presetsIn (const juce::String& category)
{
    juce::Array<int> indices;
    const auto& bank = nightmoor::getFactoryPresets();

    for (size_t i = 0; i < bank.size(); ++i)
        if (bank[i].category == category)
            indices.add ((int) i);

    return indices;
}

const juce::String& categoryOf (int presetIndex)
{
    return nightmoor::getFactoryPresets()[(size_t) presetIndex].category;
}

class PresetBrowserTest : public ::testing::Test
{
protected:
    void SetUp() override { browser.setSize (236, 300); }

    NightmoorSwayAudioProcessor& processor() { return *harness.processor; }

    juce::Button& categoryButton (const juce::String& text)
    {
        for (auto* component : browser.categoryButtons)
            if (auto* button = dynamic_cast<juce::Button*> (component); button != nullptr && button->getButtonText() == text)
                return *button;

        ADD_FAILURE() << "no button " << text;
        return *dynamic_cast<juce::Button*> (browser.categoryButtons.getFirst());
    }

    // What a mouse click does to a button that toggles on click.
    void clickCategory (const juce::String& text)
    {
        auto& button = categoryButton (text);
        button.setToggleState (! button.getToggleState(), juce::sendNotificationSync);
    }

    // A left click on a list row, delivered to the row's component as the mouse would.
    void clickRow (int row)
    {
        auto& list = browser.listBox;
        list.scrollToEnsureRowIsOnscreen (row);
        const auto centre = list.getRowPosition (row, true).getCentre();
        auto* rowComponent = list.getComponentAt (centre);
        ASSERT_NE (rowComponent, nullptr);
        ASSERT_NE (rowComponent, &list);

        const auto position = rowComponent->getLocalPoint (&list, centre).toFloat();
        const auto now = juce::Time::getCurrentTime();
        const auto event = [&] (juce::ModifierKeys mods)
        {
            return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), position, mods, 1.0f, 0.0f, 0.0f,
                                     0.0f, 0.0f, rowComponent, rowComponent, now, position, now, 1, false);
        };

        rowComponent->mouseDown (event (juce::ModifierKeys::leftButtonModifier));
        rowComponent->mouseUp (event ({}));
    }

    bool press (int keyCode, juce::ModifierKeys mods = {}) { return browser.keyPressed (juce::KeyPress (keyCode, mods, 0)); }

    int selectedRow() const { return browser.listBox.getSelectedRow(); }

    int current() { return processor().getCurrentProgram(); }

    // The bank index shown in the selected row, or -1.
    int selectedPreset() const
    {
        const auto row = selectedRow();
        return row < 0 ? -1 : browser.getRowPresetIndices()[row];
    }

    ProcessorHarness harness;
    PresetBrowser browser { processor() };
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
        EXPECT_EQ (button->getBounds(), juce::Rectangle<int> (9 + 38 * i, 10, i < 5 ? 32 : 28, 38)) << categoryTexts[i];
    }

    EXPECT_EQ (browser.listBox.getBounds(), juce::Rectangle<int> (10, 74, 216, 222));
    EXPECT_EQ (browser.listBox.getRowHeight(), 24);
    EXPECT_EQ (browser.listBox.getName(), "Factory Presets");
    EXPECT_EQ (browser.listBox.getOutlineThickness(), 0);
    EXPECT_TRUE (browser.listBox.getWantsKeyboardFocus());
    EXPECT_EQ (browser.listBox.findColour (juce::ListBox::backgroundColourId), juce::Colours::transparentBlack);
    EXPECT_EQ (browser.listBox.findColour (juce::ListBox::outlineColourId), juce::Colours::transparentBlack);
    EXPECT_TRUE (browser.dark);
}

TEST_F (PresetBrowserTest, LayoutShrinksWithoutNegativeSizes)
{
    struct Case
    {
        int width, height;
        juce::Rectangle<int> firstButton, lastButton, list;
    };

    const Case cases[] = {
        // Slots never shrink below 38 pixels: narrow browsers run out of room on the right.
        { 120, 300, { 9, 10, 32, 38 }, { 117, 10, 0, 38 }, { 10, 74, 100, 222 } },
        { 236, 40, { 9, 10, 32, 20 }, { 199, 10, 28, 20 }, { 10, 44, 216, 0 } },
        { 0, 0, { 9, 10, 0, 0 }, { 9, 10, 0, 0 }, { 10, 4, 0, 0 } },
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
    clickCategory ("FX");
    EXPECT_EQ (browser.currentCategory, "FX");
    EXPECT_TRUE (categoryButton ("FX").getToggleState());
    EXPECT_EQ (browser.getRowPresetIndices(), presetsIn ("FX"));
}

TEST_F (PresetBrowserTest, BrowsingCategoriesLeavesHeldNotesPlaying)
{
    // Refreshing re-selects the current preset's row; that must not count as choosing it.
    harness.renderBlock (ProcessorHarness::noteOn (48));
    ASSERT_GT (harness.activeVoices(), 0);

    for (const auto& category : { "FX", "Bass", "Bass", "Lead", "Bass" })
    {
        clickCategory (category);
        browser.syncToCurrentPreset();
        harness.renderBlock();
        EXPECT_GT (harness.activeVoices(), 0) << category;
    }
}

TEST_F (PresetBrowserTest, EmptyCategoryListsTheWholeBank)
{
    browser.currentCategory = {};
    browser.refresh();

    EXPECT_EQ (browser.getNumRows(), (int) nightmoor::getFactoryPresets().size());
    EXPECT_EQ (selectedPreset(), current());

    for (auto* button : browser.categoryButtons)
        EXPECT_FALSE (dynamic_cast<juce::Button*> (button)->getToggleState());
}

TEST_F (PresetBrowserTest, ClickingARowChoosesItsPreset)
{
    clickCategory ("Pad");
    const auto pads = presetsIn ("Pad");
    ASSERT_GE (pads.size(), 3);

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

    harness.renderSeconds (0.01);
    EXPECT_EQ (harness.activeVoices(), 0);
}

TEST_F (PresetBrowserTest, ArrowKeysWalkTheListAndCrossIntoNeighbouringCategories)
{
    const auto& bank = nightmoor::getFactoryPresets();
    const auto bankSize = (int) bank.size();
    const auto bass = presetsIn ("Bass");
    ASSERT_EQ (bass[0], 0);

    // Down through the Bass rows, one preset per key.
    for (int row = 1; row < bass.size(); ++row)
    {
        EXPECT_TRUE (press (juce::KeyPress::downKey));
        EXPECT_EQ (selectedRow(), row);
        EXPECT_EQ (current(), bass[row]);
    }

    // Down on the last row steps to the next preset of the bank, in whatever category.
    const auto next = (bass.getLast() + 1) % bankSize;
    EXPECT_TRUE (press (juce::KeyPress::downKey));
    EXPECT_EQ (current(), next);
    EXPECT_EQ (browser.currentCategory, categoryOf (next));
    EXPECT_EQ (selectedPreset(), next);
    EXPECT_TRUE (categoryButton (categoryOf (next)).getToggleState());

    // Up from the bank's first preset wraps to its last one.
    processor().chooseFactoryPreset (0);
    browser.syncToCurrentPreset();
    ASSERT_EQ (selectedRow(), 0);
    EXPECT_TRUE (press (juce::KeyPress::upKey));
    EXPECT_EQ (current(), bankSize - 1);
    EXPECT_EQ (browser.currentCategory, categoryOf (bankSize - 1));
    EXPECT_EQ (selectedPreset(), bankSize - 1);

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
        EXPECT_EQ (current(), 0);
        EXPECT_EQ (selectedRow(), -1);

        // A preset changed by the host leaves the browser's selection alone; the key then
        // chooses the selected row's preset again.
        clickRow (1);
        const auto chosen = current();
        processor().setCurrentProgram (0);
        EXPECT_EQ (selectedPreset(), chosen);
        EXPECT_TRUE (press (key));
        EXPECT_EQ (current(), chosen);
    }
}

TEST_F (PresetBrowserTest, OnlyUnmodifiedListKeysAreUsed)
{
    const auto before = current();
    const auto mods = { juce::ModifierKeys::shiftModifier, juce::ModifierKeys::ctrlModifier,
                        juce::ModifierKeys::altModifier, juce::ModifierKeys::commandModifier };

    for (const auto mod : mods)
        for (const auto key : { (int) juce::KeyPress::downKey, (int) juce::KeyPress::upKey,
                                (int) juce::KeyPress::returnKey, (int) juce::KeyPress::spaceKey })
            EXPECT_FALSE (press (key, juce::ModifierKeys (mod))) << "key " << key << ", modifier " << mod;

    for (const auto key : { (int) juce::KeyPress::leftKey, (int) juce::KeyPress::rightKey, (int) 'a',
                            (int) juce::KeyPress::escapeKey })
        EXPECT_FALSE (press (key)) << "key " << key;

    EXPECT_EQ (current(), before);
    EXPECT_EQ (selectedRow(), 0);
}

TEST_F (PresetBrowserTest, SelectedRowIsScrolledIntoView)
{
    browser.currentCategory = {};
    processor().chooseFactoryPreset ((int) nightmoor::getFactoryPresets().size() - 2);
    browser.refresh();

    // Nine rows fit; the last ones are only reachable by scrolling.
    EXPECT_EQ (browser.listBox.getViewport()->getHeight() / 24, 9);
    EXPECT_TRUE (press (juce::KeyPress::downKey));
    const auto row = selectedRow();
    EXPECT_EQ (row, browser.getNumRows() - 1);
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
    EXPECT_EQ (browser.currentCategory, "FX");
    EXPECT_EQ (selectedRow(), 1);
    EXPECT_TRUE (categoryButton ("FX").getToggleState());
    EXPECT_FALSE (categoryButton ("Bass").getToggleState());
}

TEST_F (PresetBrowserTest, PaintsHighlightForSelectedAndCurrentRows)
{
    // Rows start 74 pixels down the browser, 24 apart; (15, middle) is inside a row's plate,
    // left of its text.
    const auto backdrop = juce::Colour (0xff303030);
    const auto bass = presetsIn ("Bass");
    ASSERT_GE (bass.size(), 4);

    // Row 0 stays selected while the host moves the current preset to row 2.
    processor().setCurrentProgram (bass[2]);

    for (const auto dark : { true, false })
    {
        const auto& theme = nightmoor::ui::palette (dark);
        browser.dark = dark;
        const auto image = renderComponent (browser, 236, 300, backdrop);
        const auto plain = composite (backdrop, { theme.rowPlate });
        const auto highlighted = composite (backdrop, { theme.rowPlate, theme.rowHighlight });
        SCOPED_TRACE (dark ? "dark" : "light");

        for (int row = 0; row < bass.size(); ++row)
            EXPECT_TRUE (pixelIs (image, 15, 74 + 24 * row + 12, row == 0 || row == 2 ? highlighted : plain)) << "row " << row;

        // Between two rows the plates leave a gap of the backdrop; after the last row nothing is painted.
        EXPECT_TRUE (pixelIs (image, 15, 74 + 24, backdrop));
        EXPECT_TRUE (pixelIs (image, 15, 74 + 24 * bass.size() + 12, backdrop));

        // Only the selected row's name is in the accent colour.
        const auto rowText = [&] (int row) { return juce::Rectangle<int> (18, 74 + 24 * row + 4, 150, 16); };
        const auto accentOnHighlight = composite (backdrop, { theme.rowPlate, theme.rowHighlight, theme.accent });
        EXPECT_GT (countPixelsNear (image, rowText (0), accentOnHighlight, 16), 3);
        EXPECT_EQ (countPixelsNear (image, rowText (2), accentOnHighlight, 16), 0);
        EXPECT_GT (countPixelsNear (image, rowText (1), composite (backdrop, { theme.rowPlate, theme.rowText }), 16), 3);
    }
}

TEST_F (PresetBrowserTest, RowsOutsideTheListAreNotPainted)
{
    for (const auto row : { -1, browser.getNumRows(), 1000 })
    {
        juce::Image image (juce::Image::ARGB, 216, 24, true);
        {
            juce::Graphics g (image);
            browser.paintListBoxItem (row, g, 216, 24, true);
        }
        EXPECT_EQ (countPixelsNear (image, image.getBounds(), juce::Colours::transparentBlack, 0), 216 * 24) << "row " << row;
    }
}

/*
 * Shows factory presets and user presets in one list: rowPresetIndices holds the bank index of
 * each factory row, and rowUserPresets holds the user presets that follow them as later rows.
 * refresh rebuilds both from currentCategory, or from the filter text when there is any. It then
 * reselects the current preset's row with suppressSelectionCallback set, so that moving the
 * selection loads nothing. Any selection made outside refresh, whether by a click, Return, Space
 * or an arrow step, goes through selectedRowsChanged or listBoxItemClicked into choosePresetInRow.
 * That method loads factory presets through the processor's history and passes user presets to
 * onLoadUserPreset. Keys from the list and the filter reach keyPressed through the KeyListener
 * overload.
 */
#include "ui/PresetBrowser.h"

#include "presets/FactoryPresets.h"
#include "processor/PluginProcessor.h"
#include "ui/Fonts.h"
#include "ui/Palette.h"

namespace nightmoor::ui
{
PresetBrowser::PresetBrowser (NightmoorSwayAudioProcessor& processor)
    : audioProcessor (processor)
{
    for (const auto& category : categoryNames())
    {
        // Owned by categoryButtons; their toggle state is set only by refresh, without
        // notification, so clicking just reports the category.
        auto* button = new juce::TextButton (category);
        button->setClickingTogglesState (true);
        button->addListener (this);
        categoryButtons.add (button);
        addAndMakeVisible (button);
    }

    userButton.setClickingTogglesState (true);
    userButton.addListener (this);
    userButton.setTooltip ("Your own presets (right-click one to rename or delete it)");
    addAndMakeVisible (userButton);

    searchField.setTitle ("Find preset");
    searchField.setDescription ("Lists the presets whose names hold the text; Escape clears it");
    searchField.setTextToShowWhenEmpty ("Find...", juce::Colours::grey);
    searchField.setSelectAllWhenFocused (true);
    // Return and Escape are left unconsumed so the key listener can pass Return on to the list.
    searchField.setEscapeAndReturnKeysConsumed (false);
    // Every keystroke refilters the list.
    searchField.onTextChange = [this] { refresh(); };
    // Escape clears the filter and returns to the current preset's category and row.
    searchField.onEscapeKey = [this] { searchField.clear(); syncToCurrentPreset(); };
    searchField.addKeyListener (this);
    addAndMakeVisible (searchField);

    listBox.setOutlineThickness (0);
    listBox.setMultipleSelectionEnabled (false);
    listBox.setWantsKeyboardFocus (true);
    listBox.setColour (juce::ListBox::backgroundColourId, juce::Colours::transparentBlack);
    listBox.setColour (juce::ListBox::outlineColourId, juce::Colours::transparentBlack);
    listBox.addKeyListener (this);
    addAndMakeVisible (listBox);

    // Sets the colours and fills the rows before the first paint.
    setDark (true);
    refresh();
}

PresetBrowser::~PresetBrowser()
{
    // Undoes each listener registration made in the constructor.
    listBox.removeKeyListener (this);
    searchField.removeKeyListener (this);
    userButton.removeListener (this);

    for (auto* component : categoryButtons)
        if (auto* button = dynamic_cast<juce::Button*> (component))
            button->removeListener (this);
}

const juce::StringArray& PresetBrowser::categoryNames()
{
    // Left to right as a player thinks of them, not in bank order.
    static const juce::StringArray names { "Bass", "Stab", "Lead", "Pad", "Bell", "FX" };
    return names;
}

// Text of only spaces counts as no filter.
bool PresetBrowser::isFiltering() const { return searchField.getText().trim().isNotEmpty(); }

std::vector<UserPreset> PresetBrowser::userPresets() const
{
    // The folder is asked for on every call and listed from disk, so each refresh sees new or
    // removed files; with no folder callback set, there are no user rows.
    return userPresetFolder != nullptr ? UserPresetStore (userPresetFolder()).list().presets : std::vector<UserPreset>();
}

void PresetBrowser::setDark (bool isDark)
{
    dark = isDark;
    const auto& theme = palette (dark);
    searchField.setColour (juce::TextEditor::backgroundColourId, theme.rowPlate);
    searchField.setColour (juce::TextEditor::textColourId, theme.primaryText);
    searchField.setColour (juce::TextEditor::outlineColourId, theme.buttonOutline);
    searchField.setColour (juce::TextEditor::focusedOutlineColourId, theme.accent);
    searchField.setColour (juce::TextEditor::highlightColourId, theme.rowHighlight);
    searchField.setColour (juce::CaretComponent::caretColourId, theme.accent);
    searchField.setTextToShowWhenEmpty ("Find...", theme.rowText.withMultipliedAlpha (0.7f));
    searchField.applyColourToAllText (theme.primaryText);
    repaint();
}

void PresetBrowser::refresh()
{
    // clearQuick keeps the array's storage for the next rebuild.
    rowPresetIndices.clearQuick();
    rowUserPresets.clear();

    const auto filter = searchField.getText().trim();
    const auto& bank = getFactoryPresets();

    // With filter text, the category is ignored and every factory preset whose name holds the text
    // is listed, case-insensitively; e.g. "pad" would also match a preset named "Soft Bell Pad".
    // Without text, only the current category is listed, and an empty category lists the whole
    // bank.
    for (size_t i = 0; i < bank.size(); ++i)
        if (filter.isNotEmpty() ? bank[i].name.containsIgnoreCase (filter)
                                : currentCategory.isEmpty() || bank[i].category == currentCategory)
            rowPresetIndices.add ((int) i);

    // User rows appear only while filtering or while the User category is shown, and always after
    // the factory rows.
    if (filter.isNotEmpty() || currentCategory == userCategory)
        for (auto& preset : userPresets())
            if (filter.isEmpty() || preset.name.containsIgnoreCase (filter))
                rowUserPresets.push_back (std::move (preset));

    {
        // The setter restores the flag at the end of this block, so selections made later by the
        // player load again.
        const juce::ScopedValueSetter<bool> quiet (suppressSelectionCallback, true);
        listBox.updateContent();
        // The list box repaints only rows whose number or selection changed; another category
        // with as many rows would otherwise keep showing the old names.
        listBox.repaint();

        // Recorded for getShownProgram as the program this refresh reflected.
        shownProgram = audioProcessor.getCurrentProgram();

        // currentRow is -1 when the current preset is not among these rows, and the selection is
        // then cleared rather than left on a stale row.
        if (const auto row = currentRow(); row >= 0)
            listBox.selectRow (row);
        else
            listBox.deselectAllRows();
    }

    // While filtering, no category button is lit; dynamic_cast is needed because the array holds
    // plain Components.
    for (auto* component : categoryButtons)
        if (auto* button = dynamic_cast<juce::Button*> (component))
            button->setToggleState (filter.isEmpty() && button->getButtonText() == currentCategory, juce::dontSendNotification);

    userButton.setToggleState (filter.isEmpty() && currentCategory == userCategory, juce::dontSendNotification);
}

int PresetBrowser::currentRow() const
{
    // A current user preset is matched by name among the user rows and takes precedence: if it is
    // not listed, there is no current row, even when its program index matches a factory row.
    if (const auto user = audioProcessor.currentPreset.userPreset())
    {
        for (size_t i = 0; i < rowUserPresets.size(); ++i)
            if (rowUserPresets[i].name == user->name)
                return rowPresetIndices.size() + (int) i;

        return -1;
    }

    // indexOf gives -1 when the current program's bank index is not shown.
    return rowPresetIndices.indexOf (audioProcessor.getCurrentProgram());
}

void PresetBrowser::syncToCurrentPreset()
{
    const auto index = audioProcessor.getCurrentProgram();
    const auto& bank = getFactoryPresets();

    // Deliberately empty: a filter keeps its cross-category list.
    if (isFiltering())
        ; // the list the player asked for stays
    else if (audioProcessor.currentPreset.userPreset().has_value())
        currentCategory = userCategory;
    else if (juce::isPositiveAndBelow (index, (int) bank.size()))
        currentCategory = bank[(size_t) index].category;

    refresh();

    // Reads back the row refresh selected, so nothing scrolls when the current preset is not
    // shown.
    if (const auto row = listBox.getSelectedRow(); row >= 0)
        listBox.scrollToEnsureRowIsOnscreen (row);
}

void PresetBrowser::resized()
{
    const auto width = getWidth();
    const auto height = getHeight();

    // The button row: six equal slots across the whole width, so that every category stays
    // on screen; narrow slots keep less space between their buttons. Above the design height
    // of 300 the rows grow with the window; below it they keep their design height.
    const auto scale = juce::jmax (1.0f, (float) height / 300.0f);
    // E.g. height 600 gives scale 2, so a 58-pixel top area becomes 116; any height of 300 or less
    // keeps scale 1.
    const auto scaled = [scale] (int pixels) { return juce::roundToInt ((float) pixels * scale); };
    const auto topHeight = juce::jmin (height, scaled (58));
    const auto rowWidth = juce::jmax (width - 12, 0);
    const auto numButtons = juce::jmax (categoryButtons.size(), 1);
    const auto buttonHeight = juce::jmax (topHeight - scaled (20), 0);
    // Integer division spreads the remainder over the slots; e.g. width 312 gives rowWidth 300 and
    // slots starting at 6, 56, 106 and onward, 50 pixels each.
    const auto slotLeft = [&] (int i) { return 6 + rowWidth * i / numButtons; };

    for (int i = 0; i < categoryButtons.size(); ++i)
    {
        const auto left = slotLeft (i);
        const auto right = slotLeft (i + 1);
        // With 50-pixel slots the padding is 3, so each button is 44 wide starting 3 in; slots
        // under 36 pixels keep only 1 on each side.
        const auto padding = right - left >= 36 ? 3 : 1;
        categoryButtons[i]->setBounds (left + padding, scaled (10), juce::jmax (right - left - 2 * padding, 0), buttonHeight);
    }

    // Under them the filter over four slots and the User button over the last two, as tall
    // as a row of the list is at least.
    const auto findTop = juce::jmin (height, scaled (10) + buttonHeight + scaled (4));
    const auto findHeight = juce::jmax (0, juce::jmin (height - findTop, scaled (30)));
    // The split falls at the start of the second-to-last slot; with the 50-pixel slots above, it
    // is at 206, which gives the filter x 9, width 194, and the User button x 209, width 94.
    const auto split = slotLeft (juce::jmax (numButtons - 2, 0));
    searchField.setBounds (slotLeft (0) + 3, findTop, juce::jmax (split - slotLeft (0) - 6, 0), findHeight);
    userButton.setBounds (split + 3, findTop, juce::jmax (slotLeft (numButtons) - split - 6, 0), findHeight);
    searchField.setFont (makeFont (juce::jmax (1.0f, (float) findHeight * 0.45f), false));
    // Left indent is 0.2 of the field height, and the top indent centres one text line; e.g.
    // height 30 gives a 13.5 font, a 16-pixel line and a top indent of 7.
    searchField.setIndents (juce::roundToInt ((float) findHeight * 0.2f), juce::jmax (0, (findHeight - juce::roundToInt ((float) findHeight * 0.45f * 1.2f)) / 2));

    // Rows and their text grow with the window, 24 pixels at the design height of 300.
    listBox.setRowHeight (juce::jmax (1, juce::roundToInt ((float) height * 0.08f)));

    const auto listTop = juce::jmin (height, findTop + findHeight + scaled (6));
    // Every size is clamped at 0, so a very small window gives empty bounds rather than negative
    // ones.
    listBox.setBounds (10, listTop, juce::jmax (width - 20, 0), juce::jmax (height - listTop - scaled (4), 0));
}

bool PresetBrowser::keyPressed (const juce::KeyPress& key)
{
    const auto mods = key.getModifiers();

    // Modified keys are left to other handlers, such as the editor's Shift+Space.
    if (mods.isShiftDown() || mods.isCtrlDown() || mods.isAltDown() || mods.isCommandDown())
        return false;

    if (key.isKeyCode (juce::KeyPress::returnKey) || key.isKeyCode (juce::KeyPress::spaceKey))
    {
        // Selecting a row, as selectAndShowRow does, also loads it through selectedRowsChanged;
        // with a filter and nothing selected, Return or Space loads the first match.
        if (const auto selected = listBox.getSelectedRow(); selected >= 0)
            choosePresetInRow (selected);
        else if (isFiltering() && getNumRows() > 0)
            selectAndShowRow (0);

        // The key is consumed even when there was nothing to choose.
        return true;
    }

    if (key.isKeyCode (juce::KeyPress::upKey) || key.isKeyCode (juce::KeyPress::downKey))
    {
        step (key.isKeyCode (juce::KeyPress::downKey));
        return true;
    }

    return false;
}

// Each row it selects is loaded through selectedRowsChanged, so stepping plays presets one after
// another.
void PresetBrowser::step (bool down)
{
    const auto selected = listBox.getSelectedRow();
    const auto numRows = getNumRows();

    // No row of this list is playing (another category was clicked): its first or last row.
    if (numRows > 0 && ! juce::isPositiveAndBelow (selected, numRows))
    {
        selectAndShowRow (down ? 0 : numRows - 1);
        return;
    }

    // E.g. from row 3 of 10, down selects row 4; from row 9, down falls through to the cases
    // below.
    if (const auto next = selected + (down ? 1 : -1); juce::isPositiveAndBelow (next, numRows))
    {
        selectAndShowRow (next);
        return;
    }

    // A filtered list wraps round within itself; a single row stays selected.
    if (isFiltering())
    {
        if (numRows > 1)
            selectAndShowRow (down ? 0 : numRows - 1);

        return;
    }

    // Past either end, the neighbouring category's first or last preset, in the buttons'
    // order with User last, so that a walk either way reaches every preset and comes round.
    auto categories = categoryNames();
    categories.add (userCategory);
    const auto numCategories = categories.size();
    // An empty or unknown current category counts as the first one, Bass.
    auto category = juce::jmax (0, categories.indexOf (currentCategory));

    for (int tries = 0; tries < numCategories; ++tries)
    {
        // Adding numCategories - 1 steps back by one modulo the count; e.g. with seven categories,
        // up from Bass (0) gives User (6).
        category = (category + (down ? 1 : numCategories - 1)) % numCategories;
        currentCategory = categories[category];
        // Rows must be rebuilt before they can be counted; after a full round of empty categories,
        // the loop ends on the category it started from, refreshed.
        refresh();

        if (const auto rows = getNumRows(); rows > 0)
        {
            selectAndShowRow (down ? 0 : rows - 1);
            return;
        }
    }
}

int PresetBrowser::getNumRows()
{
    return rowPresetIndices.size() + (int) rowUserPresets.size();
}

void PresetBrowser::paintListBoxItem (int rowNumber, juce::Graphics& g, int width, int height, bool rowIsSelected)
{
    // Guards against row numbers from before the last rebuild.
    if (! juce::isPositiveAndBelow (rowNumber, getNumRows()))
        return;

    const auto& theme = palette (dark);
    const auto isUserRow = rowNumber >= rowPresetIndices.size();
    const juce::Rectangle<float> plate (2.0f, 2.0f, (float) juce::jmax (width - 4, 0), (float) juce::jmax (height - 4, 0));

    g.setColour (theme.rowPlate);
    g.fillRoundedRectangle (plate, 3.0f);

    // The current preset's row is highlighted even when the selection is on another row.
    if (rowIsSelected || rowNumber == currentRow())
    {
        g.setColour (theme.rowHighlight);
        g.fillRoundedRectangle (plate, 4.0f);
        g.setColour (theme.rowHighlightOutline);
        g.drawRoundedRectangle (plate, 4.0f, 1.0f);
    }

    // 11 points on a 24-pixel row, growing in proportion with the row.
    const auto fontHeight = (float) height * 11.0f / 24.0f;
    auto textWidth = width - 14;

    // In a filtered list a user preset says so at the row's end.
    if (isUserRow && isFiltering())
    {
        g.setColour (theme.rowText);
        g.setFont (makeFont (fontHeight * 0.8f, false));
        // The tag's width is 2.6 times the font height, taken from the name's space.
        const auto tagWidth = juce::roundToInt (fontHeight * 2.6f);
        g.drawText ("USER", width - tagWidth - 6, 0, tagWidth, height, juce::Justification::centredRight);
        textWidth -= tagWidth;
    }

    // User rows count from the end of the factory rows; e.g. with 5 factory rows, row 6 shows the
    // second user preset.
    const auto& name = isUserRow ? rowUserPresets[(size_t) (rowNumber - rowPresetIndices.size())].name
                                 : getFactoryPresets()[(size_t) rowPresetIndices[rowNumber]].name;
    g.setColour (rowIsSelected ? theme.accent : theme.rowText);
    g.setFont (makeFont (fontHeight, rowIsSelected));
    g.drawFittedText (name, 8, 0, textWidth, height, juce::Justification::centredLeft, 1);
}

void PresetBrowser::listBoxItemClicked (int row, const juce::MouseEvent& event)
{
    if (! event.mods.isPopupMenu())
    {
        choosePresetInRow (row);
        return;
    }

    // A right-click opens a user preset's menu and leaves the selection on the current preset.
    const auto userRow = row - rowPresetIndices.size();
    // Puts the selection back on the current preset, which the right-click moved, without loading
    // anything.
    refresh();

    if (juce::isPositiveAndBelow (userRow, (int) rowUserPresets.size()) && onUserPresetMenu != nullptr)
        if (auto* rowComponent = listBox.getComponentAt (listBox.getRowPosition (row, true).getCentre()))
            onUserPresetMenu (rowUserPresets[(size_t) userRow], *rowComponent);
}

void PresetBrowser::returnKeyPressed (int lastRowSelected)
{
    choosePresetInRow (lastRowSelected);
}

void PresetBrowser::selectedRowsChanged (int lastRowSelected)
{
    // A right-click selects its row before the click is reported; it loads nothing.
    if (! suppressSelectionCallback && ! juce::Desktop::getInstance().getMainMouseSource().getCurrentModifiers().isPopupMenu())
        choosePresetInRow (lastRowSelected);
}

void PresetBrowser::buttonClicked (juce::Button* button)
{
    // Only shows the category: the playing preset stays until a row is chosen.
    currentCategory = button->getButtonText();
    // The filter is cleared so the category list shows, rather than earlier search results.
    searchField.clear();
    refresh();
}

void PresetBrowser::choosePresetInRow (int row)
{
    if (juce::isPositiveAndBelow (row, rowPresetIndices.size()))
    {
        const auto index = rowPresetIndices[row];
        // Recorded in the processor's history under "Load preset"; the refresh after it moves the
        // highlight to the new preset.
        audioProcessor.history.record ("Load preset", [this, index] { audioProcessor.chooseFactoryPreset (index); });
        refresh();
    }
    else if (const auto userRow = row - rowPresetIndices.size(); juce::isPositiveAndBelow (userRow, (int) rowUserPresets.size()))
    {
        // A copy: loading refreshes the rows.
        const auto preset = rowUserPresets[(size_t) userRow];

        // With no callback set, choosing a user row only refreshes.
        if (onLoadUserPreset != nullptr)
            onLoadUserPreset (preset);

        refresh();
    }
}

bool PresetBrowser::keyPressed (const juce::KeyPress& key, juce::Component* origin)
{
    // Space typed in the filter stays in the filter as a space.
    const auto isListKey = key.isKeyCode (juce::KeyPress::upKey) || key.isKeyCode (juce::KeyPress::downKey)
                        || key.isKeyCode (juce::KeyPress::returnKey)
                        || (origin != &searchField && key.isKeyCode (juce::KeyPress::spaceKey));

    // Passes only list keys to keyPressed, which also refuses any with modifiers, and lets
    // everything else through to the component.
    if (! isListKey || ! keyPressed (key))
        return false;

    // From the filter, the keys carry on in the list.
    if (origin == &searchField)
        listBox.grabKeyboardFocus();

    return true;
}

void PresetBrowser::selectAndShowRow (int row)
{
    // Selecting also loads the row through selectedRowsChanged; scrolling keeps it in view.
    listBox.selectRow (row);
    listBox.scrollToEnsureRowIsOnscreen (row);
}
} // namespace nightmoor::ui

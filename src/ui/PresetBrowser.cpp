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
        auto* button = new juce::TextButton (category);
        button->setClickingTogglesState (true);
        button->addListener (this);
        categoryButtons.add (button);
        addAndMakeVisible (button);
    }

    listBox.setOutlineThickness (0);
    listBox.setMultipleSelectionEnabled (false);
    listBox.setWantsKeyboardFocus (true);
    listBox.setColour (juce::ListBox::backgroundColourId, juce::Colours::transparentBlack);
    listBox.setColour (juce::ListBox::outlineColourId, juce::Colours::transparentBlack);
    listBox.addKeyListener (this);
    addAndMakeVisible (listBox);

    refresh();
}

PresetBrowser::~PresetBrowser()
{
    listBox.removeKeyListener (this);

    for (auto* component : categoryButtons)
        if (auto* button = dynamic_cast<juce::Button*> (component))
            button->removeListener (this);
}

void PresetBrowser::refresh()
{
    rowPresetIndices.clearQuick();
    const auto& bank = getFactoryPresets();

    for (size_t i = 0; i < bank.size(); ++i)
        if (currentCategory.isEmpty() || bank[i].category == currentCategory)
            rowPresetIndices.add ((int) i);

    listBox.updateContent();
    // The list box repaints only rows whose number or selection changed; another category
    // with as many rows would otherwise keep showing the old names.
    listBox.repaint();

    {
        const juce::ScopedValueSetter<bool> quiet (suppressSelectionCallback, true);
        shownProgram = audioProcessor.getCurrentProgram();
        const auto currentRow = rowPresetIndices.indexOf (shownProgram);

        if (currentRow >= 0)
            listBox.selectRow (currentRow);
        else
            listBox.deselectAllRows();
    }

    for (auto* component : categoryButtons)
        if (auto* button = dynamic_cast<juce::Button*> (component))
            button->setToggleState (button->getButtonText() == currentCategory, juce::dontSendNotification);
}

void PresetBrowser::syncToCurrentPreset()
{
    const auto index = audioProcessor.getCurrentProgram();
    const auto& bank = getFactoryPresets();

    if (juce::isPositiveAndBelow (index, (int) bank.size()))
        currentCategory = bank[(size_t) index].category;

    refresh();

    if (const auto row = listBox.getSelectedRow(); row >= 0)
        listBox.scrollToEnsureRowIsOnscreen (row);
}

void PresetBrowser::resized()
{
    const auto width = getWidth();
    const auto height = getHeight();

    // The button row: six equal slots across the whole width, so that every category stays
    // on screen; narrow slots keep less space between their buttons. Above the design height
    // of 300 the row grows with the window; below it keeps its design height.
    const auto scale = juce::jmax (1.0f, (float) height / 300.0f);
    const auto scaled = [scale] (int pixels) { return juce::roundToInt ((float) pixels * scale); };
    const auto topHeight = juce::jmin (height, scaled (58));
    const auto rowWidth = juce::jmax (width - 12, 0);
    const auto numButtons = juce::jmax (categoryButtons.size(), 1);
    const auto buttonHeight = juce::jmax (topHeight - scaled (20), 0);

    for (int i = 0; i < categoryButtons.size(); ++i)
    {
        const auto left = 6 + rowWidth * i / numButtons;
        const auto right = 6 + rowWidth * (i + 1) / numButtons;
        const auto padding = right - left >= 36 ? 3 : 1;
        categoryButtons[i]->setBounds (left + padding, scaled (10), juce::jmax (right - left - 2 * padding, 0), buttonHeight);
    }

    // Rows and their text grow with the window, 24 pixels at the design height of 300.
    listBox.setRowHeight (juce::jmax (1, juce::roundToInt ((float) height * 0.08f)));

    const auto gap = juce::jmin (height - topHeight, scaled (12));
    listBox.setBounds (10, topHeight + gap + scaled (4), juce::jmax (width - 20, 0),
                       juce::jmax (height - topHeight - gap - scaled (8), 0));
}

bool PresetBrowser::keyPressed (const juce::KeyPress& key)
{
    const auto mods = key.getModifiers();

    if (mods.isShiftDown() || mods.isCtrlDown() || mods.isAltDown() || mods.isCommandDown())
        return false;

    const auto selected = listBox.getSelectedRow();
    const auto numRows = getNumRows();

    if (key.isKeyCode (juce::KeyPress::returnKey) || key.isKeyCode (juce::KeyPress::spaceKey))
    {
        if (selected >= 0)
            choosePresetInRow (selected);

        return true;
    }

    if (key.isKeyCode (juce::KeyPress::upKey) || key.isKeyCode (juce::KeyPress::downKey))
    {
        step (key.isKeyCode (juce::KeyPress::downKey));
        return true;
    }

    return false;
}

int PresetBrowser::getNumRows()
{
    return rowPresetIndices.size();
}

void PresetBrowser::paintListBoxItem (int rowNumber, juce::Graphics& g, int width, int height, bool rowIsSelected)
{
    if (! juce::isPositiveAndBelow (rowNumber, rowPresetIndices.size()))
        return;

    const auto& theme = palette (dark);
    const auto presetIndex = rowPresetIndices[rowNumber];
    const juce::Rectangle<float> plate (2.0f, 2.0f, (float) juce::jmax (width - 4, 0), (float) juce::jmax (height - 4, 0));

    g.setColour (theme.rowPlate);
    g.fillRoundedRectangle (plate, 3.0f);

    if (rowIsSelected || presetIndex == audioProcessor.getCurrentProgram())
    {
        g.setColour (theme.rowHighlight);
        g.fillRoundedRectangle (plate, 4.0f);
        g.setColour (theme.rowHighlightOutline);
        g.drawRoundedRectangle (plate, 4.0f, 1.0f);
    }

    g.setColour (rowIsSelected ? theme.accent : theme.rowText);
    g.setFont (makeFont ((float) height * 11.0f / 24.0f, rowIsSelected));
    g.drawFittedText (getFactoryPresets()[(size_t) presetIndex].name, 8, 0, width - 14, height,
                      juce::Justification::centredLeft, 1);
}

void PresetBrowser::listBoxItemClicked (int row, const juce::MouseEvent&)
{
    choosePresetInRow (row);
}

void PresetBrowser::returnKeyPressed (int lastRowSelected)
{
    choosePresetInRow (lastRowSelected);
}

void PresetBrowser::selectedRowsChanged (int lastRowSelected)
{
    if (! suppressSelectionCallback)
        choosePresetInRow (lastRowSelected);
}

void PresetBrowser::buttonClicked (juce::Button* button)
{
    // Only filters the list: the playing preset stays until a row is chosen.
    currentCategory = button->getButtonText();
    refresh();
}

void PresetBrowser::choosePresetInRow (int row)
{
    if (juce::isPositiveAndBelow (row, rowPresetIndices.size()))
    {
        const auto index = rowPresetIndices[row];
        audioProcessor.history.record ("Load preset", [this, index] { audioProcessor.chooseFactoryPreset (index); });
        refresh();
    }
}

bool PresetBrowser::keyPressed (const juce::KeyPress& key, juce::Component*)
{
    const auto isListKey = key.isKeyCode (juce::KeyPress::upKey) || key.isKeyCode (juce::KeyPress::downKey)
                        || key.isKeyCode (juce::KeyPress::returnKey) || key.isKeyCode (juce::KeyPress::spaceKey);
    return isListKey && keyPressed (key);
}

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

    if (const auto next = selected + (down ? 1 : -1); juce::isPositiveAndBelow (next, numRows))
    {
        selectAndShowRow (next);
        return;
    }

    // Past either end, the neighbouring category's first or last preset, in the buttons'
    // order, so that a walk either way reaches every preset and comes round again.
    const auto numCategories = categoryButtons.size();
    auto category = juce::jmax (0, categoryNames().indexOf (currentCategory));

    for (int tries = 0; tries < numCategories; ++tries)
    {
        category = (category + (down ? 1 : numCategories - 1)) % numCategories;
        currentCategory = categoryNames()[category];
        refresh();

        if (const auto rows = getNumRows(); rows > 0)
        {
            selectAndShowRow (down ? 0 : rows - 1);
            return;
        }
    }
}

const juce::StringArray& PresetBrowser::categoryNames()
{
    // Left to right as a player thinks of them, not in bank order.
    static const juce::StringArray names { "Bass", "Stab", "Lead", "Pad", "Bell", "FX" };
    return names;
}

void PresetBrowser::selectAndShowRow (int row)
{
    listBox.selectRow (row);
    listBox.scrollToEnsureRowIsOnscreen (row);
}
} // namespace nightmoor::ui

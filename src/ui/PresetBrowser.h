#pragma once

#include "presets/UserPresets.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

class NightmoorSwayAudioProcessor;

namespace nightmoor::ui
{
// The presets by category: six factory category buttons, a name filter and a User button over
// a list of the shown category's presets. The current preset is highlighted; choosing a row
// (mouse, Return, Space, arrows) loads its preset. Typing in the filter lists the factory and
// user presets whose names hold the text, across categories; Escape clears it.
class PresetBrowser : public juce::Component,
                      public juce::ListBoxModel,
                      public juce::Button::Listener,
                      private juce::KeyListener
{
public:
    explicit PresetBrowser (NightmoorSwayAudioProcessor&);
    ~PresetBrowser() override;

    // Rebuilds the rows of the shown category or filter, selects the current preset's row if
    // it is one of them, and turns on the button of the shown category only.
    void refresh();

    // Shows the current preset's category (User for a user preset), then refreshes and
    // scrolls its row into view. While the filter holds text, the filtered list stays.
    void syncToCurrentPreset();

    // The current preset as the last refresh found it: the browser shows it.
    int getShownProgram() const noexcept { return shownProgram; }

    // Bank index shown in each factory row, in bank order; the user rows follow them.
    const juce::Array<int>& getRowPresetIndices() const noexcept { return rowPresetIndices; }
    const std::vector<UserPreset>& getRowUserPresets() const noexcept { return rowUserPresets; }

    void setDark (bool isDark);

    void resized() override;
    bool keyPressed (const juce::KeyPress&) override;

    int getNumRows() override;
    void paintListBoxItem (int rowNumber, juce::Graphics&, int width, int height, bool rowIsSelected) override;
    void listBoxItemClicked (int row, const juce::MouseEvent&) override;
    void returnKeyPressed (int lastRowSelected) override;
    void selectedRowsChanged (int lastRowSelected) override;

    void buttonClicked (juce::Button*) override;

    // Where the user's presets are kept, asked at every refresh; unset, there are none.
    std::function<juce::File()> userPresetFolder;

    // What choosing a user preset's row does (loads it), and a right-click on it (its menu,
    // over the row's component).
    std::function<void (const UserPreset&)> onLoadUserPreset;
    std::function<void (const UserPreset&, juce::Component& row)> onUserPresetMenu;

    static constexpr const char* userCategory = "User";

private:
    NightmoorSwayAudioProcessor& audioProcessor;

public:
    // Texts "Bass", "Stab", "Lead", "Pad", "Bell", "FX"; the editor repaints them on a theme change.
    juce::OwnedArray<juce::Component> categoryButtons;
    juce::TextButton userButton { userCategory };
    juce::TextEditor searchField;
    juce::ListBox listBox { "Presets", this };
    // The category shown; empty shows the whole bank.
    juce::String currentCategory { "Bass" };

private:
    juce::Array<int> rowPresetIndices;
    std::vector<UserPreset> rowUserPresets;
    int shownProgram = -1;
    // Set while refresh moves the selection, so that moving it does not load a preset again.
    bool suppressSelectionCallback = false;

public:
    bool dark = true;

private:
    void choosePresetInRow (int row);
    // One row down or up, past the list's end into the neighbouring category (round the
    // filtered list while the filter holds text).
    void step (bool down);
    void selectAndShowRow (int row);
    int currentRow() const;
    bool isFiltering() const;
    std::vector<UserPreset> userPresets() const;
    static const juce::StringArray& categoryNames();

    // Listens to the list box, whose own arrow keys would stop at its first and last rows,
    // and to the filter, whose arrows and Return move in the list.
    bool keyPressed (const juce::KeyPress&, juce::Component*) override;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetBrowser)
};
} // namespace nightmoor::ui

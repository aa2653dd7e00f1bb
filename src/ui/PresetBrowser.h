#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class NightmoorSwayAudioProcessor;

namespace nightmoor::ui
{
// The factory bank by category: six filter buttons over a list of the shown category's
// presets. The current preset is highlighted; choosing a row (mouse, Return, Space, arrows)
// loads its preset through the processor.
class PresetBrowser : public juce::Component,
                      public juce::ListBoxModel,
                      public juce::Button::Listener,
                      private juce::KeyListener
{
public:
    explicit PresetBrowser (NightmoorSwayAudioProcessor&);
    ~PresetBrowser() override;

    // Rebuilds the rows of the shown category, selects the current preset's row if it is one
    // of them, and turns on the button of the shown category only.
    void refresh();

    // Shows the current preset's category, then refreshes and scrolls its row into view.
    void syncToCurrentPreset();

    // The current preset as the last refresh found it: the browser shows it.
    int getShownProgram() const noexcept { return shownProgram; }

    // Bank index shown in each row, in bank order.
    const juce::Array<int>& getRowPresetIndices() const noexcept { return rowPresetIndices; }

    void resized() override;
    bool keyPressed (const juce::KeyPress&) override;

    int getNumRows() override;
    void paintListBoxItem (int rowNumber, juce::Graphics&, int width, int height, bool rowIsSelected) override;
    void listBoxItemClicked (int row, const juce::MouseEvent&) override;
    void returnKeyPressed (int lastRowSelected) override;
    void selectedRowsChanged (int lastRowSelected) override;

    void buttonClicked (juce::Button*) override;

private:
    NightmoorSwayAudioProcessor& audioProcessor;

public:
    // Texts "Bass", "Stab", "Lead", "Pad", "Bell", "FX"; the editor repaints them on a theme change.
    juce::OwnedArray<juce::Component> categoryButtons;
    juce::ListBox listBox { "Factory Presets", this };
    // The category shown; empty shows the whole bank.
    juce::String currentCategory { "Bass" };

private:
    juce::Array<int> rowPresetIndices;
    int shownProgram = -1;
    // Set while refresh moves the selection, so that moving it does not load a preset again.
    bool suppressSelectionCallback = false;

public:
    bool dark = true;

private:
    void choosePresetInRow (int row);
    // One row down or up, past the list's end into the neighbouring category.
    void step (bool down);
    static const juce::StringArray& categoryNames();
    void selectAndShowRow (int row);

    // Listens to the list box, whose own arrow keys would stop at its first and last rows.
    bool keyPressed (const juce::KeyPress&, juce::Component*) override;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetBrowser)
};
} // namespace nightmoor::ui

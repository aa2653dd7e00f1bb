// ui-snapshots <output folder> [--scale <factor>]
//
// Writes knobs-<theme>.png, buttons-<theme>.png, meters-<theme>.png and browser-<theme>.png
// for the dark and the light theme, and browser-<theme>-<size>.png: the preset browser in use
// at 75, 100 and 150 %. Each picture shows the controls at their window sizes,
// several values and states side by side, over the theme's window and panel colours.
//
// Also paints the whole editor in both themes at the four window sizes (editor-<theme>-<size>.png)
// and measures the contrast of every text in it against what is behind it, as WCAG defines
// it: it prints each text's ratio and the lowest, and fails when one is below 4.5 : 1.

#include "presets/FactoryPresets.h"
#include "presets/UserPresets.h"
#include "processor/Parameters.h"
#include "processor/PluginProcessor.h"
#include "ui/Fonts.h"
#include "ui/NightmoorLookAndFeel.h"
#include "ui/OutputMeter.h"
#include "ui/Palette.h"
#include "ui/PluginEditor.h"
#include "ui/PresetBrowser.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <cmath>
#include <iostream>
#include <map>
#include <memory>
#include <vector>

namespace
{
using nightmoor::ui::palette;

constexpr float pi = juce::MathConstants<float>::pi;

// A sheet of controls: the theme's window colour, captioned panels, and the controls as
// children so that they draw with the sheet's look-and-feel.
class Sheet : public juce::Component
{
public:
    // Sets the theme on the look-and-feel before installing it, so the sheet and every control
    // added later draw in that theme from their first paint.
    Sheet (bool isDark, int width, int height)
        : dark (isDark)
    {
        lookAndFeel.setDark (dark);
        setLookAndFeel (&lookAndFeel);
        setSize (width, height);
    }

    // Takes the children off and drops the look-and-feel reference before the members go; because
    // lookAndFeel is declared before owned, it is destroyed after the controls that used it.
    ~Sheet() override
    {
        removeAllChildren();
        setLookAndFeel (nullptr);
    }

    // Takes ownership of the control, places and shows it, and returns a reference so the caller
    // can go on configuring it, as the STATES buttons do with setState. A caption gets a 14 px
    // strip 2 px below the control, widened 14 px on each side: bounds {30, 44, 58, 58} give {16,
    // 104, 86, 14}.
    template <typename ComponentType>
    ComponentType& add (std::unique_ptr<ComponentType> component, juce::Rectangle<int> bounds,
                        const juce::String& caption = {})
    {
        component->setBounds (bounds);
        addAndMakeVisible (*component);
        // The reference is taken before the move, which leaves component null.
        auto& added = *component;
        owned.push_back (std::move (component));

        if (caption.isNotEmpty())
            captions.push_back ({ caption, bounds.withY (bounds.getBottom() + 2).withHeight (14).expanded (14, 0) });

        return added;
    }

    // A panel painted under controls, in the editor's panel colours.
    void addPanel (juce::Rectangle<int> area, const juce::String& title)
    {
        // Panels are only recorded here; paint draws them, and because a component paints itself
        // before its children, they end up beneath the controls.
        panels.push_back ({ title, area });
    }

    void paint (juce::Graphics& g) override
    {
        const auto& theme = palette (dark);
        g.fillAll (theme.windowBackground);

        // Each panel has three layers: the fill, an overlay inset by 1 px, and an outline inset by
        // half a pixel so its 1 px stroke falls on whole pixels. The title sits in the top 20 px,
        // inset by 10 px; an empty title, as on the browser sheet, draws nothing.
        for (const auto& [title, area] : panels)
        {
            const auto box = area.toFloat();
            g.setColour (theme.panelFill);
            g.fillRoundedRectangle (box, 6.0f);
            g.setColour (theme.panelOverlay);
            g.fillRoundedRectangle (box.reduced (1.0f), 5.0f);
            g.setColour (theme.panelOutline);
            g.drawRoundedRectangle (box.reduced (0.5f), 6.0f, 1.0f);

            g.setColour (theme.accent);
            g.setFont (nightmoor::ui::makeFont (10.5f, true));
            g.drawText (title, area.withHeight (20).reduced (10, 0), juce::Justification::centredLeft);
        }

        // Captions use 70 % of the primary text colour, so they read as secondary to the panel
        // titles.
        g.setColour (theme.primaryText.withAlpha (0.7f));
        g.setFont (nightmoor::ui::makeFont (9.5f, false));

        for (const auto& [text, area] : captions)
            g.drawText (text, area, juce::Justification::centred);
    }

    // Public so the fill functions can pass the theme on to meters and browsers, which take it as
    // a field.
    const bool dark;

private:
    struct Text
    {
        juce::String text;
        juce::Rectangle<int> area;
    };

    nightmoor::ui::NightmoorLookAndFeel lookAndFeel;
    std::vector<std::unique_ptr<juce::Component>> owned;
    // Panels and captions share one text-and-area record; for panels the area is the whole panel,
    // and for captions it is the strip computed in add.
    std::vector<Text> panels, captions;
};

// The rotary arc runs from 1.18π to 2.82π, a sweep of 1.64π (about 295°) with the gap at the
// bottom. The value is set without notification because nothing listens.
std::unique_ptr<juce::Slider> makeKnob (double minimum, double maximum, double value)
{
    auto knob = std::make_unique<juce::Slider> (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox);
    knob->setRange (minimum, maximum);
    knob->setRotaryParameters (1.18f * pi, 2.82f * pi, true);
    knob->setValue (value, juce::dontSendNotification);
    return knob;
}

// Clicking toggles the button, and the initial state is set silently, so the picture shows exactly
// the state that was asked for.
std::unique_ptr<juce::TextButton> makeButton (const juce::String& text, bool toggled)
{
    auto button = std::make_unique<juce::TextButton> (text);
    button->setClickingTogglesState (true);
    button->setToggleState (toggled, juce::dontSendNotification);
    return button;
}

// The meter's levels and clip flags are written directly; no audio drives it, so each reading
// stays fixed for the picture.
std::unique_ptr<nightmoor::ui::OutputMeter> makeMeter (bool dark, float left, float right, bool leftClip, bool rightClip)
{
    auto meter = std::make_unique<nightmoor::ui::OutputMeter>();
    meter->dark = dark;
    meter->leftLevelDb = left;
    meter->rightLevelDb = right;
    meter->leftClip = leftClip;
    meter->rightClip = rightClip;
    return meter;
}

void fillKnobSheet (Sheet& sheet)
{
    sheet.addPanel ({ 12, 12, 560, 124 }, "MACROS");

    // Five knobs 99 px apart from x = 30 sit at 30, 129, 228, 327 and 426; the last ends at 484,
    // inside the 560 px panel.
    int x = 30;
    for (const auto percent : { 0.0, 25.0, 50.0, 75.0, 100.0 })
    {
        sheet.add (makeKnob (0.0, 100.0, percent), { x, 44, 58, 58 }, juce::String ((int) percent) + " %");
        x += 99;
    }

    sheet.addPanel ({ 584, 12, 110, 124 }, "VOLUME");
    sheet.add (makeKnob (-60.0, 6.0, -6.0), { 609, 43, 60, 60 }, "-6 dB");
}

void fillButtonSheet (Sheet& sheet)
{
    sheet.addPanel ({ 12, 12, 330, 70 }, "HEADER");
    sheet.add (makeButton ("<", false), { 28, 38, 24, 24 });
    sheet.add (makeButton (">", false), { 57, 38, 24, 24 });
    sheet.add (makeButton ("THEME", false), { 100, 38, 58, 24 });
    sheet.add (makeButton ("SYNC", false), { 164, 38, 54, 24 }, "off");
    sheet.add (makeButton ("SYNC", true), { 224, 38, 54, 24 }, "on");
    sheet.add (makeButton ("?", false), { 296, 38, 26, 24 });

    sheet.addPanel ({ 354, 12, 330, 70 }, "STATES");
    // The mouse state is set once the button is on the sheet: being shown resets it.
    sheet.add (makeButton ("BYPASS", false), { 368, 39, 64, 22 }, "hover").setState (juce::Button::buttonOver);
    sheet.add (makeButton ("BYPASS", false), { 446, 39, 64, 22 }, "pressed").setState (juce::Button::buttonDown);
    sheet.add (makeButton ("BYPASS", true), { 524, 39, 64, 22 }, "on, hover").setState (juce::Button::buttonOver);
    sheet.add (makeButton ("BYPASS", true), { 602, 39, 64, 22 }, "on, pressed").setState (juce::Button::buttonDown);

    sheet.addPanel ({ 12, 94, 330, 70 }, "CATEGORY");
    // Category buttons are 38 px apart from x = 21, with FX narrowed to 28 px. Lead is toggled on
    // to show the selected look beside the others.
    int x = 21;
    for (const auto* text : { "Bass", "Stab", "Lead", "Pad", "Bell", "FX" })
    {
        const auto width = juce::String (text) == "FX" ? 28 : 32;
        sheet.add (makeButton (text, juce::String (text) == "Lead"), { x, 118, width, 38 });
        x += 38;
    }

    sheet.addPanel ({ 354, 94, 330, 70 }, "COMBO BOX");
    // A one-item combo box, selected silently so its closed state shows a text.
    auto combo = std::make_unique<juce::ComboBox>();
    combo->addItem ("Midnight Growl Bass", 1);
    combo->setSelectedId (1, juce::dontSendNotification);
    sheet.add (std::move (combo), { 370, 122, 200, 28 });
}

void fillMeterSheet (Sheet& sheet)
{
    struct Reading
    {
        float left, right;
        bool leftClip, rightClip;
        const char* caption;
    };

    // Six meters 84 px apart from x = 30 end at 498, so the panel is 6 × 84 + 16 = 520 px wide (12
    // to 532), inside the 544 px sheet.
    const Reading readings[] = {
        { -90.0f, -90.0f, false, false, "silence" },
        { -30.0f, -34.0f, false, false, "-30 / -34" },
        { -6.0f, -5.9f, false, false, "-6 / -5.9" },
        { -1.0f, -3.0f, false, false, "-1 / -3" },
        { -40.0f, -12.0f, true, false, "L clipped" },
        { 0.0f, 2.0f, true, true, "both clip" },
    };

    sheet.addPanel ({ 12, 12, 6 * 84 + 16, 212 }, "OUTPUT");
    int x = 30;
    for (const auto& r : readings)
    {
        sheet.add (makeMeter (sheet.dark, r.left, r.right, r.leftClip, r.rightClip), { x, 40, 48, 158 }, r.caption);
        x += 84;
    }
}

void fillBrowserSheet (Sheet& sheet, NightmoorSwayAudioProcessor& processor)
{
    const auto& bank = nightmoor::getFactoryPresets();
    // Returns the bank index of the nth preset (counted from zero) in a category by counting nth
    // down on each match; when the category has fewer presets, it falls back to index 0.
    auto indexOf = [&bank] (const juce::String& category, int nth)
    {
        for (size_t i = 0; i < bank.size(); ++i)
            if (bank[i].category == category && nth-- == 0)
                return (int) i;
        return 0;
    };

    // The current preset is the third bass; the second browser shows another category.
    processor.chooseFactoryPreset (indexOf ("Bass", 2));

    // An empty title leaves the panel bare; the browser is inset by 4 px inside it.
    sheet.addPanel ({ 14, 14, 244, 308 }, {});
    auto& bass = sheet.add (std::make_unique<nightmoor::ui::PresetBrowser> (processor), { 18, 18, 236, 300 },
                            "current preset selected");
    bass.dark = sheet.dark;
    bass.syncToCurrentPreset();

    sheet.addPanel ({ 274, 14, 244, 308 }, {});
    auto& all = sheet.add (std::make_unique<nightmoor::ui::PresetBrowser> (processor), { 278, 18, 236, 300 },
                           "whole bank, scrolled");
    all.dark = sheet.dark;
    // Clearing the category makes the second browser list the whole bank, and refresh rebuilds its
    // rows for that.
    all.currentCategory = {};
    all.refresh();
}

// The image is the component's size times scale, rounded and cleared to transparent; the transform
// lets the component paint in its own unscaled coordinates.
juce::Image paint (juce::Component& component, float scale)
{
    juce::Image image (juce::Image::ARGB, juce::roundToInt ((float) component.getWidth() * scale),
                       juce::roundToInt ((float) component.getHeight() * scale), true);
    juce::Graphics g (image);
    g.addTransform (juce::AffineTransform::scale (scale));
    component.paintEntireComponent (g, false);
    return image;
}

bool writePng (const juce::Image& image, const juce::File& file)
{
    // Deleted first because a FileOutputStream on an existing file writes after its old contents.
    // Returns false when the file cannot be opened or the PNG cannot be written.
    file.deleteFile();
    juce::FileOutputStream out (file);
    juce::PNGImageFormat png;
    return out.openedOk() && png.writeImageToStream (image, out);
}

//==============================================================================
double relativeLuminance (juce::Colour colour)
{
    // sRGB channel linearisation as WCAG's relative luminance defines it: 0 maps to 0 and 255 to
    // 1. Alpha is not read.
    const auto linear = [] (juce::uint8 channel)
    {
        const auto c = channel / 255.0;
        return c <= 0.04045 ? c / 12.92 : std::pow ((c + 0.055) / 1.055, 2.4);
    };

    return 0.2126 * linear (colour.getRed()) + 0.7152 * linear (colour.getGreen()) + 0.0722 * linear (colour.getBlue());
}

double contrastRatio (juce::Colour a, juce::Colour b)
{
    const auto la = relativeLuminance (a), lb = relativeLuminance (b);
    // Ranges from 1 (equal luminance) to 21: white against black gives (1 + 0.05) / (0 + 0.05).
    return (juce::jmax (la, lb) + 0.05) / (juce::jmin (la, lb) + 0.05);
}

// The contrast of a text with what is behind it: the background is the commonest colour in the
// text's box, the text the pixel that stands out most from it (the middle of a stroke).
double textContrast (const juce::Image& image, juce::Rectangle<int> box)
{
    // Clipped to the image first, so a box outside it counts no pixels and scores 0.
    box = box.getIntersection (image.getBounds());
    std::map<juce::uint32, int> counts;

    for (int y = box.getY(); y < box.getBottom(); ++y)
        for (int x = box.getX(); x < box.getRight(); ++x)
            ++counts[image.getPixelAt (x, y).getARGB()];

    if (counts.empty())
        return 0.0;

    // On a tie, max_element keeps the first maximum, which is the lowest ARGB value in the map's
    // order.
    const auto background = juce::Colour (std::max_element (counts.begin(), counts.end(),
                                                            [] (auto& a, auto& b) { return a.second < b.second; })->first);
    // Starting at 1, the ratio of a colour with itself, a box of a single colour scores 1. Every
    // distinct colour, anti-aliased edges included, is compared, and the highest ratio wins.
    auto best = 1.0;

    for (const auto& entry : counts)
        best = juce::jmax (best, contrastRatio (juce::Colour (entry.first), background));

    return best;
}

struct TextBox
{
    juce::String what;
    juce::Rectangle<int> box;
};

// Every text in the editor: the artwork's captions (design units), the names the editor
// draws, and the texts of its buttons, labels and rows where they are on screen.
std::vector<TextBox> textBoxes (NightmoorSwayAudioProcessorEditor& editor)
{
    // design maps a rectangle in design units to editor pixels through toPixels; inEditor maps an
    // area of a child component into the editor's coordinates.
    std::vector<TextBox> boxes;
    const auto design = [&] (const juce::String& what, float x, float y, float w, float h)
    { boxes.push_back ({ what, editor.toPixels ({ x, y, w, h }) }); };
    const auto inEditor = [&] (const juce::String& what, juce::Component& component, juce::Rectangle<int> area)
    { boxes.push_back ({ what, editor.getLocalArea (&component, area) }); };

    design ("PRESET caption", 176, 32, 64, 12);
    design ("CATEGORY caption", 18, 85, 72, 11);
    design ("PRESETS caption", 18, 406, 64, 11);
    design ("OUTPUT caption", 922, 95, 70, 11);
    design ("VOLUME caption", 1009, 322, 12, 72);

    const char* subtitles[] = { "RHYTHM & MOVEMENT", "HORROR & TENSION", "CHORUS & SHINE",
                                "ATTACK & IMPACT", "REVERB & DELAY", "TAPE & VINYL" };

    for (size_t i = 0; i < editor.macros.size(); ++i)
    {
        // Each subtitle is centred on its macro column, 92 px wide around x = 329 + 99i: the first
        // spans 283 to 375.
        design (subtitles[i], 329.0f + 99.0f * (float) i - 46.0f, 407, 92, 10);
        const auto knob = editor.macros[i].slider.getBounds();
        // The macro name is measured in the strip above the knob, half the knob's height and
        // ending 2 px above it: a knob 60 px tall at y = 100 gives y = 70, height 28.
        boxes.push_back ({ editor.macros[i].name, knob.withY (knob.getY() - knob.getHeight() / 2).withHeight (knob.getHeight() / 2 - 2) });
    }

    inEditor ("preset name", editor.presetNameLabel, editor.presetNameLabel.getLocalBounds());
    // The meter's L and R labels lie in its bottom 16 px, inset by 6 and 2 px.
    inEditor ("meter L and R", editor.outputMeter, editor.outputMeter.getLocalBounds().removeFromBottom (16).reduced (6, 2));

    std::vector<juce::TextButton*> buttons { &editor.prevButton, &editor.nextButton, &editor.themeButton, &editor.syncButton,
                                             &editor.helpButton, &editor.bypassButton };
    for (auto* component : editor.presetBrowser.categoryButtons)
        buttons.push_back (dynamic_cast<juce::TextButton*> (component));

    buttons.push_back (&editor.presetBrowser.userButton);
    auto& field = editor.presetBrowser.searchField;
    inEditor ("filter field", field, field.getLocalBounds().reduced (3));

    // Button boxes are inset by 2 px so the button's outline does not count as text; a toggled
    // button is marked "(on)" in the report.
    for (auto* button : buttons)
        inEditor (button->getButtonText() + (button->getToggleState() ? " (on)" : ""), *button,
                  button->getLocalBounds().reduced (2));

    auto& list = editor.presetBrowser.listBox;
    // getRowPosition with true gives each row's area relative to the list component, which
    // inEditor then maps into the editor.
    for (int row = 0; row < editor.presetBrowser.getNumRows(); ++row)
        inEditor ("row " + juce::String (row) + (list.isRowSelected (row) ? " (selected)" : ""), list,
                  list.getRowPosition (row, true).reduced (3));

    return boxes;
}

// Paints the editor in both themes at the four sizes, with SYNC on, and measures its texts.
// Returns the lowest ratio.
double checkEditorContrast (NightmoorSwayAudioProcessor& processor, const juce::File& folder)
{
    // Starts above the largest possible ratio (21), so any measured box lowers it; with no boxes,
    // 100 comes back.
    auto lowest = 100.0;
    processor.chooseFactoryPreset (0);
    // The preset and SYNC are set once, before any editor is built, so all eight pictures show the
    // same state.
    nightmoor::setParameterPlainValue (processor.apvts, nightmoor::ParamID::tempoSync, 1.0f);

    for (const auto dark : { true, false })
    {
        nightmoor::setParameterPlainValue (processor.apvts, nightmoor::ParamID::theme, dark ? 0.0f : 1.0f);

        for (const auto size : NightmoorSwayAudioProcessorEditor::uiSizeSteps)
        {
            nightmoor::setParameterPlainValue (processor.apvts, nightmoor::ParamID::uiSize, (float) size);
            // A fresh editor for each theme and size, so it is built with the theme and size just
            // set; it is painted at scale 1 because the size is already in its pixels.
            NightmoorSwayAudioProcessorEditor editor (processor);
            const auto image = paint (editor, 1.0f);
            const auto name = juce::String ("editor-") + (dark ? "dark-" : "light-") + juce::String (size);
            writePng (image, folder.getChildFile (name + ".png"));

            for (const auto& [what, box] : textBoxes (editor))
            {
                const auto ratio = textContrast (image, box);
                // Every box is printed with its ratio, marked LOW below 4.5; only the lowest
                // decides the exit code.
                std::cout << name << "  " << what << "  " << juce::String (ratio, 2) << (ratio < 4.5 ? "  LOW" : "") << "\n";
                lowest = juce::jmin (lowest, ratio);
            }
        }
    }

    std::cout << "lowest text contrast: " << juce::String (lowest, 2) << " : 1\n";
    return lowest;
}
// The browser as a player uses it, in both themes at 75, 100 and 150 %: the User category
// with a user preset playing, and beside it the list filtered by "night". Each picture is the
// window's left part, where the name line shows the user preset too.
bool writeBrowserPictures (NightmoorSwayAudioProcessor& processor, const juce::File& folder)
{
    // The user presets live in a temporary file, which is removed when this function returns.
    const juce::TemporaryFile presets;
    const nightmoor::UserPresetStore store (presets.getFile());
    // All three user presets are captures of preset 20 under different names.
    processor.chooseFactoryPreset (20);

    for (const auto* name : { "Alley Lead Soft", "Haunted Walk", "Night Shift Bass" })
        store.save (processor.captureUserPreset (name));

    auto ok = true;

    for (const auto dark : { true, false })
    {
        nightmoor::setParameterPlainValue (processor.apvts, nightmoor::ParamID::theme, dark ? 0.0f : 1.0f);

        for (const auto size : { 75, 100, 150 })
        {
            nightmoor::setParameterPlainValue (processor.apvts, nightmoor::ParamID::uiSize, (float) size);
            NightmoorSwayAudioProcessorEditor editor (processor);
            editor.externalActions.userPresetFolder = presets.getFile();
            // Each editor loads the second preset in the store's list, so every picture starts
            // from the same user preset. The timer callback is called directly rather than waiting
            // for a tick.
            processor.loadUserPreset (store.list().presets[1]);
            editor.timerCallback();
            editor.presetBrowser.syncToCurrentPreset();

            // The clipped area is 470 × 421 design units converted to pixels at the current size,
            // so each picture covers the same part of the window at every size.
            const auto area = editor.toPixels ({ 0, 0, 470, 421 });
            const auto userList = paint (editor, 1.0f).getClippedImage (area);
            editor.presetBrowser.searchField.setText ("night");
            editor.presetBrowser.refresh(); // the field tells of its change asynchronously
            const auto filtered = paint (editor, 1.0f).getClippedImage (area);

            // Both views go side by side with an 8 px transparent gap.
            juce::Image both (juce::Image::ARGB, area.getWidth() * 2 + 8, area.getHeight(), true);
            juce::Graphics g (both);
            g.drawImageAt (userList, 0, 0);
            g.drawImageAt (filtered, area.getWidth() + 8, 0);

            const auto file = folder.getChildFile (juce::String ("browser-") + (dark ? "dark-" : "light-") + juce::String (size) + ".png");
            const auto written = writePng (both, file);
            std::cout << (written ? "wrote " : "FAILED ") << file.getFullPathName() << "\n";
            ok = ok && written;
        }
    }

    // Leaves the processor on the first factory preset.
    processor.chooseFactoryPreset (0);
    return ok;
}
} // namespace

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juceInit;

    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add (argv[i]);

    auto scale = 1.0f;
    // --scale and its value are removed from the arguments, so what remains must be exactly the
    // folder. The factor is limited to 0.25–8, and a value that is not a number reads as 0 and
    // becomes 0.25.
    if (const auto at = args.indexOf ("--scale"); at >= 0 && at + 1 < args.size())
    {
        scale = juce::jlimit (0.25f, 8.0f, args[at + 1].getFloatValue());
        args.removeRange (at, 2);
    }

    if (args.size() != 1)
    {
        std::cerr << "usage: ui-snapshots <output folder> [--scale <factor>]\n";
        return 2;
    }

    const auto folder = juce::File::getCurrentWorkingDirectory().getChildFile (args[0]);
    // Fails only when the folder cannot be made; a folder that already exists is used as it is.
    if (! folder.createDirectory())
    {
        std::cerr << "cannot create " << folder.getFullPathName() << "\n";
        return 1;
    }

    // One processor serves every sheet and picture; the browser sheet changes its preset, which is
    // why the two later steps set the preset they need themselves.
    NightmoorSwayAudioProcessor processor;
    auto ok = true;

    for (const auto dark : { true, false })
    {
        const juce::String theme = dark ? "dark" : "light";
        // Writes the sheet with the theme in its name, and a failed write clears ok without
        // stopping the run.
        const auto save = [&] (Sheet& sheet, const juce::String& name)
        {
            const auto file = folder.getChildFile (name + "-" + theme + ".png");
            const auto written = writePng (paint (sheet, scale), file);
            std::cout << (written ? "wrote " : "FAILED ") << file.getFullPathName() << "\n";
            ok = ok && written;
        };

        Sheet knobs (dark, 706, 152);
        fillKnobSheet (knobs);
        save (knobs, "knobs");

        Sheet buttons (dark, 696, 176);
        fillButtonSheet (buttons);
        save (buttons, "buttons");

        Sheet meters (dark, 544, 236);
        fillMeterSheet (meters);
        save (meters, "meters");

        Sheet browsers (dark, 532, 342);
        fillBrowserSheet (browsers, processor);
        save (browsers, "browser");
    }

    // The call comes before && ok, so the browser pictures are written even after an earlier
    // failure.
    ok = writeBrowserPictures (processor, folder) && ok;
    // The contrast check always runs; the lowest ratio must be at least 4.5 : 1 for a zero exit.
    const auto contrastOk = checkEditorContrast (processor, folder) >= 4.5;
    return ok && contrastOk ? 0 : 1;
}

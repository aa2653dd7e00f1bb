/*
 * The plug-in's editor window. It lays out the controls on a 1024 by 421 design grid scaled to the
 * window, paints the artwork and plates under them, and ties knobs and buttons to the processor's
 * parameters through attachments. A 33 ms timer polls the processor for window size, theme,
 * preset, MIDI learn, meter and playing status, and it keeps the keyboard focus inside the window.
 * Keys from the editor, its listened children and the host's frame all reach
 * handleKeyboardShortcut. Menus and dialogs are asynchronous, and each result checks a SafePointer
 * before touching the editor.
 */
#include "ui/PluginEditor.h"
#include "ui/WindowOnScreen.h"

#include "BinaryData.h"
#include "presets/FactoryPresets.h"
#include "presets/UserPresets.h"
#include "processor/Parameters.h"
#include "ui/Fonts.h"
#include "ui/MacroInfo.h"
#include "ui/Palette.h"

#include <cmath>

using Editor = NightmoorSwayAudioProcessorEditor;
using nightmoor::ui::macroInfo;

namespace
{
// Every position in resized() and paint() is given in this grid; toPixels scales it to the
// window's actual size.
constexpr float designWidth = 1024.0f;
constexpr float designHeight = 421.0f;

// Rotary travel of every knob, clockwise from twelve o'clock: from about seven to about five.
constexpr float rotaryStart = juce::MathConstants<float>::pi * 1.18f;
// The travel spans 1.64 π, and its midpoint, 2 π, is straight up.
constexpr float rotaryEnd = juce::MathConstants<float>::pi * 2.82f;

void makeRotaryKnob (juce::Slider& slider)
{
    // Either a vertical or a horizontal drag turns the knob. There is no text box: the value shows
    // in the popup bubble that the constructor enables.
    slider.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    slider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    // Passing true stops a drag at either end instead of letting it wrap round.
    slider.setRotaryParameters (rotaryStart, rotaryEnd, true);
}

juce::Image loadImage (const char* data, int size)
{
    // ImageCache returns an invalid image when the data cannot be decoded; paint() checks isValid
    // before drawing.
    return juce::ImageCache::getFromMemory (data, size);
}

// A rounded plate in three layers: body, a faint inner fill one pixel in, and a hairline outline.
void drawPlate (juce::Graphics& g, juce::Rectangle<float> bounds, float cornerSize,
                juce::Colour fill, juce::Colour overlay, juce::Colour outline)
{
    const auto x = bounds.getX();
    const auto y = bounds.getY();
    const auto w = bounds.getWidth();
    const auto h = bounds.getHeight();

    g.setColour (fill);
    g.fillRoundedRectangle (bounds, cornerSize);

    g.setColour (overlay);
    g.fillRoundedRectangle ({ x + 1.0f, y + 1.0f, juce::jmax (w - 2.0f, 0.0f), juce::jmax (h - 2.0f, 0.0f) },
                            juce::jmax (cornerSize - 1.0f, 1.0f));

    g.setColour (outline);
    g.drawRoundedRectangle ({ x + 0.5f, y + 0.5f, juce::jmax (w - 1.0f, 0.0f), juce::jmax (h - 1.0f, 0.0f) },
                            cornerSize, 1.0f);
}

// "120" or "92.5".
juce::String tempoText (double bpm)
{
    // Whole numbers print with no decimals; any other value keeps one decimal, so 92.46 shows as
    // 92.5.
    return bpm == std::round (bpm) ? juce::String (juce::roundToInt (bpm)) : juce::String (bpm, 1);
}
} // namespace

juce::String Editor::TooltipWindow::getTipFor (juce::Component& component)
{
    // A component's tip is withheld unless the mouse pointer is over that component at this
    // moment.
    if (! component.getScreenBounds().contains (juce::Desktop::getMousePosition()))
        return {};

    return juce::TooltipWindow::getTipFor (component);
}

//==============================================================================
Editor::NightmoorSwayAudioProcessorEditor (NightmoorSwayAudioProcessor& owner)
    : juce::AudioProcessorEditor (&owner),
      audioProcessor (owner),
      presetBrowser (owner),
      backgroundDark (loadImage (BinaryData::nightmoor_sway_dark_full_png, BinaryData::nightmoor_sway_dark_full_pngSize)),
      backgroundLight (loadImage (BinaryData::nightmoor_sway_light_full_png, BinaryData::nightmoor_sway_light_full_pngSize)),
      makerLogoDark (loadImage (BinaryData::kovrin_logo_dark_png, BinaryData::kovrin_logo_dark_pngSize)),
      makerLogoLight (loadImage (BinaryData::kovrin_logo_light_png, BinaryData::kovrin_logo_light_pngSize)),
      computerKeyboard ([&owner] (const juce::MidiMessage& message) { owner.liveInput.push (message); })
{
    using namespace nightmoor;

    // Before the first size is set: resized() gives the name its size for the window's size,
    // and setting the size again to the same does not call it again.
    styleLabel (presetNameLabel, true);
    presetNameLabel.setJustificationType (juce::Justification::centred);

    setResizable (true, true);
    // The fixed ratio keeps the design grid undistorted. The limits are 75 % and 150 % of the
    // design size, rounded down: 768 by 315 and 1536 by 631.
    getConstrainer()->setFixedAspectRatio (static_cast<double> (designWidth / designHeight));
    setResizeLimits (768, 315, 1536, 631);

    // Children without a look-and-feel of their own draw through this one; the destructor clears
    // it again.
    setLookAndFeel (&lookAndFeel);
    setWantsKeyboardFocus (true);

    for (auto* child : std::initializer_list<juce::Component*> { &presetBrowser, &outputMeter, &volumeSlider, &presetNameLabel,
                                                                 &prevButton, &nextButton, &themeButton, &syncButton,
                                                                 &bypassButton, &helpButton, &gearButton })
        addAndMakeVisible (child);

    // The notice is added hidden; its own update(), called each tick, decides when it shows.
    addChildComponent (audioOutputNotice);
    addAndMakeVisible (playingStatus);

    for (size_t i = 0; i < macros.size(); ++i)
    {
        // macroInfo is in knob order, so index i here is also the knob index used by knobs(),
        // knobAt and MIDI learn.
        configureMacro (macros[i], macroInfo[i].paramId, macroInfo[i].name);
        macros[i].slider.setDescription (macroInfo[i].description);
        // knobTips keeps the plain tooltip; updateMidiLearnDisplay builds the shown tooltip from
        // it plus any learnt controller.
        knobTips[i] = juce::String (macroInfo[i].name) + ": " + macroInfo[i].description;
    }

    makeRotaryKnob (volumeSlider);
    sliderAttachments.push_back (std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (
        audioProcessor.apvts, ParamID::outputGain, volumeSlider));
    // After the attachment, which would otherwise return to the parameter's default.
    volumeSlider.setDoubleClickReturnValue (true, 0.0);
    volumeSlider.setTitle ("Volume");
    volumeSlider.popupPlacement = juce::BubbleComponent::above; // the BYPASS button sits under it
    volumeSlider.setDescription ("Master volume");
    // knobTips holds the volume knob's tip under MidiLearn::volumeKnob.
    knobTips[MidiLearn::volumeKnob] = "VOLUME: master volume";

    // The value in the parameter's own text ("64 %", "-7.2 dB") while a knob is dragged or hovered.
    for (int index = 0; index < MidiLearn::numKnobs; ++index)
    {
        auto* knob = knobs()[(size_t) index];
        // The bubble shows while the knob is dragged or hovered and goes 1500 ms after hovering
        // ends. Its parent is the editor, so the bubble is not clipped to the knob.
        knob->setPopupDisplayEnabled (true, true, this, 1500);
        // The index is captured by value, so each knob's menu and learn items act on that knob.
        knob->onMenuRequest = [this, index] { showKnobMenu (index); };

        // Each drag, wheel turn or double-click is one undo step.
        knob->onDragStart = [this] { audioProcessor.history.beginGesture(); };
        // The undo step takes the knob's title, for example "Move SWAY".
        knob->onDragEnd = [this, knob] { audioProcessor.history.endGesture ("Move " + knob->getTitle()); };
    }

    // With the editor listening on these children, a key pressed while one of them has the focus
    // still reaches the shortcuts. The destructor removes the listener from the same list.
    for (auto* component : keyListenedComponents())
        component->addKeyListener (this);

    // Clicks flip the state that the ButtonAttachment passes on to the parameter.
    syncButton.setClickingTogglesState (true);
    bypassButton.setClickingTogglesState (true);
    buttonAttachments.push_back (std::make_unique<juce::AudioProcessorValueTreeState::ButtonAttachment> (
        audioProcessor.apvts, ParamID::tempoSync, syncButton));
    buttonAttachments.push_back (std::make_unique<juce::AudioProcessorValueTreeState::ButtonAttachment> (
        audioProcessor.apvts, ParamID::bypass, bypassButton));

    // These lambdas read externalActions when they are called, so the folder may be set after
    // construction.
    presetBrowser.userPresetFolder = [this] { return externalActions.userPresetFolder; };
    presetBrowser.onLoadUserPreset = [this] (const nightmoor::UserPreset& preset) { loadUserPreset (preset); };
    presetBrowser.onUserPresetMenu = [this] (const nightmoor::UserPreset& preset, juce::Component& row) { showUserPresetMenu (preset, row); };

    prevButton.onClick = [this] { stepPreset (false); };
    nextButton.onClick = [this] { stepPreset (true); };
    themeButton.onClick = [this] { toggleTheme(); };
    helpButton.onClick = [this] { showHelpMenu(); };
    gearButton.onClick = [this] { showSettingsMenu(); };
    helpButton.setTooltip ("Manual, donate, about");
    // Keyboard messages, such as an octave or velocity change, show in the name line, and the
    // status row is refreshed with them.
    computerKeyboard.onStatus = [this] (const juce::String& text)
    {
        showStatus (text);
        updatePlayingStatus();
    };

    // A title and description pair that is applied to each button below for accessibility.
    struct Accessible
    {
        juce::Component& component;
        const char* title;
        const char* description;
    };

    for (const auto& item : { Accessible { prevButton, "Previous preset", "Load the previous factory preset" },
                              Accessible { nextButton, "Next preset", "Load the next factory preset" },
                              Accessible { themeButton, "Theme", "Switch between the dark and the light theme" },
                              Accessible { syncButton, "Tempo sync", "Lock the rhythm, wobble and delay to the host tempo" },
                              Accessible { bypassButton, "Bypass", "Silence the synth to compare with and without it" },
                              Accessible { helpButton, "Help", "Manual, donate, about" },
                              Accessible { gearButton, "Settings", "MIDI learn of the focused knob, undo, window size, user presets, phrase, computer keyboard, tempo (Shift+F10)" } })
    {
        item.component.setTitle (item.title);
        item.component.setDescription (item.description);
    }

    // lastUiSize records the size last applied, so the timer resizes the window only when the
    // parameter moves away from it.
    lastUiSize = getParameterPlainValue (audioProcessor.apvts, ParamID::uiSize);
    applyWindowSize (lastUiSize);

    // These four calls bring the children in line with the processor before the first paint; the
    // timer repeats them afterwards.
    updateTheme();
    updateValueLabels();
    updateMidiLearnDisplay();
    followCurrentPreset();

    // The keyboard focus and the first-launch prompts wait for the window to be on screen:
    // the timer sees to both.
    startTimer (33);
}

Editor::~NightmoorSwayAudioProcessorEditor()
{
    // The timer stops first, so no tick runs against members that are being torn down.
    stopTimer();
    // Notes held by the computer keyboard are released and the phrase is stopped, since nothing in
    // the closed window could stop them later.
    computerKeyboard.releaseAll();
    audioProcessor.liveInput.audition.setPlaying (false);

    // A learn nobody can see any more would take the next controller by surprise.
    audioProcessor.midiLearn.cancelLearning();

    // An open menu is drawn with this editor's look-and-feel, so it is closed before that goes
    // away.
    if (menuShowing)
        juce::PopupMenu::dismissAllActiveMenus();

    for (auto* component : keyListenedComponents())
        component->removeKeyListener (this);

    // The attachments are dropped while the controls they refer to still exist.
    sliderAttachments.clear();
    buttonAttachments.clear();
    // The look-and-feel is detached before the member it points to is destroyed.
    setLookAndFeel (nullptr);
}

// The macros in panel order, then volume: a position in this vector is the knob index used by MIDI
// learn, menus and tooltips. The vector is built fresh on each call.
std::vector<nightmoor::ui::Knob*> Editor::knobs()
{
    std::vector<nightmoor::ui::Knob*> all;

    for (auto& macro : macros)
        all.push_back (&macro.slider);

    all.push_back (&volumeSlider);
    return all;
}

const nightmoor::ui::Knob& Editor::knobAt (int knob) const
{
    // Any index that is not a macro's gives the volume knob.
    return juce::isPositiveAndBelow (knob, (int) macros.size()) ? macros[(size_t) knob].slider : volumeSlider;
}

int Editor::focusedKnob() const
{
    // Returns the first knob that holds the keyboard focus, or MidiLearn::none if no knob does.
    for (int knob = 0; knob < nightmoor::MidiLearn::numKnobs; ++knob)
        if (knobAt (knob).hasKeyboardFocus (false))
            return knob;

    return nightmoor::MidiLearn::none;
}

juce::String Editor::knobName (int knob) const
{
    // The same fallback as knobAt: any non-macro index is named VOLUME.
    return juce::isPositiveAndBelow (knob, (int) macros.size()) ? macros[(size_t) knob].name : juce::String ("VOLUME");
}

std::vector<juce::Component*> Editor::keyListenedComponents()
{
    // The editor itself comes first, then the knobs, the top-row buttons and the preset browser.
    std::vector<juce::Component*> components { this };

    for (auto& macro : macros)
        components.push_back (&macro.slider);

    for (auto* component : std::initializer_list<juce::Component*> { &volumeSlider, &prevButton, &nextButton, &themeButton,
                                                                     &syncButton, &bypassButton, &presetBrowser })
        components.push_back (component);

    return components;
}

void Editor::configureMacro (MacroControl& macro, const juce::String& paramId, const juce::String& name)
{
    // paramId and name are kept for the macro-name painting, the knob menus and askForKnobValue.
    macro.paramId = paramId;
    macro.name = name;

    auto& slider = macro.slider;
    makeRotaryKnob (slider);
    slider.setTitle (name);
    addAndMakeVisible (slider);

    sliderAttachments.push_back (std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (
        audioProcessor.apvts, paramId, slider));

    // The centre of every macro, not the parameter's default that the attachment sets.
    slider.setDoubleClickReturnValue (true, 50.0);
}

void Editor::styleLabel (juce::Label& label, bool titleStyle)
{
    // The label lets clicks through to whatever lies under it.
    label.setInterceptsMouseClicks (false, false);
    label.setJustificationType (juce::Justification::centredLeft);
    // The size is 11 pixels; resized() later rescales the preset name with the window.
    label.setFont (nightmoor::ui::makeFont (11.0f, titleStyle));
    label.setColour (juce::Label::backgroundColourId, juce::Colours::transparentBlack);
}

//==============================================================================
juce::Point<int> Editor::windowSizeFor (float uiSizePercent)
{
    // The percent becomes a scale clamped to 0.75 to 1.5. 100 gives 1024 by 421; 125 gives 1280 by
    // 526, rounded from 526.25.
    const auto scale = juce::jlimit (0.75, 1.5, uiSizePercent * 0.01);
    return { juce::roundToInt (designWidth * scale), juce::roundToInt (designHeight * scale) };
}

void Editor::applyWindowSize (float uiSizePercent)
{
    const auto size = windowSizeFor (uiSizePercent);
    // setSize calls resized() only when the size actually changes.
    setSize (size.x, size.y);
}

float Editor::windowScale() const
{
    // The scale comes from the width; the fixed aspect ratio keeps the height in step.
    return (float) getWidth() / designWidth;
}

juce::Rectangle<int> Editor::toPixels (juce::Rectangle<float> designBounds) const
{
    // sx is the width over 1024, the design width, and sy is the height over designHeight. x and
    // width scale by sx, y and height by sy. At 768 wide, design x 300 maps to 225.
    const auto sx = (float) getWidth() * 0.0009765625f;
    const auto sy = (float) getHeight() / designHeight;

    return { juce::roundToInt (designBounds.getX() * sx), juce::roundToInt (designBounds.getY() * sy),
             juce::roundToInt (designBounds.getWidth() * sx), juce::roundToInt (designBounds.getHeight() * sy) };
}

void Editor::resized()
{
    // Each control is placed in design units and converted through toPixels.
    const auto place = [this] (juce::Component& component, float x, float y, float w, float h)
    {
        component.setBounds (toPixels ({ x, y, w, h }));
    };

    // The browser reaches below the panel painted for it, which starts at design y 102.
    place (presetBrowser, 16, 94, 236, 300);
    place (presetNameLabel, 254, 26, 128, 22);
    place (prevButton, 394, 25, 24, 24);
    place (nextButton, 423, 25, 24, 24);
    place (themeButton, 832, 25, 58, 24);
    place (syncButton, 896, 25, 54, 24);
    place (helpButton, 956, 25, 26, 24);
    place (gearButton, 998, 27, 22, 22);
    place (audioOutputNotice, 496, 216, 190, 22);
    place (playingStatus, 284, 260, 614, 16);
    place (bypassButton, 936, 385, 64, 22);
    place (outputMeter, 934, 128, 48, 158);
    place (volumeSlider, 930, 321, 60, 60);

    // The knobs are 58 wide on a 99-unit pitch from 300, so the sixth spans 795 to 853.
    for (size_t i = 0; i < macros.size(); ++i)
        place (macros[i].slider, 300.0f + 99.0f * (float) i, 316, 58, 58);

    // The name font is rescaled at every layout: 11 pixels at 100 % and 16.5 at 150 %.
    presetNameLabel.setFont (nightmoor::ui::makeFont (11.0f * windowScale(), true));
}

void Editor::drawControlPanel (juce::Graphics& g, juce::Rectangle<float> designBounds, float cornerSize) const
{
    // lastThemeIndex 0 is the dark theme; any other value selects the light one.
    const auto& colours = nightmoor::ui::palette (lastThemeIndex == 0);
    drawPlate (g, toPixels (designBounds).toFloat(), cornerSize, colours.panelFill, colours.panelOverlay, colours.panelOutline);
}

void Editor::paint (juce::Graphics& g)
{
    // The theme parameter is read again before painting, so a change made between ticks is applied
    // before this frame is drawn.
    updateTheme();

    const auto dark = lastThemeIndex == 0;
    const auto& colours = nightmoor::ui::palette (dark);

    g.fillAll (colours.windowBackground);

    // The artwork is stretched to the whole window; an image that failed to load is skipped,
    // leaving the plain window colour.
    if (const auto& background = dark ? backgroundDark : backgroundLight; background.isValid())
        g.drawImageTransformed (background, juce::AffineTransform::scale ((float) getWidth() / (float) background.getWidth(),
                                                                          (float) getHeight() / (float) background.getHeight()));

    // The plate for the maker's logo, which sits in the top-left corner of the design grid.
    const auto plate = toPixels ({ 15, 18, 150, 64 }).toFloat();
    g.setColour (colours.logoPlate);
    g.fillRoundedRectangle (plate, 5.0f);

    // A light logo on the dark plate and a dark one on the light plate, never enlarged.
    if (const auto& logo = dark ? makerLogoLight : makerLogoDark; logo.isValid())
    {
        const auto area = plate.reduced (4.0f);
        // The scale fits the logo inside the plate less 4 pixels on each side and is capped at 1.
        // A 300 by 100 logo in a 142 by 56 area gives min (0.473, 0.56, 1) = 0.473.
        const auto scale = juce::jmin (area.getWidth() / (float) logo.getWidth(), area.getHeight() / (float) logo.getHeight(), 1.0f);
        const auto w = (float) logo.getWidth() * scale;
        const auto h = (float) logo.getHeight() * scale;
        // The scaled logo is centred in the area.
        g.drawImageTransformed (logo, juce::AffineTransform::scale (scale)
                                          .translated (area.getCentreX() - w * 0.5f, area.getCentreY() - h * 0.5f));
    }

    // The plates are painted over the artwork and under the child controls, which paint after
    // their parent.
    drawControlPanel (g, { 14, 102, 244, 300 }, 6.0f);
    drawControlPanel (g, { 247, 20, 210, 36 }, 5.0f);
    drawControlPanel (g, { 826, 20, 168, 36 }, 5.0f);
    drawControlPanel (g, { 918, 110, 78, 192 }, 6.0f);
    drawControlPanel (g, { 918, 306, 84, 104 }, 6.0f);

    // The band under the six macro knobs, with its own three colours.
    drawPlate (g, toPixels ({ 272, 254, 638, 148 }).toFloat(), 6.0f,
               colours.macroBand, colours.macroBandOverlay, colours.macroBandOutline);

    // The names grow and shrink with the window, as the artwork's names under them do.
    const auto scale = windowScale();
    // The accent is forced fully opaque for the names.
    g.setColour (colours.accent.withAlpha (1.0f));
    g.setFont (nightmoor::ui::makeFont (10.5f * scale, true));

    for (const auto& macro : macros)
    {
        const auto knob = macro.slider.getBounds();
        // Each name sits in a strip 18 scaled pixels high that ends 6 above the knob and is 18
        // wider on each side. A factor of 0.92 lets a long name squeeze a little.
        g.drawFittedText (macro.name, knob.getX() - juce::roundToInt (18 * scale), knob.getY() - juce::roundToInt (24 * scale),
                          knob.getWidth() + juce::roundToInt (36 * scale), juce::roundToInt (18 * scale),
                          juce::Justification::centred, 1, 0.92f);
    }
}

//==============================================================================
void Editor::updateTheme()
{
    // The theme parameter, rounded to an index: 0 is dark.
    const auto themeIndex = juce::roundToInt (nightmoor::getParameterPlainValue (audioProcessor.apvts, nightmoor::ParamID::theme));

    // The call costs little when nothing changed, since paint() and every tick both make it.
    if (themeIndex == lastThemeIndex)
        return;

    lastThemeIndex = themeIndex;
    const auto dark = themeIndex == 0;

    // Each child that keeps its own dark flag is told of the change; setDark also rewrites the
    // look-and-feel's colour ids.
    lookAndFeel.setDark (dark);
    presetBrowser.setDark (dark);
    outputMeter.dark = dark;
    gearButton.dark = dark;
    audioOutputNotice.dark = dark;
    playingStatus.dark = dark;

    // Children drawn through the look-and-feel have no flag of their own, so they are repainted to
    // pick up the new palette.
    for (auto* button : presetBrowser.categoryButtons)
        button->repaint();

    presetBrowser.userButton.repaint();

    presetBrowser.listBox.repaint();
    presetBrowser.repaint();
    outputMeter.repaint();

    // The name label's text colour is not among the ids that setDark sets, so it is set here.
    presetNameLabel.setColour (juce::Label::textColourId, nightmoor::ui::palette (dark).primaryText);

    // The knobs use dark for the rings they paint themselves.
    for (auto* knob : knobs())
    {
        knob->dark = dark;
        knob->repaint();
    }

    for (auto* component : std::initializer_list<juce::Component*> { &volumeSlider, &presetNameLabel, &prevButton, &nextButton,
                                                                     &themeButton, &syncButton, &bypassButton, &gearButton, &audioOutputNotice, &playingStatus })
        component->repaint();

    repaint();
}

void Editor::updateValueLabels()
{
    // statusUntil is a millisecond-counter time; while it lies ahead, the name line shows the
    // status instead of the preset name.
    if (juce::Time::getMillisecondCounter() < statusUntil)
    {
        presetNameLabel.setText (statusText, juce::dontSendNotification);
        return;
    }

    // The current preset's name, marked once the knobs have left what it stored.
    const auto& current = audioProcessor.currentPreset;
    // " *" is appended to the preset's name once it is edited.
    presetNameLabel.setText (current.name() + (current.isEdited() ? " *" : ""), juce::dontSendNotification);
}

void Editor::showStatus (const juce::String& text)
{
    statusText = text;
    // The status shows for 1.2 seconds; after that, the timer's call to updateValueLabels puts the
    // preset name back.
    statusUntil = juce::Time::getMillisecondCounter() + 1200;
    updateValueLabels();
}

void Editor::toggleTheme()
{
    // The flip runs inside history.record under the name "Change theme".
    audioProcessor.history.record ("Change theme", [this]
    {
        const auto current = juce::roundToInt (nightmoor::getParameterPlainValue (audioProcessor.apvts, nightmoor::ParamID::theme));
        // 0 becomes 1, and any other value becomes 0.
        nightmoor::setParameterPlainValue (audioProcessor.apvts, nightmoor::ParamID::theme, current == 0 ? 1.0f : 0.0f);
    });
    // The new theme applies at once instead of at the next tick.
    updateTheme();
}

void Editor::stepPreset (bool forward)
{
    audioProcessor.history.record ("Change preset", [this, forward]
    {
        if (forward)
            audioProcessor.loadNextFactoryPreset();
        else
            audioProcessor.loadPreviousFactoryPreset();
    });

    // The browser's selection and the name line follow the newly loaded preset.
    presetBrowser.syncToCurrentPreset();
    updateValueLabels();
}

void Editor::followCurrentPreset()
{
    const auto program = audioProcessor.getCurrentProgram();

    // Nothing is done when neither the program nor the state tree changed. ValueTree's == checks
    // whether both refer to the same underlying tree, so replacing the state counts as a change
    // while edits inside it do not.
    if (program == presetBrowser.getShownProgram() && audioProcessor.apvts.state == lastShownState)
        return;

    lastShownState = audioProcessor.apvts.state;
    presetBrowser.syncToCurrentPreset();
}

void Editor::settleKeyboardFocus()
{
    // The window system focuses the window a moment after it is shown, and the window may then
    // keep the keyboard focus for itself; a closed dialog may leave it nowhere. A request made
    // before is dropped and one made too early is undone. So whenever no control in the window
    // has the focus while this app is the active one, the editor takes it.
    if (menuShowing)
        return;

    // The component holding the focus anywhere in the app, or null.
    auto* focused = juce::Component::getCurrentlyFocusedComponent();
    auto* peer = getPeer();
    // The window counts as active when its peer has the focus or this process is in front, it is
    // showing, and no modal dialog blocks it.
    const auto windowIsActive = peer != nullptr && (peer->isFocused() || juce::Process::isForegroundProcess()) && isShowing()
                                && ! isCurrentlyBlockedByAnotherModalComponent();

    // A menu's window takes the focus, and the window system hands it back to the window in
    // its own time: for half a second after a menu, the control that had the focus before it
    // opened gets it back, unless the user has moved on to another.
    auto* control = focusBeforeMenu.getComponent();

    // The remembered control is dropped after the 500 ms set when the menu closes, when it is no
    // longer showing, or when some other control has taken the focus.
    if (control != nullptr && (juce::Time::getMillisecondCounter() > focusBackUntil || ! control->isShowing()
                               || (focused != nullptr && focused != this && focused != control)))
    {
        focusBeforeMenu = nullptr;
        control = nullptr;
    }

    // While the focus is nowhere or on the editor itself, the remembered control gets it back. The
    // return keeps the editor from grabbing it in the steps below, even when the window is not
    // active yet.
    if (control != nullptr && (focused == nullptr || focused == this))
    {
        if (windowIsActive)
            control->grabKeyboardFocus();

        return;
    }

    // Focus held outside the editor is left alone, unless the holder contains the editor, as the
    // host's frame does.
    if (focused != nullptr && ! focused->isParentOf (this))
        return;

    if (windowIsActive)
        grabKeyboardFocus();
}

void Editor::timerCallback()
{
    const auto uiSize = nightmoor::getParameterPlainValue (audioProcessor.apvts, nightmoor::ParamID::uiSize);

    // A move of more than half a percent counts as a change, so float noise does not resize the
    // window each tick. The check also picks up changes made by undo or the host.
    if (std::abs (uiSize - lastUiSize) > 0.5f)
    {
        lastUiSize = uiSize;
        applyWindowSize (uiSize);
    }

    // The user settings are applied on the first tick only.
    if (! userSettingsApplied)
        applyUserSettings();

    updateTheme();
    updateValueLabels();
    updateMidiLearnDisplay();
    followCurrentPreset();
    settleKeyboardFocus();
    updatePlayingStatus();
    audioOutputNotice.update();

    // First-launch prompts belong to a window the user is looking at, not to an editor that a
    // host has built but not yet shown.
    if (! firstLaunchPromptsChecked && nightmoor::ui::isReallyOnScreen (*this))
    {
        firstLaunchPromptsChecked = true;
        maybeShowFirstLaunchPrompts();
    }

    const auto& meter = audioProcessor.meter;
    // Each value is loaded atomically on its own, so the four values may come from different audio
    // blocks.
    outputMeter.leftLevelDb = meter.leftLevelDb.load (std::memory_order_acquire);
    outputMeter.rightLevelDb = meter.rightLevelDb.load (std::memory_order_acquire);
    outputMeter.leftClip = meter.leftClip.load (std::memory_order_acquire);
    outputMeter.rightClip = meter.rightClip.load (std::memory_order_acquire);
    // The meter is repainted on every tick, whether or not the levels moved.
    outputMeter.repaint();
}

//==============================================================================
bool Editor::keyPressed (const juce::KeyPress& key)
{
    // Keys pressed on the editor itself take the same path as those from its listened children.
    return handleKeyboardShortcut (key);
}

bool Editor::keyPressed (const juce::KeyPress& key, juce::Component*)
{
    return handleKeyboardShortcut (key);
}

bool Editor::keyStateChanged (bool)
{
    // The computer keyboard checks which keys are down. Returning false lets the change travel on
    // to other listeners.
    computerKeyboard.keyStateChanged();
    return false;
}

bool Editor::keyStateChanged (bool, juce::Component*)
{
    computerKeyboard.keyStateChanged();
    return false;
}

// Focus leaving the editor, or moving within it, releases the computer keyboard's notes unless the
// editor still holds the focus somewhere.
void Editor::focusLost (FocusChangeType) { releaseKeysUnlessFocused(); }
void Editor::focusOfChildComponentChanged (FocusChangeType) { releaseKeysUnlessFocused(); }
// Following the top-level component lets keys typed while the host's frame holds the focus still
// reach the shortcuts.
void Editor::parentHierarchyChanged() { frameFocus.follow (getTopLevelComponent()); }

Editor::FrameFocus::FrameFocus (Editor& owner) : editor (owner)
{
    // FrameFocus watches every focus change in the app for as long as it exists.
    juce::Desktop::getInstance().addFocusChangeListener (this);
}

Editor::FrameFocus::~FrameFocus()
{
    juce::Desktop::getInstance().removeFocusChangeListener (this);
    // Following nothing takes the key listener off the current frame.
    follow (nullptr);
}

void Editor::FrameFocus::follow (juce::Component* newFrame)
{
    // When the editor is its own top-level component, there is no separate frame to follow.
    if (newFrame == &editor)
        newFrame = nullptr;

    if (newFrame == frame.getComponent())
        return;

    // The key listener moves from the old frame to the new one, so only one frame is listened to
    // at a time.
    if (frame != nullptr)
        frame->removeKeyListener (this);

    frame = newFrame;

    if (frame != nullptr)
        frame->addKeyListener (this);
}

bool Editor::FrameFocus::keyPressed (const juce::KeyPress& key, juce::Component* origin)
{
    // Keys from inside the editor have been offered to it on their way up already.
    return origin != nullptr && origin == frame.getComponent() && editor.handleKeyboardShortcut (key);
}

bool Editor::FrameFocus::keyStateChanged (bool isKeyDown, juce::Component* origin)
{
    // Only key changes that start at the frame are passed on, for the same reason as keyPressed.
    return origin != nullptr && origin == frame.getComponent() && editor.keyStateChanged (isKeyDown);
}

void Editor::FrameFocus::globalFocusChanged (juce::Component* focused)
{
    // The last component inside the editor to hold the focus is remembered, so that it can get the
    // focus back later.
    if (focused != nullptr && (focused == &editor || editor.isParentOf (focused)))
    {
        lastInside = focused;
        return;
    }

    // The remembered control is restored only when the frame itself takes the focus, and not while
    // a modal dialog blocks the editor.
    if (focused == nullptr || focused != frame.getComponent() || editor.isCurrentlyBlockedByAnotherModalComponent())
        return;

    auto* control = lastInside.getComponent();

    // The editor takes the focus when the remembered control is gone, hidden, or does not accept
    // focus.
    if (control == nullptr || ! control->isShowing() || ! control->getWantsKeyboardFocus())
    {
        editor.grabKeyboardFocus();
        return;
    }

    // A text field goes on where the typing was, rather than selecting all it holds.
    auto* field = dynamic_cast<juce::TextEditor*> (control);
    // The selection and caret are saved before the grab, because giving a text field the focus may
    // change its selection.
    const auto selection = field != nullptr ? field->getHighlightedRegion() : juce::Range<int>();
    const auto caret = field != nullptr ? field->getCaretPosition() : 0;
    control->grabKeyboardFocus();

    // The saved state is put back only if the field really took the focus.
    if (field != nullptr && field->hasKeyboardFocus (false))
    {
        if (selection.isEmpty())
            field->setCaretPosition (caret);
        else
            field->setHighlightedRegion (selection);
    }
}

void Editor::releaseKeysUnlessFocused()
{
    // A key that comes up while another window has the focus is never heard here.
    if (! hasKeyboardFocus (true))
        computerKeyboard.releaseAll();
}

bool Editor::handleKeyboardShortcut (const juce::KeyPress& key)
{
    // The computer keyboard is asked first, so a key it takes never reaches the shortcuts below.
    if (computerKeyboard.keyPressed (key))
        return true;

    // Ctrl+Z and Ctrl+Shift+Z (Cmd on a Mac); taken only when there is something to undo or
    // redo, so that the host's own undo still gets the keys otherwise.
    const auto undoMods = juce::ModifierKeys::commandModifier;
    auto& history = audioProcessor.history.manager;

    // The key's result is undo()'s own result, so a failed undo leaves the key unhandled.
    if (key == juce::KeyPress ('z', undoMods, 0) && history.canUndo())
        return history.undo();

    if (key == juce::KeyPress ('z', undoMods | juce::ModifierKeys::shiftModifier, 0) && history.canRedo())
        return history.redo();

    if (key == juce::KeyPress (juce::KeyPress::spaceKey, juce::ModifierKeys::shiftModifier, 0))
    {
        toggleAudition();
        return true;
    }

    // The gear's menu from the keyboard, without taking the focus from a knob.
    if (key == juce::KeyPress (juce::KeyPress::F10Key, juce::ModifierKeys::shiftModifier, 0))
    {
        showSettingsMenu();
        return true;
    }

    // Escape cancels a pending MIDI learn first; only when no learn is pending does it stop the
    // phrase.
    if (key == juce::KeyPress (juce::KeyPress::escapeKey) && audioProcessor.midiLearn.getLearningKnob() != nightmoor::MidiLearn::none)
    {
        audioProcessor.midiLearn.cancelLearning();
        updateMidiLearnDisplay();
        return true;
    }

    if (key == juce::KeyPress (juce::KeyPress::escapeKey) && audioProcessor.liveInput.audition.isPlaying())
    {
        toggleAudition();
        return true;
    }

    const auto mods = key.getModifiers();

    // Only plain arrow keys go on; any modifier leaves the key to the focused control or the host.
    if (mods.isShiftDown() || mods.isCtrlDown() || mods.isAltDown() || mods.isCommandDown())
        return false;

    // Up and Down move in the preset list from wherever the focus is, and leave the keys there.
    if (key.isKeyCode (juce::KeyPress::downKey) || key.isKeyCode (juce::KeyPress::upKey))
    {
        // Knob::keyPressed returns false, so arrows pressed on a knob arrive here. The list then
        // takes the focus, and later arrows go to it directly.
        presetBrowser.keyPressed (key);
        presetBrowser.listBox.grabKeyboardFocus();
        return true;
    }

    if (key.isKeyCode (juce::KeyPress::rightKey) || key.isKeyCode (juce::KeyPress::leftKey))
    {
        // Right steps forward and Left steps back through the factory presets.
        stepPreset (key.isKeyCode (juce::KeyPress::rightKey));
        return true;
    }

    return false;
}

void Editor::showMenu (juce::PopupMenu menu, juce::Component& target, std::function<void (int)> onResult)
{
    // Drawn with the editor's look-and-feel, so the editor closes the menu when it goes.
    menu.setLookAndFeel (&lookAndFeel);
    // settleKeyboardFocus stands aside while this is set, so it does not pull the focus away from
    // the open menu.
    menuShowing = true;

    // The menu's window takes the keyboard focus; settleKeyboardFocus() gives it back.
    auto* focused = juce::Component::getCurrentlyFocusedComponent();
    // Only a component inside the editor is remembered.
    focusBeforeMenu = focused != nullptr && isParentOf (focused) ? focused : nullptr;

    // The editor may close while the menu is open, so the callback holds a SafePointer. onResult
    // runs even then, and the callbacks passed in check their own pointer. A dismissed menu
    // reports 0.
    menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&target),
                        [editor = SafePointer<Editor> (this), onResult = std::move (onResult)] (int itemId)
                        {
                            if (editor != nullptr)
                            {
                                editor->menuShowing = false;
                                // This is the half-second window in which settleKeyboardFocus
                                // returns the focus to the control that had it before the menu.
                                editor->focusBackUntil = juce::Time::getMillisecondCounter() + 500;
                            }

                            onResult (itemId);
                        });
}

juce::PopupMenu Editor::createSettingsMenu() const
{
    // The current window size, rounded so it can match a step exactly and be ticked.
    const auto current = juce::roundToInt (nightmoor::getParameterPlainValue (audioProcessor.apvts, nightmoor::ParamID::uiSize));

    juce::PopupMenu menu;

    // The knob section appears only while a knob has the keyboard focus, as after Tab. Clicking
    // the gear does not take that focus away.
    if (const auto knob = focusedKnob(); knob != nightmoor::MidiLearn::none)
    {
        menu.addSectionHeader (knobName (knob) + " knob");
        addKnobItems (menu, knob);
    }

    menu.addSectionHeader ("Window size");

    for (size_t i = 0; i < uiSizeSteps.size(); ++i)
        menu.addItem (firstSizeItem + (int) i, juce::String (uiSizeSteps[i]) + " %", true, uiSizeSteps[i] == current);

    const auto& history = audioProcessor.history.manager;
    menu.addSectionHeader ("Edit");
    // trimEnd drops the trailing space when the description is empty, leaving just "Undo" or
    // "Redo".
    menu.addItem (undoItem, ("Undo " + history.getUndoDescription()).trimEnd(), history.canUndo());
    menu.addItem (redoItem, ("Redo " + history.getRedoDescription()).trimEnd(), history.canRedo());

    menu.addSectionHeader ("Presets");
    menu.addItem (savePresetItem, "Save preset...");

    // Rename and Delete act on the user preset that is playing, apart from the list that loads.
    if (const auto preset = audioProcessor.currentPreset.userPreset())
    {
        // These two items exist only while the current preset is a user preset.
        menu.addItem (renamePresetItem, "Rename \"" + preset->name + "\"...");
        menu.addItem (deletePresetItem, "Delete \"" + preset->name + "\"...");
    }

    // The folder is listed each time the menu opens, so files added since the last menu show up.
    const auto listing = nightmoor::UserPresetStore (externalActions.userPresetFolder).list();
    juce::PopupMenu userPresets;

    for (size_t i = 0; i < listing.presets.size(); ++i)
        userPresets.addItem (firstUserPresetItem + (int) i, listing.presets[i].name);

    // Files that were skipped are listed disabled with id -1, so the user sees what was left out.
    for (const auto& problem : listing.skipped)
        userPresets.addItem (-1, problem, false);

    // The submenu is enabled when it has any presets or skipped entries.
    menu.addSubMenu ("Load user preset", userPresets, ! listing.presets.empty() || ! listing.skipped.isEmpty());

    menu.addSectionHeader ("Playing");
    menu.addItem (auditionItem, "Play the preset's phrase (Shift+Space)", true, audioProcessor.liveInput.audition.isPlaying());
    menu.addItem (computerKeyboardItem, "Computer keyboard plays notes", true, computerKeyboard.isEnabled());
    menu.addItem (keyMapItem, "Computer keyboard keys...");

    const auto tempo = audioProcessor.getFallbackTempo();
    juce::PopupMenu tempoMenu;

    // Only a step equal to the tempo is ticked, so a tempo typed through "Other..." may tick none.
    for (size_t i = 0; i < tempoSteps.size(); ++i)
        tempoMenu.addItem (firstTempoItem + (int) i, juce::String (tempoSteps[i]) + " bpm", true, tempoSteps[i] == tempo);

    tempoMenu.addSeparator();
    tempoMenu.addItem (otherTempoItem, "Other...");
    menu.addSubMenu ("Tempo without a host: " + tempoText (tempo) + " bpm", tempoMenu);

    return menu;
}

void Editor::showSettingsMenu()
{
    // The focused knob is captured when the menu opens, since the menu then takes the focus. Its
    // items act on the knob that had the focus when the gear was used.
    showMenu (createSettingsMenu(), gearButton, [editor = SafePointer<Editor> (this), knob = focusedKnob()] (int itemId)
              {
                  if (editor != nullptr)
                      editor->settingsMenuItemChosen (itemId, knob);
              });
}

void Editor::addKnobItems (juce::PopupMenu& menu, int knob) const
{
    const auto& learning = audioProcessor.midiLearn;
    const auto controller = learning.getController (knob);

    // On the knob already waiting for a controller, the same item offers to stop waiting.
    menu.addItem (learnMidiItem, learning.getLearningKnob() == knob ? "Stop waiting for a MIDI CC (Escape)" : "Learn MIDI CC");
    // The item names the learnt CC number and is disabled when there is none.
    menu.addItem (forgetMidiItem, controller == nightmoor::MidiLearn::none ? "Forget MIDI CC" : "Forget MIDI CC " + juce::String (controller),
                  controller != nightmoor::MidiLearn::none);
    menu.addItem (enterValueItem, "Enter value...");
}

juce::PopupMenu Editor::createKnobMenu (int knob) const
{
    juce::PopupMenu menu;
    menu.addSectionHeader (knobName (knob));
    addKnobItems (menu, knob);
    return menu;
}

void Editor::showKnobMenu (int knob)
{
    // The menu opens at the knob that was clicked rather than at the gear.
    showMenu (createKnobMenu (knob), *knobs()[(size_t) knob], [editor = SafePointer<Editor> (this), knob] (int itemId)
              {
                  if (editor != nullptr)
                      editor->settingsMenuItemChosen (itemId, knob);
              });
}

void Editor::updateMidiLearnDisplay()
{
    const auto& learning = audioProcessor.midiLearn;
    const auto waitingKnob = learning.getLearningKnob();

    const auto map = learning.getMap();
    const auto learnt = std::exchange (lastLearningKnob, waitingKnob);
    // The previous waiting knob and map are swapped out, so each call compares against the last
    // one. A learn counts as done when the waiting knob stops waiting and its map entry changed to
    // a controller. Example: SWAY waits, then map[0] goes from none to 74, and the name line shows
    // "SWAY: MIDI CC 74".
    const auto before = std::exchange (lastMidiMap, map);

    // A learn just completed: the name line says what was learnt.
    if (learnt != nightmoor::MidiLearn::none && learnt != waitingKnob && map[(size_t) learnt] != before[(size_t) learnt]
        && map[(size_t) learnt] != nightmoor::MidiLearn::none)
        showStatus (knobName (learnt) + ": MIDI CC " + juce::String (map[(size_t) learnt]));

    for (int index = 0; index < nightmoor::MidiLearn::numKnobs; ++index)
    {
        auto* knob = knobs()[(size_t) index];
        const auto controller = map[(size_t) index];
        // Only the knob that is waiting, if any, shows the learn ring.
        knob->setWaitingForController (index == waitingKnob);

        if (index == waitingKnob)
            knob->setTooltip (knobName (index) + ": move a MIDI controller to learn it (Escape cancels)");
        else if (controller != nightmoor::MidiLearn::none)
            knob->setTooltip (knobTips[(size_t) index] + " (MIDI CC " + juce::String (controller) + ")");
        else
            knob->setTooltip (knobTips[(size_t) index]);
    }
}

void Editor::settingsMenuItemChosen (int itemId, int knob)
{
    if (itemId == learnMidiItem)
    {
        // Choosing Learn on the knob that is already waiting cancels the learn.
        if (audioProcessor.midiLearn.getLearningKnob() == knob)
            audioProcessor.midiLearn.cancelLearning();
        else
            audioProcessor.learnMidiController (knob);
    }

    if (itemId == forgetMidiItem)
        audioProcessor.forgetMidiController (knob);

    // The index check keeps an out-of-range knob from reaching askForKnobValue.
    if (itemId == enterValueItem && juce::isPositiveAndBelow (knob, nightmoor::MidiLearn::numKnobs))
        askForKnobValue (knob);

    // The rings and tooltips change right after a learn or forget, without waiting for the timer.
    updateMidiLearnDisplay();

    // Each item id is tested in turn. A range is found by subtracting its first id, so a negative
    // or too-large step matches no window size.
    const auto step = itemId - firstSizeItem;

    if (juce::isPositiveAndBelow (step, (int) uiSizeSteps.size()))
        audioProcessor.history.record ("Change window size", [this, step]
        {
            nightmoor::setParameterPlainValue (audioProcessor.apvts, nightmoor::ParamID::uiSize, (float) uiSizeSteps[(size_t) step]);
        });

    if (itemId == undoItem)
        audioProcessor.history.manager.undo();

    if (itemId == redoItem)
        audioProcessor.history.manager.redo();

    if (itemId == auditionItem)
        toggleAudition();

    if (itemId == savePresetItem)
        saveUserPreset();

    // The user preset is read again when the item is chosen, not taken from the time the menu was
    // built.
    if (const auto preset = audioProcessor.currentPreset.userPreset(); preset.has_value() && itemId == renamePresetItem)
        renameUserPreset (*preset);

    if (const auto preset = audioProcessor.currentPreset.userPreset(); preset.has_value() && itemId == deletePresetItem)
        deleteUserPreset (*preset);

    if (itemId >= firstUserPresetItem)
        userPresetItemChosen (itemId);

    if (itemId == computerKeyboardItem)
    {
        computerKeyboard.setEnabled (! computerKeyboard.isEnabled());
        // The choice is stored, and applyUserSettings restores it on the next start.
        writeUserSetting (computerKeyboardKey, computerKeyboard.isEnabled());
    }

    if (const auto tempoStep = itemId - firstTempoItem; juce::isPositiveAndBelow (tempoStep, (int) tempoSteps.size()))
    {
        audioProcessor.setFallbackTempo (tempoSteps[(size_t) tempoStep]);
        // The value stored is the one read back from the processor, not the menu's step.
        writeUserSetting (fallbackTempoKey, audioProcessor.getFallbackTempo());
    }

    if (itemId == otherTempoItem)
        askForTempo();

    if (itemId == keyMapItem)
        showKeyMap();
}

void Editor::toggleAudition()
{
    auto& audition = audioProcessor.liveInput.audition;
    audition.setPlaying (! audition.isPlaying());
    // The status reports the state after the toggle.
    showStatus (audition.isPlaying() ? "Phrase playing" : "Phrase stopped");
    updatePlayingStatus();
}

void Editor::updatePlayingStatus()
{
    // The state is pushed on each call; show() repaints only when it differs.
    playingStatus.show ({ computerKeyboard.isEnabled(), computerKeyboard.getLowestNote(), computerKeyboard.getVelocity(),
                          audioProcessor.liveInput.audition.isPlaying() });
}

void Editor::showKeyMap()
{
    // The dialog follows the current theme and opens for this editor.
    externalActions.showDialog ({ "Computer keyboard",
                                  juce::StringArray { "While the window has the keys:",
                                                      "",
                                                      "A W S E D F T G Y H U J K O L P",
                                                      "play C to the D# above the next C",
                                                      "(A S D F G H J K L the white keys).",
                                                      "",
                                                      "Z and X: an octave down and up.",
                                                      "C and V: velocity down and up.",
                                                      "Shift+Space: the preset's phrase; Escape stops it.",
                                                      "",
                                                      "Switch it off in this menu to leave the keys to the host." }
                                      .joinIntoString ("\n"),
                                  { { "OK", 0, juce::KeyPress (juce::KeyPress::returnKey) } },
                                  {},
                                  lookAndFeel.isDark(),
                                  this });
}

void Editor::askForKnobValue (int knob)
{
    auto& control = *knobs()[(size_t) knob];
    // Each macro uses its own parameter id; the volume knob uses outputGain.
    const auto paramId = juce::isPositiveAndBelow (knob, (int) macros.size()) ? macros[(size_t) knob].paramId
                                                                             : juce::String (nightmoor::ParamID::outputGain);

    // The prompt shows the knob's range in its own value text, and the field starts with the
    // current value.
    externalActions.askForText ({ knobName (knob),
                                  "Value, " + control.getTextFromValue (control.getMinimum()) + " to "
                                      + control.getTextFromValue (control.getMaximum()) + ":",
                                  { { "OK", 1, juce::KeyPress (juce::KeyPress::returnKey) },
                                    { "Cancel", 0, juce::KeyPress (juce::KeyPress::escapeKey) } },
                                  {},
                                  lookAndFeel.isDark(),
                                  this },
                                control.getTextFromValue (control.getValue()),
                                [editor = SafePointer<Editor> (this), knob, paramId] (const juce::String& text)
                                {
                                    // A number in the knob's unit, the unit itself optional; anything
                                    // else changes nothing.
                                    if (editor == nullptr || ! text.containsAnyOf ("0123456789"))
                                        return;

                                    // The knob is looked up again through the editor, since the
                                    // callback runs after the dialog closes.
                                    const auto& target = editor->knobAt (knob);
                                    // The text's leading number is parsed and clamped to the
                                    // knob's range, so "150 %" on a knob whose maximum is 100 sets
                                    // 100.
                                    const auto value = juce::jlimit (target.getMinimum(), target.getMaximum(), text.trim().getDoubleValue());
                                    // The value is set inside history.record, named after the
                                    // knob, for example "Set SWAY".
                                    editor->audioProcessor.history.record ("Set " + editor->knobName (knob), [&]
                                    {
                                        nightmoor::setParameterPlainValue (editor->audioProcessor.apvts, paramId, (float) value);
                                    });
                                });
}

void Editor::askForTempo()
{
    externalActions.askForText ({ "Tempo without a host",
                                  "Beats per minute (30 to 300), used when no host gives a tempo:",
                                  { { "OK", 1, juce::KeyPress (juce::KeyPress::returnKey) },
                                    { "Cancel", 0, juce::KeyPress (juce::KeyPress::escapeKey) } },
                                  {},
                                  lookAndFeel.isDark(),
                                  this },
                                tempoText (audioProcessor.getFallbackTempo()),
                                [editor = SafePointer<Editor> (this)] (const juce::String& text)
                                {
                                    // Text that does not start with a positive number parses as
                                    // zero or less, and the tempo stays as it was.
                                    const auto bpm = text.trim().getDoubleValue();

                                    if (editor != nullptr && bpm > 0.0)
                                    {
                                        editor->audioProcessor.setFallbackTempo (bpm);
                                        // The tempo stored is the one read back from the
                                        // processor, as in the menu.
                                        editor->writeUserSetting (fallbackTempoKey, editor->audioProcessor.getFallbackTempo());
                                    }
                                });
}

juce::var Editor::readUserSetting (const juce::Identifier& key, const juce::var& defaultValue) const
{
    // The settings file is opened fresh on each read, with default options.
    const juce::PropertiesFile user (externalActions.userSettingsFile, {});
    return user.containsKey (key.toString()) ? juce::var (user.getValue (key.toString())) : defaultValue;
}

void Editor::writeUserSetting (const juce::Identifier& key, const juce::var& value) const
{
    // Each write opens the file, sets the one key, and saves only if that changed something.
    juce::PropertiesFile user (externalActions.userSettingsFile, {});
    user.setValue (key.toString(), value);
    user.saveIfNeeded();
}

// Read at the first tick rather than in the constructor: the settings file is chosen by then.
void Editor::applyUserSettings()
{
    // The flag is set first, so a failing read is not retried on every tick.
    userSettingsApplied = true;
    // A stored false reads back as "0"; any other value, or no entry at all, leaves the computer
    // keyboard on.
    computerKeyboard.setEnabled (readUserSetting (computerKeyboardKey, true).toString() != "0");

    // The tempo is applied only when one was stored; otherwise the processor keeps its own.
    if (const auto tempo = readUserSetting (fallbackTempoKey, {}); ! tempo.isVoid())
        audioProcessor.setFallbackTempo (tempo.toString().getDoubleValue());
}

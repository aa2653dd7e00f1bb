/*
 * Shows a rounded one-line "No audio output" banner with a settings button, visible only when a
 * device manager is found and its current device has no open output channel. The constructor
 * installs default lookups through the standalone wrapper's holder. update() asks
 * findDeviceManager and sets visibility from the answer, so it must be called again whenever the
 * device state may have changed.
 */
#include "ui/AudioOutputNotice.h"

#include "ui/Fonts.h"
#include "ui/Palette.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_audio_utils/juce_audio_utils.h>
// The standalone app's wrapper: its holder owns the app's device manager and settings dialog.
#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>

namespace nightmoor::ui
{
AudioOutputNotice::AudioOutputNotice()
{
    // Inside a plug-in host there is no holder, so this returns null and update() keeps the notice
    // hidden.
    findDeviceManager = []() -> juce::AudioDeviceManager*
    {
        auto* holder = juce::StandalonePluginHolder::getInstance();
        return holder != nullptr ? &holder->deviceManager : nullptr;
    };

    openAudioSettings = []
    {
        if (auto* holder = juce::StandalonePluginHolder::getInstance())
            holder->showAudioSettingsDialog();
    };

    settingsButton.setTitle ("Audio settings");
    settingsButton.setDescription ("Choose the audio output device");
    settingsButton.onClick = [this] { openAudioSettings(); };
    addAndMakeVisible (settingsButton);
    setTitle ("No audio output");
}

bool AudioOutputNotice::hasOpenOutput (juce::AudioDeviceManager& deviceManager)
{
    auto* device = deviceManager.getCurrentAudioDevice();
    // A device that is open but has every output channel switched off still counts as having no
    // output.
    return device != nullptr && device->isOpen() && device->getActiveOutputChannels().countNumberOfSetBits() > 0;
}

void AudioOutputNotice::update()
{
    auto* deviceManager = findDeviceManager();
    setVisible (deviceManager != nullptr && ! hasOpenOutput (*deviceManager));
}

void AudioOutputNotice::paint (juce::Graphics& g)
{
    const auto& theme = palette (dark);
    const auto area = getLocalBounds().toFloat().reduced (0.5f);
    g.setColour (theme.logoPlate.withAlpha (0.92f));
    g.fillRoundedRectangle (area, 4.0f);
    g.setColour (theme.buttonOutlineToggled);
    g.drawRoundedRectangle (area, 4.0f, 1.0f);

    g.setColour (theme.primaryText);
    g.setFont (makeFont ((float) getHeight() * 0.5f, true));
    // The text is confined to the area left of the button, which resized() places in the right
    // half of the width.
    g.drawFittedText ("No audio output", getLocalBounds().withRight (settingsButton.getX()).reduced (8, 0),
                      juce::Justification::centredLeft, 1);
}

void AudioOutputNotice::resized()
{
    settingsButton.setBounds (getLocalBounds().removeFromRight (getWidth() / 2).reduced (3));
}
} // namespace nightmoor::ui

#pragma once

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace nightmoor::ui
{
// A one-line notice for the standalone app while no audio output device is open, with a
// button that opens the app's audio settings. It stays hidden inside a plug-in host, where
// there is no device manager of the app's own.
class AudioOutputNotice : public juce::Component
{
public:
    // Where the device manager comes from and how its settings open; the defaults ask the
    // standalone app's wrapper, and find nothing in a plug-in host.
    std::function<juce::AudioDeviceManager*()> findDeviceManager;
    std::function<void()> openAudioSettings;

    AudioOutputNotice();

    // Shows or hides the notice for the device manager's present state.
    void update();

    void paint (juce::Graphics&) override;
    void resized() override;

    // Dark palette in use; the editor keeps it equal to the theme parameter.
    bool dark = true;

    juce::TextButton settingsButton { "Audio settings..." };

private:
    static bool hasOpenOutput (juce::AudioDeviceManager&);
};
} // namespace nightmoor::ui

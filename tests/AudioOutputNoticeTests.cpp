/*
 * Checks that the audio output notice shows only when a device manager is found and has no output,
 * and that its settings button is visible either way and calls openAudioSettings. They also check
 * that an editor opened outside the standalone app keeps the notice as a hidden child.
 */
#include "support/EditorHarness.h"
#include "ui/AudioOutputNotice.h"

#include <gtest/gtest.h>

using namespace nightmoor::test;
using nightmoor::ui::AudioOutputNotice;

TEST (AudioOutputNotice, ShowsWhileTheAppHasNoOutputAndOpensTheAudioSettings)
{
    juce::AudioDeviceManager noDevice; // never opened: no output device
    auto settingsOpened = 0;

    struct Case
    {
        const char* what;
        juce::AudioDeviceManager* deviceManager;
        bool shown;
    };

    // A null device manager is how these cases express running inside a plug-in host.
    const Case cases[] = {
        { "standalone app without an output device", &noDevice, true },
        { "inside a plug-in host", nullptr, false },
    };

    for (const auto& c : cases)
    {
        AudioOutputNotice notice;
        notice.findDeviceManager = [&] { return c.deviceManager; };
        notice.openAudioSettings = [&] { ++settingsOpened; };
        notice.setSize (190, 22);

        notice.update();
        EXPECT_EQ (notice.isVisible(), c.shown) << c.what;
        // The button's visibility does not depend on whether the notice itself is shown.
        EXPECT_TRUE (notice.settingsButton.isVisible()) << c.what;
    }

    AudioOutputNotice notice;
    notice.openAudioSettings = [&] { ++settingsOpened; };
    // The click is delivered through the message loop, hence pumpMessages; the loop above never
    // clicked, so exactly one call is expected.
    notice.settingsButton.triggerClick();
    pumpMessages();
    EXPECT_EQ (settingsOpened, 1);
}

TEST (AudioOutputNotice, TheEditorShowsNoNoticeOutsideTheStandaloneApp)
{
    NightmoorSwayAudioProcessor processor;
    OutsideWorld world;
    auto editor = openEditor (processor, world);
    // One timer tick is what gives the editor a chance to show or hide the notice.
    editor->timerCallback();
    EXPECT_FALSE (editor->audioOutputNotice.isVisible());
    EXPECT_TRUE (editor->isParentOf (&editor->audioOutputNotice));
}

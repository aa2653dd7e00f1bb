#pragma once

#include "processor/Parameters.h"
#include "support/MessagePump.h"
#include "ui/PluginEditor.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

namespace nightmoor::test
{
using Editor = NightmoorSwayAudioProcessorEditor;

// A folder name of its own, made by whoever first writes into it and removed with all it holds.
struct TemporaryFolder
{
    juce::File folder = juce::File::createTempFile ("");
    ~TemporaryFolder() { folder.deleteRecursively(); }
};

// Stands in for the browser, the dialog boxes and the user's settings: records what the editor
// would open or show, and keeps the user's bookkeeping in a file of its own.
struct OutsideWorld
{
    std::vector<juce::String> openedPages;
    std::vector<Editor::Dialog> dialogs;
    juce::TemporaryFile userSettings { ".settings" };
    TemporaryFolder presetFolder;

    // The answer typed into the next dialog that asks for text (none: the dialog is cancelled).
    std::optional<juce::String> typedText;

    Editor::ExternalActions actions()
    {
        return { [this] (const juce::URL& page) { openedPages.push_back (page.toString (true)); },
                 [this] (Editor::Dialog dialog) { dialogs.push_back (std::move (dialog)); },
                 userSettings.getFile(),
                 [this] (Editor::Dialog dialog, juce::String, std::function<void (const juce::String&)> onText)
                 {
                     dialogs.push_back (std::move (dialog));

                     if (typedText.has_value())
                         onText (*typedText);
                 },
                 presetFolder.folder };
    }
};

// Hosts and the standalone wrapper ignore X errors (a fresh virtual display lacks the window
// manager's atoms that windows refer to); a plain test runner would be killed by Xlib's default
// handler. Call before putting a window on screen.
inline void ignoreXErrorsAsHostsDo()
{
    [[maybe_unused]] static const bool installed = []
    {
        using Handler = int (*) (void*, void*);
        using SetHandler = Handler (*) (Handler);

        if (auto* x11 = dlopen ("libX11.so.6", RTLD_LAZY | RTLD_GLOBAL))
            if (auto* setHandler = reinterpret_cast<SetHandler> (dlsym (x11, "XSetErrorHandler")))
                setHandler ([] (void*, void*) { return 0; });

        return true;
    }();
}

// Puts a component into a real window, so that focus, key dispatch and popups work as on screen.
inline juce::ComponentPeer* showOnDesktop (juce::Component& component)
{
    ignoreXErrorsAsHostsDo();
    component.addToDesktop (0);
    component.setVisible (true);
    pumpMessages (30);
    return component.getPeer();
}

// Opens an editor as a host does, with the outside world replaced before anything the
// constructor posted gets to run.
inline std::unique_ptr<Editor> openEditor (NightmoorSwayAudioProcessor& processor, OutsideWorld& world)
{
    auto editor = std::make_unique<Editor> (processor);
    editor->externalActions = world.actions();
    return editor;
}

// A processor with its editor open, closed again after the test.
class OpenEditorTest : public ::testing::Test
{
protected:
    void TearDown() override
    {
        editor.reset();
        pumpMessages();
    }

    float plain (const juce::String& id) { return nightmoor::getParameterPlainValue (processor.apvts, id); }

    NightmoorSwayAudioProcessor processor;
    OutsideWorld world;
    std::unique_ptr<Editor> editor = openEditor (processor, world);
};
} // namespace nightmoor::test

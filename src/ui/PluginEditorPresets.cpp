/*
 * Each action here builds a UserPresetStore afresh from externalActions.userPresetFolder, so every
 * save, rename, delete or pick sees the folder as it is at that moment. Loads go through the
 * processor, inside audioProcessor.history.record. Name prompts and confirmations are asynchronous
 * dialogs from externalActions, and their callbacks hold a SafePointer, so an answer that comes
 * after the editor has closed changes nothing in the editor. After each change, the preset browser
 * is synced to the current preset or refreshed, so that its rows and highlight follow the folder
 * and the playing preset.
 */
#include "ui/PluginEditor.h"

#include "presets/UserPresets.h"

// The editor's handling of the user's own presets: save, load, rename and delete, and the
// dialogs that ask for a name or for a go-ahead before a file is replaced or removed.
using Editor = NightmoorSwayAudioProcessorEditor;

namespace
{
// Wraps the text in double quotes for dialog messages, e.g. My Pad becomes "My Pad".
juce::String quoted (const juce::String& text) { return "\"" + text + "\""; }
} // namespace

// The chosen menu item maps to a preset by its position past firstUserPresetItem in a listing read
// now; e.g. firstUserPresetItem + 2 loads the third preset listed.
void Editor::userPresetItemChosen (int itemId)
{
    const auto presets = nightmoor::UserPresetStore (externalActions.userPresetFolder).list().presets;

    // The cast to size_t turns an id below firstUserPresetItem into a huge index, so this one
    // bound check also rejects it and nothing loads.
    if (const auto index = (size_t) (itemId - firstUserPresetItem); index < presets.size())
        loadUserPreset (presets[index]);
}

void Editor::loadUserPreset (const nightmoor::UserPreset& preset)
{
    // Starts as ok and is overwritten by the lambda handed to history.record, which captures it by
    // reference; only a failure reported there raises the problem dialog.
    auto result = juce::Result::ok();
    audioProcessor.history.record ("Load " + preset.name, [&] { result = audioProcessor.loadUserPreset (preset); });

    if (result.failed())
        showProblem ("Cannot load " + preset.name, result.getErrorMessage());

    // Runs on failure too, so the browser shows whichever preset is current after the attempt.
    presetBrowser.syncToCurrentPreset();
    updateValueLabels();
}

void Editor::saveUserPreset()
{
    // Offers the current preset's name as the starting text; a failed Result returned from this
    // callback is shown by askForPresetName under the "Save preset" title.
    askForPresetName ("Save preset", audioProcessor.currentPreset.name(), [this] (const juce::String& name)
    {
        const nightmoor::UserPresetStore store (externalActions.userPresetFolder);
        // The name is sanitised before capture, so the clash check, the file written and the name
        // taken as current all use the cleaned name.
        auto preset = audioProcessor.captureUserPreset (nightmoor::UserPresetStore::sanitiseName (name));

        // Holds copies of the store and preset, so it can still run from the later confirm dialog;
        // if the editor is gone by then, the file is still written but the processor and browser
        // are not updated.
        const auto save = [editor = SafePointer<Editor> (this), store, preset]
        {
            const auto result = store.save (preset);

            if (editor != nullptr && result.wasOk())
            {
                editor->audioProcessor.currentPreset.userPresetTaken (preset);
                editor->presetBrowser.syncToCurrentPreset();
            }

            return result;
        };

        // No clash: save at once, and hand its result back so askForPresetName reports any
        // failure.
        if (! store.contains (preset.name))
            return save();

        // A clash returns ok straight away because the answer arrives later; the confirm callback
        // must report a failed save itself, since askForPresetName has already checked its result
        // by then.
        askToConfirm ("Replace preset", "There is already a preset " + quoted (preset.name) + ". Replace it with the current sound?",
                      "Replace", [editor = SafePointer<Editor> (this), save]
                      {
                          if (const auto result = save(); result.failed() && editor != nullptr)
                              editor->showProblem ("Save preset", result.getErrorMessage());
                      });
        return juce::Result::ok();
    });
}

void Editor::renameUserPreset (const nightmoor::UserPreset& preset)
{
    // Capturing this is covered by askForPresetName, which calls this callback only while the
    // editor still exists.
    askForPresetName ("Rename " + preset.name, preset.name, [this, preset] (const juce::String& to)
    {
        const auto result = nightmoor::UserPresetStore (externalActions.userPresetFolder).rename (preset.name, to);
        auto& current = audioProcessor.currentPreset;

        // Only when the renamed preset is the one playing is the current preset's record moved to
        // the new name, so the browser's highlight follows the renamed row; other renames leave it
        // alone.
        if (const auto playing = current.userPreset(); result.wasOk() && playing.has_value() && playing->name == preset.name)
        {
            auto renamed = *playing;
            // The same sanitising used at save, so the current preset's name matches the name the
            // store renamed the file to.
            renamed.name = nightmoor::UserPresetStore::sanitiseName (to);
            current.userPresetTaken (renamed);
        }

        // Refreshes even after a failed rename, so the list shows what is really in the folder.
        presetBrowser.refresh();
        return result;
    });
}

void Editor::deleteUserPreset (const nightmoor::UserPreset& preset)
{
    // The message names the folder, so the player sees where the file will be removed from.
    askToConfirm ("Delete preset", "Delete the preset " + quoted (preset.name) + "? Its file is removed from "
                                       + externalActions.userPresetFolder.getFullPathName() + ".",
                  "Delete", [editor = SafePointer<Editor> (this), preset]
                  {
                      // The dialog can outlive the editor; once it is gone, the answer deletes
                      // nothing.
                      if (editor == nullptr)
                          return;

                      const auto result = nightmoor::UserPresetStore (editor->externalActions.userPresetFolder).remove (preset.name);

                      // Only a successful removal tells the current preset that its user preset is
                      // gone; on failure, the current preset stays as it was.
                      if (result.failed())
                          editor->showProblem ("Cannot delete " + preset.name, result.getErrorMessage());
                      else
                          editor->audioProcessor.currentPreset.userPresetRemoved (preset.name);

                      editor->presetBrowser.refresh();
                  });
}

namespace
{
// Ids start at 1 because a JUCE popup menu reports 0 when it is dismissed without a choice.
enum UserPresetMenuItem
{
    loadItem = 1,
    renameItem,
    deleteItem
};
} // namespace

juce::PopupMenu Editor::createUserPresetMenu (const nightmoor::UserPreset& preset) const
{
    juce::PopupMenu menu;
    menu.addSectionHeader (preset.name);
    menu.addItem (loadItem, "Load");
    menu.addItem (renameItem, "Rename...");
    menu.addSeparator();
    menu.addItem (deleteItem, "Delete...");
    return menu;
}

void Editor::showUserPresetMenu (const nightmoor::UserPreset& preset, juce::Component& row)
{
    // The menu answers asynchronously, so the callback holds a SafePointer and a copy of the
    // preset instead of this and a reference.
    showMenu (createUserPresetMenu (preset), row, [editor = SafePointer<Editor> (this), preset] (int itemId)
              {
                  if (editor == nullptr)
                      return;

                  switch (itemId)
                  {
                      case loadItem: editor->loadUserPreset (preset); break;
                      case renameItem: editor->renameUserPreset (preset); break;
                      case deleteItem: editor->deleteUserPreset (preset); break;
                      // Covers 0, the result of a menu dismissed without a choice.
                      default: break;
                  }
              });
}

// The action button answers 1 and Cancel answers 0; only 1 runs onConfirm, so closing the dialog
// any other way does nothing.
void Editor::askToConfirm (const juce::String& title, const juce::String& message, const juce::String& action,
                           std::function<void()> onConfirm)
{
    // Return answers the safe choice; the action takes a click or Tab then Space.
    externalActions.showDialog ({ title,
                                  message,
                                  { { action, 1, {} }, { "Cancel", 0, juce::KeyPress (juce::KeyPress::returnKey) } },
                                  [onConfirm = std::move (onConfirm)] (int result)
                                  {
                                      if (result == 1)
                                          onConfirm();
                                  },
                                  lookAndFeel.isDark(),
                                  this });
}

void Editor::askForPresetName (const juce::String& title, const juce::String& initialName,
                               std::function<juce::Result (const juce::String&)> use)
{
    // OK (Return) answers 1 and Cancel (Escape) answers 0.
    externalActions.askForText ({ title,
                                  "Name (letters, digits, spaces; saved in " + externalActions.userPresetFolder.getFullPathName() + "):",
                                  { { "OK", 1, juce::KeyPress (juce::KeyPress::returnKey) },
                                    { "Cancel", 0, juce::KeyPress (juce::KeyPress::escapeKey) } },
                                  {},
                                  lookAndFeel.isDark(),
                                  this },
                                initialName,
                                [editor = SafePointer<Editor> (this), title, use = std::move (use)] (const juce::String& name)
                                {
                                    // The answer belongs to the window that asked: gone, it is dropped.
                                    if (editor == nullptr)
                                        return;

                                    // The problem dialog is shown with the same title as the
                                    // prompt.
                                    if (const auto result = use (name); result.failed() && editor != nullptr)
                                        editor->showProblem (title, result.getErrorMessage());
                                });
}

// One OK button whose answer is ignored, so the dialog only informs.
void Editor::showProblem (const juce::String& title, const juce::String& message)
{
    externalActions.showDialog ({ title, message, { { "OK", 0, juce::KeyPress (juce::KeyPress::returnKey) } }, {}, lookAndFeel.isDark(), this });
}

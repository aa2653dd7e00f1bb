/*
 * Exercises user presets from end to end. UserPresetStore saves, lists, renames and removes files
 * in one folder, and the processor captures its state into a UserPreset and loads one back. The
 * editor's gear menu drives the same steps through an OutsideWorld that supplies typed names and
 * records dialogs. Each test works inside a TemporaryFolder. The tests check that hostile names
 * are sanitised into the folder, that broken or foreign files are skipped with a message naming
 * them, that out-of-range values are pulled back into range, and that a load can be undone.
 */
#include "presets/FactoryPresets.h"
#include "presets/UserPresets.h"
#include "processor/Parameters.h"
#include "support/EditorHarness.h"

#include <gtest/gtest.h>

using namespace nightmoor::test;
using nightmoor::UserPreset;
using nightmoor::UserPresetStore;
namespace ParamID = nightmoor::ParamID;

namespace
{
// Shortcuts that read and write a parameter in plain units, the way the tests state them, such as
// -6.5 for the output gain, rather than as a normalised host value.
float plain (NightmoorSwayAudioProcessor& p, const juce::String& id) { return nightmoor::getParameterPlainValue (p.apvts, id); }
void setPlain (NightmoorSwayAudioProcessor& p, const juce::String& id, float v) { nightmoor::setParameterPlainValue (p.apvts, id, v); }

// Walks the folder recursively and returns every file and directory as a path relative to it. The
// list is sorted case-sensitively, so comparing it with an expected StringArray does not depend on
// the order the file system returns.
juce::StringArray filesIn (const juce::File& folder)
{
    juce::StringArray names;
    for (const auto& file : folder.findChildFiles (juce::File::findFilesAndDirectories, true))
        names.add (file.getRelativePathFrom (folder));
    names.sort (false);
    return names;
}
} // namespace

TEST (UserPresets, SaveListAndLoadThroughTheFactoryPresetsOwnPath)
{
    TemporaryFolder temp;
    const UserPresetStore store (temp.folder);
    NightmoorSwayAudioProcessor processor;

    // The capture starts from factory preset 5 with two values changed, and the saved text is then
    // checked for that preset's program name under basedOn.
    processor.chooseFactoryPreset (5);
    setPlain (processor, ParamID::neon, 87.0f);
    setPlain (processor, ParamID::outputGain, -6.5f);
    ASSERT_TRUE (store.save (processor.captureUserPreset ("My Growl")).wasOk());

    // Small and readable: one element naming the factory preset and the values.
    const auto text = temp.folder.getChildFile ("My Growl.nmsway").loadFileAsString();
    EXPECT_LT (text.length(), 400);
    EXPECT_TRUE (text.contains ("basedOn=\"" + processor.getProgramName (5) + "\"")) << text;
    EXPECT_TRUE (text.contains ("neon=\"87")) << text;

    // Switching to another factory preset first means the load below has to restore both the base
    // program and the changed values.
    processor.chooseFactoryPreset (20);
    const auto listing = store.list();
    ASSERT_EQ (listing.presets.size(), 1u);
    EXPECT_TRUE (listing.skipped.isEmpty());
    EXPECT_EQ (listing.presets[0].name, "My Growl");

    ASSERT_TRUE (processor.loadUserPreset (listing.presets[0]).wasOk());
    EXPECT_EQ (processor.getCurrentProgram(), 5);
    EXPECT_EQ (plain (processor, ParamID::neon), 87.0f);
    EXPECT_FLOAT_EQ (plain (processor, ParamID::outputGain), -6.5f);

    // The factory bank and its host programs are untouched.
    EXPECT_EQ (processor.getNumPrograms(), 34);
}

TEST (UserPresets, HostileNamesStayInsideTheFolder)
{
    // Each pair is an awkward name and the file name sanitiseName must produce from it. Path
    // separators and reserved characters become spaces, a leading dot goes, tab and newline become
    // spaces, and 200 characters are cut to 64. The UTF-8 name built from escaped bytes must come
    // through unchanged.
    const std::pair<juce::String, juce::String> names[] = {
        { "../../outside", "outside" },
        { "/etc/passwd", "etc passwd" },
        { "a\\b:c*d?e\"f<g>h|i", "a b c d e f g h i" },
        { ".hidden", "hidden" },
        { "tab\there\nnewline", "tab here newline" },
        { juce::String::repeatedString ("x", 200), juce::String::repeatedString ("x", 64) },
        { juce::CharPointer_UTF8 ("Nuit \xc3\xa9toil\xc3\xa9" "e"), juce::CharPointer_UTF8 ("Nuit \xc3\xa9toil\xc3\xa9" "e") },
    };

    TemporaryFolder temp;
    // The store is pointed at a subfolder that does not exist yet, so the saves below have to
    // create it, and the walk at the end should find nothing outside it.
    const UserPresetStore store (temp.folder.getChildFile ("Presets"));
    NightmoorSwayAudioProcessor processor;

    for (const auto& [name, stored] : names)
    {
        EXPECT_EQ (UserPresetStore::sanitiseName (name), stored) << name;
        EXPECT_TRUE (store.save (processor.captureUserPreset (name)).wasOk()) << name;
        // The file is looked up under the expected sanitised name, so a name that escaped the
        // folder or was cut differently fails here.
        EXPECT_TRUE (store.getFolder().getChildFile (stored + ".nmsway").existsAsFile()) << name;
    }

    // Each of these names leaves nothing after sanitising, so save must fail rather than write a
    // file with an empty name.
    for (const auto* empty : { "", "   ", "..", "/", "\x01\x02" })
        EXPECT_TRUE (store.save (processor.captureUserPreset (empty)).failed()) << empty;

    // Nothing but the preset folder and its files.
    for (const auto& path : filesIn (temp.folder))
        EXPECT_TRUE (path == "Presets" || path.startsWith ("Presets/")) << path;
    // Seven names must give seven files: none of the sanitised names collided, and none of the
    // refused names left a file behind.
    EXPECT_EQ (store.list().presets.size(), std::size (names));
}

TEST (UserPresets, BrokenAndForeignFilesAreSkippedWithAMessage)
{
    TemporaryFolder temp;
    temp.folder.createDirectory();
    const UserPresetStore store (temp.folder);
    NightmoorSwayAudioProcessor processor;
    ASSERT_TRUE (store.save (processor.captureUserPreset ("Good")).wasOk());

    // Five files that list must skip, each failing in a different way: not XML, the wrong root
    // element, empty, a basedOn naming no factory preset, and a document with 40000 child
    // elements.
    const std::pair<const char*, juce::String> files[] = {
        { "garbage.nmsway", "\x01\x02 not xml at all <<<" },
        { "foreign.nmsway", "<SomethingElse a=\"1\"/>" },
        { "empty.nmsway", "" },
        { "unknown base.nmsway", "<NightmoorSwayPreset basedOn=\"No Such Preset\" sway=\"10\"/>" },
        { "huge.nmsway", "<NightmoorSwayPreset basedOn=\"x\">" + juce::String::repeatedString ("<a/>", 40000) + "</NightmoorSwayPreset>" },
    };

    for (const auto& [name, text] : files)
        ASSERT_TRUE (temp.folder.getChildFile (name).replaceWithText (text));

    // Values out of range or not numbers are brought back into range.
    temp.folder.getChildFile ("wild.nmsway").replaceWithText ("<NightmoorSwayPreset basedOn=\"" + processor.getProgramName (2)
                                                              + "\" sway=\"1e9\" fright=\"nan\" age=\"-5\" volume=\"inf\"/>");
    // A file without the preset extension is neither listed nor reported as skipped, which is why
    // the skipped count below equals the five broken files.
    temp.folder.getChildFile ("not a preset.txt").replaceWithText ("ignored");

    const auto listing = store.list();
    // Only Good and the wild preset load.
    ASSERT_EQ (listing.presets.size(), 2u);
    EXPECT_EQ (listing.presets[0].name, "Good");
    EXPECT_EQ (listing.presets[1].name, "wild");
    // Indices 0, 1 and 5 are sway, fright and age, in the macro order the patch uses. 1e9 comes
    // back as the top of the range, 100; nan gives 50; -5 gives 0; and the volume of inf gives 0
    // dB.
    EXPECT_EQ (listing.presets[1].macros[0], 100.0f);
    EXPECT_EQ (listing.presets[1].macros[1], 50.0f);
    EXPECT_EQ (listing.presets[1].macros[5], 0.0f);
    EXPECT_EQ (listing.presets[1].volumeDb, 0.0f);

    // One message per broken file, and each message quotes that file's name in double quotes.
    ASSERT_EQ (listing.skipped.size(), (int) std::size (files));
    for (const auto& [name, text] : files)
        EXPECT_TRUE (listing.skipped.joinIntoString ("\n").contains (juce::String ("\"") + name + "\"")) << name;
}

TEST (UserPresets, RenameAndDelete)
{
    TemporaryFolder temp;
    const UserPresetStore store (temp.folder);
    NightmoorSwayAudioProcessor processor;
    store.save (processor.captureUserPreset ("One"));
    store.save (processor.captureUserPreset ("Two"));

    // Renames that must fail: onto an existing name, onto a name that sanitises to nothing, and
    // from a preset that does not exist. A target with a path in it is sanitised, so "../Three"
    // becomes Three inside the folder.
    EXPECT_TRUE (store.rename ("One", "Two").failed());
    EXPECT_TRUE (store.rename ("One", "../..").failed());
    EXPECT_TRUE (store.rename ("Missing", "Three").failed());
    EXPECT_TRUE (store.rename ("One", "../Three").wasOk());
    EXPECT_EQ (filesIn (temp.folder), juce::StringArray ("Three.nmsway", "Two.nmsway"));

    EXPECT_TRUE (store.remove ("Two").wasOk());
    EXPECT_TRUE (store.remove ("Two").failed());
    EXPECT_TRUE (store.remove ("../Three").wasOk()); // the name is the sanitised one
    EXPECT_TRUE (filesIn (temp.folder).isEmpty());
}

TEST (UserPresets, TheGearMenuSavesListsLoadsAndUndoesALoad)
{
    NightmoorSwayAudioProcessor processor;
    OutsideWorld world;
    auto editor = openEditor (processor, world);

    // Collects the user preset entries of the gear menu as the user sees them; the iterator is
    // told to walk into submenus. Items with ID -1 carry the messages about skipped files and are
    // prefixed so that they can be told apart.
    const auto userPresetTexts = [&editor]
    {
        juce::StringArray texts;
        const auto menu = editor->createSettingsMenu();
        for (juce::PopupMenu::MenuItemIterator it (menu, true); it.next();)
            if (it.getItem().itemID >= Editor::firstUserPresetItem)
                texts.add (it.getItem().text);
            else if (it.getItem().itemID == -1)
                texts.add ("skipped: " + it.getItem().text);
        return texts;
    };

    processor.chooseFactoryPreset (7);
    setPlain (processor, ParamID::punch, 12.0f);
    // The save item reads the preset name from world.typedText.
    world.typedText = "Punchless";
    editor->settingsMenuItemChosen (Editor::savePresetItem);
    EXPECT_EQ (userPresetTexts(), juce::StringArray ("Punchless"));

    // A broken file in the editor's preset folder shows up as a second entry, after the real
    // preset.
    world.presetFolder.folder.getChildFile ("broken.nmsway").replaceWithText ("nonsense");
    const auto texts = userPresetTexts();
    ASSERT_EQ (texts.size(), 2);
    EXPECT_TRUE (texts[1].startsWith ("skipped: \"broken.nmsway\"")) << texts[1];

    processor.chooseFactoryPreset (0);
    // The first user preset item is Punchless, so loading it brings back factory preset 7 together
    // with the lowered punch.
    editor->settingsMenuItemChosen (Editor::firstUserPresetItem);
    EXPECT_EQ (processor.getCurrentProgram(), 7);
    EXPECT_EQ (plain (processor, ParamID::punch), 12.0f);

    // Undo returns to the state before the load, which was program 0.
    editor->settingsMenuItemChosen (Editor::undoItem);
    EXPECT_EQ (processor.getCurrentProgram(), 0);

    // Rename and delete act on the user preset that is playing; delete asks first.
    editor->settingsMenuItemChosen (Editor::firstUserPresetItem);
    world.typedText = "Soft";
    editor->settingsMenuItemChosen (Editor::renamePresetItem);
    EXPECT_EQ (userPresetTexts()[0], "Soft");
    EXPECT_EQ (processor.currentPreset.name(), "Soft");

    // Clearing the recorded dialogs leaves the delete confirmation as the only one counted.
    world.dialogs.clear();
    editor->settingsMenuItemChosen (Editor::deletePresetItem);
    ASSERT_EQ (world.dialogs.size(), 1u);
    EXPECT_EQ (userPresetTexts().size(), 2);
    // Until the confirmation is answered, the menu still lists both entries; answering with 1
    // carries out the delete.
    world.dialogs[0].onResult (1);
    EXPECT_EQ (userPresetTexts().size(), 1); // the broken file only

    // A name that leaves nothing says so.
    world.dialogs.clear();
    // Three dots sanitise to nothing, so the save is refused; the refusal is the last of the two
    // dialogs it raises, and its text is checked exactly.
    world.typedText = "...";
    editor->settingsMenuItemChosen (Editor::savePresetItem);
    ASSERT_EQ (world.dialogs.size(), 2u);
    EXPECT_EQ (world.dialogs.back().message, "A preset needs a name");
}

/*
 * Keeps user presets as small XML files, one per preset, in a single folder. A UserPreset is
 * captured from the parameters or built from a factory preset, turned into an element by toXml and
 * read back by fromXml. fromXml refuses a preset whose base name is not in the bank and clamps
 * each macro to 0..100. UserPresetStore runs every name through sanitiseName before forming a
 * path, and lists the folder while collecting a message for each unreadable file. It saves,
 * renames or removes one file at a time and reports failures as Result messages; a preset's name
 * lives only in its file name.
 */
#include "presets/UserPresets.h"

#include "presets/FactoryPresets.h"
#include "processor/Parameters.h"

namespace nightmoor
{
namespace
{
// Linear search by exact name, returning the first match or -1.
int factoryIndexOf (const juce::String& name)
{
    const auto& bank = getFactoryPresets();

    for (size_t i = 0; i < bank.size(); ++i)
        if (bank[i].name == name)
            return (int) i;

    return -1;
}

juce::String quoted (const juce::String& text) { return "\"" + text + "\""; }

// A preset file's contents, or a message saying why it is not one.
juce::Result read (const juce::File& file, UserPreset& preset)
{
    // Files of 65536 bytes or more are never parsed and get the same message as a file that fails
    // to parse.
    const auto xml = file.getSize() < 65536 ? juce::parseXML (file) : nullptr;

    if (xml == nullptr || ! xml->hasTagName (UserPreset::xmlTag.toString()))
        return juce::Result::fail (quoted (file.getFileName()) + " is not a Nightmoor Sway preset: skipped");

    if (UserPreset::fromXml (*xml, preset).failed())
        return juce::Result::fail (quoted (file.getFileName()) + " starts from a factory preset this version lacks: skipped");

    // The name comes from the file, since toXml never writes one.
    preset.name = file.getFileNameWithoutExtension();
    return juce::Result::ok();
}
} // namespace

const juce::Identifier UserPreset::xmlTag { "NightmoorSwayPreset" };

// Built once on first call. Its order matches UserPreset::macros, and the IDs double as the XML
// attribute names.
const std::array<const juce::String*, 6>& UserPreset::macroIds()
{
    static const std::array<const juce::String*, 6> ids { &ParamID::sway, &ParamID::fright, &ParamID::neon,
                                                          &ParamID::punch, &ParamID::space, &ParamID::age };
    return ids;
}

// The index is clamped into the bank. Stored 0..1 macros become percent, so 0.25 becomes 25.
UserPreset UserPreset::fromFactoryPreset (int index, float volumeDb)
{
    const auto& bank = getFactoryPresets();
    const auto& preset = bank[(size_t) juce::jlimit (0, (int) bank.size() - 1, index)];
    const auto& patch = preset.patch;

    UserPreset stored;
    stored.name = preset.name;
    stored.basedOn = preset.name;
    stored.macros = { patch.macroSway * 100.0f, patch.macroFright * 100.0f, patch.macroNeon * 100.0f,
                      patch.macroPunch * 100.0f, patch.macroSpace * 100.0f, patch.macroAge * 100.0f };
    stored.volumeDb = volumeDb;
    return stored;
}

std::unique_ptr<juce::XmlElement> UserPreset::toXml() const
{
    auto xml = std::make_unique<juce::XmlElement> (xmlTag);
    xml->setAttribute ("version", 1);
    xml->setAttribute ("basedOn", basedOn);

    for (size_t i = 0; i < macroIds().size(); ++i)
        xml->setAttribute (*macroIds()[i], macros[i]);

    xml->setAttribute ("volume", volumeDb);
    return xml;
}

juce::Result UserPreset::fromXml (const juce::XmlElement& xml, UserPreset& preset)
{
    if (! xml.hasTagName (xmlTag.toString()))
        return juce::Result::fail ("Not a preset");

    preset.basedOn = xml.getStringAttribute ("basedOn");

    if (factoryIndexOf (preset.basedOn) < 0)
        return juce::Result::fail ("This version has no factory preset " + quoted (preset.basedOn));

    for (size_t i = 0; i < macroIds().size(); ++i)
    {
        // A missing attribute reads as 50. A non-finite value becomes 50, and any other value is
        // clamped, so 130 becomes 100 and -5 becomes 0.
        const auto value = xml.getDoubleAttribute (*macroIds()[i], 50.0);
        preset.macros[i] = std::isfinite (value) ? juce::jlimit (0.0f, 100.0f, (float) value) : 50.0f;
    }

    // The volume defaults to 0 dB when missing and is not clamped; only a non-finite value is
    // replaced.
    const auto volume = xml.getDoubleAttribute ("volume", 0.0);
    preset.volumeDb = std::isfinite (volume) ? (float) volume : 0.0f;
    return juce::Result::ok();
}

UserPreset UserPreset::capture (juce::AudioProcessorValueTreeState& parameters, int presetIndex, const juce::String& name)
{
    const auto& bank = getFactoryPresets();
    UserPreset preset;
    preset.name = name;
    // Because the index is clamped, an index past the end records the last preset's name.
    preset.basedOn = bank[(size_t) juce::jlimit (0, (int) bank.size() - 1, presetIndex)].name;

    for (size_t i = 0; i < macroIds().size(); ++i)
        preset.macros[i] = getParameterPlainValue (parameters, *macroIds()[i]);

    preset.volumeDb = getParameterPlainValue (parameters, ParamID::outputGain);
    return preset;
}

int UserPreset::factoryIndex() const { return factoryIndexOf (basedOn); }

// Only the macros and then the output gain are set here; the factory preset is not touched.
void UserPreset::applyValuesTo (juce::AudioProcessorValueTreeState& parameters) const
{
    for (size_t i = 0; i < macroIds().size(); ++i)
        setParameterPlainValue (parameters, *macroIds()[i], macros[i]);

    setParameterPlainValue (parameters, ParamID::outputGain, volumeDb);
}

//==============================================================================
UserPresetStore::UserPresetStore (juce::File presetFolder) : folder (std::move (presetFolder)) {}

juce::File UserPresetStore::defaultFolder()
{
    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
        .getChildFile ("Kovrin Labs").getChildFile ("Nightmoor Sway").getChildFile ("Presets");
}

// Example: "  ..a/b  " becomes "a b". The slash becomes a space, the double spaces collapse, then
// the trims remove the outer spaces and the leading dots.
juce::String UserPresetStore::sanitiseName (const juce::String& name)
{
    juce::String safe;

    for (auto c : name)
    {
        // Separators, wildcards and characters some file systems refuse become spaces.
        if (c < 32 || c == 127 || juce::String ("/\\:*?\"<>|").containsChar (c))
            c = ' ';

        safe += juce::String::charToString (c);
    }

    // A single replace pass turns three spaces into two, so the loop repeats until no pair is
    // left.
    while (safe.contains ("  "))
        safe = safe.replace ("  ", " ");

    // The final trim removes a space that the 64-character cut can leave at the end.
    return safe.trim().trimCharactersAtStart (". ").substring (0, 64).trim();
}

juce::File UserPresetStore::fileFor (const juce::String& sanitisedName) const
{
    // The name must already be sanitised, otherwise it could contain separators; save asserts that
    // the result stays directly inside the folder.
    return folder.getChildFile (sanitisedName + fileExtension);
}

UserPresetStore::Listing UserPresetStore::list() const
{
    Listing listing;

    // Searches only this folder, not subfolders, for files with the preset extension. Their order
    // does not matter because the list is sorted below.
    for (const auto& file : folder.findChildFiles (juce::File::findFiles, false, juce::String ("*") + fileExtension))
    {
        UserPreset preset;

        if (const auto result = read (file, preset); result.wasOk())
            listing.presets.push_back (std::move (preset));
        else
            listing.skipped.add (result.getErrorMessage());
    }

    // Natural comparison puts "Pad 2" before "Pad 10".
    std::sort (listing.presets.begin(), listing.presets.end(),
               [] (const UserPreset& a, const UserPreset& b) { return a.name.compareNatural (b.name) < 0; });
    return listing;
}

juce::Result UserPresetStore::save (UserPreset preset) const
{
    // The file takes the sanitised name, so the name the caller gave may not be the one stored.
    preset.name = sanitiseName (preset.name);

    if (preset.name.isEmpty())
        return juce::Result::fail ("A preset needs a name");

    if (! folder.createDirectory())
        return juce::Result::fail ("Cannot create the folder " + quoted (folder.getFullPathName()));

    const auto file = fileFor (preset.name);
    jassert (file.getParentDirectory() == folder);

    if (! preset.toXml()->writeTo (file))
        return juce::Result::fail ("Cannot write " + quoted (file.getFullPathName()));

    return juce::Result::ok();
}

bool UserPresetStore::contains (const juce::String& name) const
{
    const auto sanitised = sanitiseName (name);
    // A name that sanitises to nothing never counts as present.
    return sanitised.isNotEmpty() && fileFor (sanitised).existsAsFile();
}

juce::Result UserPresetStore::rename (const juce::String& from, const juce::String& to) const
{
    // Both names are sanitised exactly as save does, so the names the user sees map to their
    // files.
    const auto source = fileFor (sanitiseName (from));
    const auto newName = sanitiseName (to);

    if (newName.isEmpty())
        return juce::Result::fail ("A preset needs a name");

    if (! source.existsAsFile())
        return juce::Result::fail ("There is no preset " + quoted (from));

    const auto target = fileFor (newName);

    // The target may be the source itself: "a/b" renamed to "a b" sanitises to the same file and
    // is allowed through.
    if (target.exists() && target != source)
        return juce::Result::fail ("There is already a preset " + quoted (newName));

    return source.moveFileTo (target) ? juce::Result::ok() : juce::Result::fail ("Cannot rename " + quoted (from));
}

juce::Result UserPresetStore::remove (const juce::String& name) const
{
    const auto file = fileFor (sanitiseName (name));

    if (! file.existsAsFile())
        return juce::Result::fail ("There is no preset " + quoted (name));

    return file.deleteFile() ? juce::Result::ok() : juce::Result::fail ("Cannot delete " + quoted (name));
}
} // namespace nightmoor

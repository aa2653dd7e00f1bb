#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <vector>

namespace juce
{
class AudioProcessorValueTreeState;
}

namespace nightmoor
{
// A sound the user kept: the factory preset it starts from, the six macros and the volume.
struct UserPreset
{
    juce::String name;
    juce::String basedOn; // the factory preset's name
    std::array<float, 6> macros {};
    float volumeDb = 0.0f;

    // The current sound: the factory preset at presetIndex and the parameters' macros and volume.
    static UserPreset capture (juce::AudioProcessorValueTreeState&, int presetIndex, const juce::String& name);

    // What a factory preset stores: its macros; the volume is the player's.
    static UserPreset fromFactoryPreset (int index, float volumeDb);

    // The six macros' parameter IDs, in the order of macros.
    static const std::array<const juce::String*, 6>& macroIds();

    // The file's contents, without the name (the file's own). Reading fails when the element
    // is not a preset or starts from a factory preset that this bank lacks; values out of
    // range are brought into it.
    static const juce::Identifier xmlTag;
    std::unique_ptr<juce::XmlElement> toXml() const;
    static juce::Result fromXml (const juce::XmlElement&, UserPreset&);

    // The bank index of the factory preset it starts from, or -1 when this bank lacks it.
    int factoryIndex() const;

    // Sets the macros and the volume; the factory preset is loaded first by whoever loads it.
    void applyValuesTo (juce::AudioProcessorValueTreeState&) const;
};

// The user's presets: one small XML file each in a folder of their own. Names are made safe
// for a file name, so nothing is ever written outside the folder.
class UserPresetStore
{
public:
    explicit UserPresetStore (juce::File folder);

    // ~/.config/Kovrin Labs/Nightmoor Sway/Presets on Linux: the framework's user application
    // data folder.
    static juce::File defaultFolder();

    static constexpr const char* fileExtension = ".nmsway";

    // The name as it can be stored: no path separators, control or reserved characters, no
    // leading dots, at most 64 characters; empty when nothing is left.
    static juce::String sanitiseName (const juce::String&);

    struct Listing
    {
        std::vector<UserPreset> presets; // by name
        juce::StringArray skipped;       // one message per file that could not be read
    };

    Listing list() const;
    juce::Result save (UserPreset) const;
    bool contains (const juce::String& name) const;
    juce::Result rename (const juce::String& from, const juce::String& to) const;
    juce::Result remove (const juce::String& name) const;

    const juce::File& getFolder() const noexcept { return folder; }

private:
    juce::File fileFor (const juce::String& sanitisedName) const;

    juce::File folder;
};
} // namespace nightmoor

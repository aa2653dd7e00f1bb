/*
 * Runs the built LV2 bundle through the small lilv host and checks it against the processor and
 * factory preset bank compiled into the test. One shared world holds the loaded bundle. Some tests
 * only query its metadata: type, required features, ports, maker fields, parameter properties and
 * presets. Others create Lv2Instance objects, queue MIDI, parameter and program events, run
 * blocks, and check the rendered audio and the values the plug-in reports back. Preset and saved
 * states come from lilv and go through restoreState, followed by a run that fills
 * reportedParameters.
 */
#include "hosts/HostChecks.h"
#include "hosts/Lv2Host.h"
#include "processor/PluginProcessor.h"
#include "ui/MakerInfo.h"

#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/midi/midi.h>
#include <lv2/options/options.h>
#include <lv2/patch/patch.h>
#include <lv2/urid/urid.h>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include <set>

using namespace nightmoor::test;

namespace
{
constexpr auto rdfType = "http://www.w3.org/1999/02/22-rdf-syntax-ns#type";
constexpr auto rdfsLabel = "http://www.w3.org/2000/01/rdf-schema#label";
constexpr auto lv2Ns = "http://lv2plug.in/ns/lv2core#";

// A function-local static, so the bundle is loaded once, on first use, and shared by every test in
// the binary. It is destroyed at program exit, after all tests and their instances are gone.
Lv2World& world()
{
    static Lv2World instance { NIGHTMOOR_LV2_BUNDLE, NIGHTMOOR_LV2_URI };
    return instance;
}

// Builds an lv2core URI from its local name; "minimum" gives the namespace followed by "minimum".
std::string lv2 (const char* name) { return std::string (lv2Ns) + name; }

// Reads one literal object as a float. Zero or several objects give NaN, so the EXPECT_FLOAT_EQ
// checks that use it fail rather than picking one of them. std::stof throws on text that doesn't
// start with a number.
float numberOf (const std::vector<std::string>& objects)
{
    return objects.size() == 1 ? std::stof (objects.front()) : std::nanf ("");
}

// Only queues a plain value of 0 for each macro id. The messages reach the plug-in with the next
// run(), so callers render before the values matter.
void zeroTheMacros (Lv2Instance& instance)
{
    for (const auto* id : macroParameterIds)
        instance.setParameter (id->toStdString(), 0.0f);
}

// Presets are matched by label: the factory preset's name at programIndex is compared with each
// label the bundle declares, and the first equal label wins. No match returns an empty string.
std::string presetUriFor (int programIndex)
{
    const auto name = nightmoor::getFactoryPresets()[(size_t) programIndex].name.toStdString();

    for (const auto& [label, uri] : world().presets())
        if (label == name)
            return uri;

    return {};
}

// The URI node is freed when this returns. The loaded state belongs to the StatePtr, which
// releases it with lilv_state_free.
StatePtr presetState (int programIndex)
{
    auto& w = world();
    const auto node = w.uri (presetUriFor (programIndex));
    return StatePtr { lilv_state_new_from_world (w.world, &w.urids.mapFeatureData, node.get()) };
}

// Used only to print both states when a comparison fails. lilv_state_to_string allocates the text,
// which is copied and then released with lilv_free; a null result becomes an empty string.
std::string asText (const LilvState& state)
{
    auto& w = world();
    auto* text = lilv_state_to_string (w.world, &w.urids.mapFeatureData, &w.urids.unmapFeatureData, &state, "urn:nightmoor:state", nullptr);
    const std::string result = text != nullptr ? text : "";
    lilv_free (text);
    return result;
}

// Gives each state test its own fresh folder under the temp directory. deleteRecursively removes
// it together with every file saved into it, also when an ASSERT leaves the test early.
struct TemporaryFolder
{
    TemporaryFolder()
        : folder (juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("nightmoor-lv2-state", {}, false))
    {
        folder.createDirectory();
    }

    ~TemporaryFolder() { folder.deleteRecursively(); }

    juce::File folder;
};
} // namespace

// Checks four things. The bundle declares an instrument. Every feature it requires is one
// Lv2Instance supplies. It has exactly two audio outputs and no audio inputs. Exactly one port is
// an atom input that accepts MIDI events.
TEST (Lv2Host, DescribesAnInstrumentWhoseRequirementsTheHostMeets)
{
    auto& w = world();
    const auto pluginUri = w.uri (w.pluginUri);
    EXPECT_TRUE (w.ask (pluginUri.get(), rdfType, lv2 ("InstrumentPlugin")));

    auto* name = lilv_plugin_get_name (w.plugin);
    ASSERT_NE (name, nullptr);
    EXPECT_STREQ (lilv_node_as_string (name), "Nightmoor Sway");
    lilv_node_free (name);

    // Must list the features Lv2Instance hands to the plug-in. If the bundle starts requiring
    // anything else, this loop names it instead of instantiation failing later.
    const std::set<std::string> supplied { LV2_URID__map, LV2_URID__unmap, LV2_OPTIONS__options, LV2_BUF_SIZE__boundedBlockLength };
    auto* required = lilv_plugin_get_required_features (w.plugin);

    LILV_FOREACH (nodes, i, required)
        EXPECT_EQ (supplied.count (lilv_node_as_uri (lilv_nodes_get (required, i))), 1u)
            << "unsupported required feature " << lilv_node_as_uri (lilv_nodes_get (required, i));

    lilv_nodes_free (required);

    const auto audio = w.uri (lv2 ("AudioPort")), input = w.uri (lv2 ("InputPort")), output = w.uri (lv2 ("OutputPort"));
    const auto atom = w.uri (LV2_ATOM__AtomPort), midi = w.uri (LV2_MIDI__MidiEvent);
    EXPECT_EQ (lilv_plugin_get_num_ports_of_class (w.plugin, audio.get(), output.get(), nullptr), 2u);
    EXPECT_EQ (lilv_plugin_get_num_ports_of_class (w.plugin, audio.get(), input.get(), nullptr), 0u);

    int midiInputs = 0;

    for (uint32_t i = 0; i < lilv_plugin_get_num_ports (w.plugin); ++i)
    {
        const auto* port = lilv_plugin_get_port_by_index (w.plugin, i);
        // Adds the bool, so a port counts only when it is an atom port, an input and MIDI-capable
        // all at once.
        midiInputs += lilv_port_is_a (w.plugin, port, atom.get()) && lilv_port_is_a (w.plugin, port, input.get())
                      && lilv_port_supports_event (w.plugin, port, midi.get());
    }

    EXPECT_EQ (midiInputs, 1);
}

TEST (Lv2Host, NamesItsMakerAndDescribesItselfInOneLine)
{
    auto& w = world();

    // Copies the node's text and frees the node, since these lilv getters return a new node. Null,
    // for an absent field, becomes "" so the comparison fails with a readable value.
    const auto text = [] (LilvNode* node)
    {
        const std::string result = node != nullptr ? lilv_node_as_string (node) : "";
        lilv_node_free (node);
        return result;
    };

    EXPECT_EQ (text (lilv_plugin_get_author_name (w.plugin)), "Kovrin Labs");
    EXPECT_EQ (text (lilv_plugin_get_author_homepage (w.plugin)), nightmoor::maker::webSite.toStdString());
    // A bare address would be read as a path relative to the bundle.
    EXPECT_EQ (text (lilv_plugin_get_author_email (w.plugin)), "mailto:" + nightmoor::maker::email.toStdString());

    const auto pluginUri = w.uri (w.pluginUri);
    // The description must be exactly one literal, on a single line, must not contain the
    // plug-in's name and must be over 20 characters.
    const auto descriptions = w.objectsOf (pluginUri.get(), "http://usefulinc.com/ns/doap#description");
    ASSERT_EQ (descriptions.size(), 1u);
    EXPECT_EQ (descriptions.front().find ('\n'), std::string::npos);
    EXPECT_EQ (descriptions.front().find ("Nightmoor Sway"), std::string::npos) << "the description repeats the name";
    EXPECT_GT (descriptions.front().size(), 20u);
}

TEST (Lv2Host, ShowsTheElevenParametersWithTheProcessorsRangesAndDefaults)
{
    auto& w = world();
    const auto pluginUri = w.uri (w.pluginUri);
    const auto writable = w.objectsOf (pluginUri.get(), LV2_PATCH__writable);
    const auto readable = w.objectsOf (pluginUri.get(), LV2_PATCH__readable);
    // Compared as sets, so order and repeats don't matter, only that both lists name the same
    // parameters.
    EXPECT_EQ (std::set<std::string> (writable.begin(), writable.end()), std::set<std::string> (readable.begin(), readable.end()));

    NightmoorSwayAudioProcessor processor;
    const auto& parameters = processor.getParameters();
    ASSERT_EQ (writable.size(), (size_t) parameters.size());

    for (auto* parameter : parameters)
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);
        ASSERT_NE (ranged, nullptr);
        const auto id = ranged->getParameterID().toStdString();
        const auto uri = w.pluginUri + ":" + id;
        ASSERT_EQ (std::count (writable.begin(), writable.end(), uri), 1) << id;

        const auto node = w.uri (uri);
        const auto label = w.objectsOf (node.get(), rdfsLabel);
        ASSERT_EQ (label.size(), 1u) << id;
        EXPECT_EQ (label.front(), ranged->getName (100).toStdString());

        const auto& range = ranged->getNormalisableRange();
        EXPECT_FLOAT_EQ (numberOf (w.objectsOf (node.get(), lv2 ("minimum"))), range.start) << id;
        EXPECT_FLOAT_EQ (numberOf (w.objectsOf (node.get(), lv2 ("maximum"))), range.end) << id;
        EXPECT_FLOAT_EQ (numberOf (w.objectsOf (node.get(), lv2 ("default"))), ranged->convertFrom0to1 (ranged->getDefaultValue())) << id;
    }
}

TEST (Lv2Host, OffersTheThirtyFourProgramsAsPresetsThatMoveTheMacros)
{
    const auto& bank = nightmoor::getFactoryPresets();
    const auto presets = world().presets();
    ASSERT_EQ (presets.size(), bank.size());

    // Multisets keep repeats, so a name that appears twice in the bank must also be the label of
    // two presets.
    std::multiset<std::string> labels, names;
    for (const auto& preset : presets)
        labels.insert (preset.first);
    for (const auto& preset : bank)
        names.insert (preset.name.toStdString());
    EXPECT_EQ (labels, names);

    // The plug-in reports only the parameters a preset changed, so a macro that stays put
    // keeps the value of the program before.
    Lv2Instance instance { world(), 48000.0, 256 };
    int previous = 0;

    // Programs are visited out of order, so each preset is restored on top of a different one.
    // previous starts at 0: the fresh instance is taken to hold program 0's macros.
    for (int program : { 7, 0, 33, 12, 5, 26, 19, 30 })
    {
        const auto state = presetState (program);
        ASSERT_NE (state, nullptr) << program;
        // Cleared before each restore, so any value found afterwards was reported by this preset's
        // restore and run.
        instance.reportedParameters.clear();
        instance.restoreState (*state);
        instance.run (64);

        for (size_t m = 0; m < macroParameterIds.size(); ++m)
        {
            const auto id = macroParameterIds[m]->toStdString();
            const auto it = instance.reportedParameters.find (id);
            const auto value = it != instance.reportedParameters.end() ? it->second : presetMacroPercent (previous, m);
            // A tolerance of 0.051 accepts values within 0.05 of the bank's percentage.
            EXPECT_NEAR (value, presetMacroPercent (program, m), 0.051f) << "program " << program << ", " << id;
        }

        previous = program;
    }
}

TEST (Lv2Host, AMidiProgramChangeCutsTheNoteAndTheHostHearsTheNewPresetsMacros)
{
    Lv2Instance instance { world(), 48000.0, 256 };
    instance.render (0.05, 256);
    instance.noteOn (heldNote, 100);
    instance.render (0.3, 256);

    // Numbers past the bank change nothing; 19 does, from its sample on.
    instance.programChange (34, 10);
    instance.programChange (19, 100);
    instance.reportedParameters.clear();
    const auto changed = instance.render (0.05, 256);
    EXPECT_LT (peakOf (changed.data() + 2400, (int) changed.size() - 2400), 0.01f) << "the note faded out and was cut";

    // The macros reach the host from the plug-in's message thread, a moment later.
    for (int i = 0; i < 200 && instance.reportedParameters.size() < macroParameterIds.size(); ++i)
    {
        std::this_thread::sleep_for (std::chrono::milliseconds (10));
        instance.run (256);
    }

    for (size_t m = 0; m < macroParameterIds.size(); ++m)
    {
        const auto id = macroParameterIds[m]->toStdString();
        ASSERT_EQ (instance.reportedParameters.count (id), 1u) << id;
        EXPECT_NEAR (instance.reportedParameters[id], presetMacroPercent (19, m), 0.051f) << id;
    }
}

TEST (Lv2Host, PlaysMidiAtItsPitchAtBothRatesAndFallsSilentAfterTheNoteOff)
{
    for (const double rate : { 44100.0, 48000.0 })
    {
        const auto what = std::to_string ((int) rate) + " Hz";
        Lv2Instance instance { world(), rate, 512 };
        zeroTheMacros (instance);
        instance.render (0.1, 512);

        // The note starts at its frame inside the block, not at the block's start.
        const auto blockStart = instance.left.size();
        instance.noteOn (heldNote, 127, 100);
        instance.run (512);
        // With the note at frame 100 of a 512-frame block, frames 0 to 99 must stay below 1e-6 and
        // the other 412 must sound.
        EXPECT_LT (peakOf (instance.left.data() + blockStart, 100), 1.0e-6f) << what;
        EXPECT_GT (peakOf (instance.left.data() + blockStart + 100, 412), 1.0e-3f) << what;

        // Hosts may run shorter blocks than the bound they promised.
        std::vector<float> held;
        // Each third of the held time uses a different block size, down to 37 frames, all within
        // the 512-frame bound given at instantiation.
        for (const int block : { 512, 100, 37 })
        {
            const auto part = instance.render (heldSeconds / 3, block);
            held.insert (held.end(), part.begin(), part.end());
        }

        expectHeldNoteSounds (held, rate, what);
        expectAllFinite (instance.right, what);

        instance.noteOff (heldNote);
        expectSilenceAfterRelease (instance.render (releaseSeconds, 512), rate, what);
    }
}

TEST (Lv2Host, MasterVolumeAndTheHostsBypassReachTheSound)
{
    // The same note at two master volumes, in two instances. Their random detune makes the
    // note beat differently, so the levels are compared over whole seconds; over many runs
    // the difference spread from about 21 to 27 dB.
    const auto rate = 48000.0;
    std::vector<float> levels;

    for (const float volume : { 0.0f, -24.0f })
    {
        Lv2Instance instance { world(), rate, 256 };
        zeroTheMacros (instance);
        instance.setParameter (nightmoor::ParamID::outputGain.toStdString(), volume);
        instance.noteOn (heldNote, 127);
        const auto held = instance.render (2.5, 256);
        // Measures the last two seconds of the 2.5 rendered. At 48 kHz that is 96000 samples
        // starting at 120000 - 96000 = 24000, past the note's onset.
        levels.push_back ((float) levelDb (held, held.size() - 2 * (size_t) rate, 2 * (size_t) rate));
    }

    // A 24 dB drop in the volume parameter must show as a 24 dB drop in level, within 6 dB either
    // way.
    EXPECT_NEAR (levels[0] - levels[1], 24.0f, 6.0f);

    Lv2Instance instance { world(), rate, 256 };
    instance.noteOn (heldNote, 127);
    instance.render (0.3, 256);
    instance.setEnabled (false);
    const auto bypassed = instance.render (0.2, 256);
    // Skips 0.01 * 48000 = 480 samples; everything after that must be exactly zero.
    const auto faded = (size_t) (0.01 * rate); // the sound fades out over 8 ms
    EXPECT_EQ (peakOf (bypassed.data() + faded, (int) (bypassed.size() - faded)), 0.0f);

    // The held note was kept through the bypass.
    instance.setEnabled (true);
    const auto back = instance.render (0.3, 256);
    EXPECT_GT (levelDb (back, 0, back.size()), -40.0);
}

TEST (Lv2Host, StateSavedByTheHostComesBackInAFreshInstance)
{
    auto& w = world();
    const int program = 7;
    Lv2Instance original { w, 48000.0, 256 };
    // The preset is restored and run first, so the three changes below are applied on top of
    // program 7.
    original.restoreState (*presetState (program));
    original.run (64);
    original.setParameter ("sway", 12.3f);
    original.setParameter ("output_gain", -6.0f);
    original.setParameter ("theme", 1.0f);
    original.run (64);

    // Saved to disk as a host does with a session, then read back from the file.
    TemporaryFolder temporary;
    const auto folder = temporary.folder.getFullPathName().toStdString();
    // The three settings above reached the plug-in in the previous run, so the saved state
    // includes them.
    const auto saved = original.saveState (folder);
    ASSERT_NE (saved, nullptr);
    // Written to state.ttl inside the folder; lilv_state_save returns 0 on success. Reading it
    // back from the file checks the on-disk form, not only the state in memory.
    ASSERT_EQ (lilv_state_save (w.world, &w.urids.mapFeatureData, &w.urids.unmapFeatureData, saved.get(), nullptr,
                                folder.c_str(), "state.ttl"),
               0);
    const StatePtr loaded { lilv_state_new_from_file (w.world, &w.urids.mapFeatureData, nullptr, (folder + "/state.ttl").c_str()) };
    ASSERT_NE (loaded, nullptr);

    // A different sample rate and block size, so the restored values can't depend on them.
    Lv2Instance restored { w, 44100.0, 512 };
    restored.restoreState (*loaded);
    restored.run (64);

    const auto& reported = restored.reportedParameters;
    ASSERT_EQ (reported.count ("sway"), 1u);
    EXPECT_NEAR (reported.at ("sway"), 12.3f, 0.051f);
    ASSERT_EQ (reported.count ("output_gain"), 1u);
    EXPECT_NEAR (reported.at ("output_gain"), -6.0f, 0.051f);
    ASSERT_EQ (reported.count ("theme"), 1u);
    EXPECT_EQ (reported.at ("theme"), 1.0f);

    // Index 0 is left out of this loop. Any other macro the plug-in didn't report is taken at
    // program 0's value, the fresh instance's starting point, and must equal program 7's.
    for (size_t m = 1; m < macroParameterIds.size(); ++m)
    {
        const auto id = macroParameterIds[m]->toStdString();
        const auto value = reported.count (id) != 0 ? reported.at (id) : presetMacroPercent (0, m);
        EXPECT_NEAR (value, presetMacroPercent (program, m), 0.051f) << id;
    }

    // Saving the restored instance gives the same state again, program index included.
    const auto again = restored.saveState();
    // Saved without a folder this time; lilv_state_equals must still find it equal to the state
    // saved to disk. Both are printed as text when it doesn't.
    EXPECT_TRUE (lilv_state_equals (again.get(), saved.get())) << asText (*again) << "\n" << asText (*saved);
}

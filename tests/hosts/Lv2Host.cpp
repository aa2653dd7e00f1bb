/*
 * A small LV2 host for the tests, built on lilv. UridMap hands the plug-in integer ids for URIs
 * and maps them back; Lv2World loads the bundle, finds and verifies the plug-in and lists its
 * presets; Lv2Instance instantiates it with buffer-size options, connects every port and runs it
 * block by block. MIDI and parameter events are forged into one input atom sequence that stays
 * open across calls until run closes it, so everything meant for a block must be sent before that
 * block's run. Output audio accumulates in left and right, and patch:Set floats the plug-in sends
 * back land in reportedParameters.
 */
#include "hosts/Lv2Host.h"

#include <lv2/buf-size/buf-size.h>
#include <lv2/midi/midi.h>
#include <lv2/options/options.h>
#include <lv2/parameters/parameters.h>
#include <lv2/patch/patch.h>
#include <lv2/presets/presets.h>
#include <lv2/resize-port/resize-port.h>

#include <algorithm>
#include <stdexcept>

namespace nightmoor::test
{
namespace
{
// Prefix for the lv2core class names core() builds, such as AudioPort and InputPort.
constexpr auto lv2Core = "http://lv2plug.in/ns/lv2core#";

std::string core (const char* name) { return std::string (lv2Core) + name; }
} // namespace

//==============================================================================
UridMap::UridMap()
{
    // The handle is this object's address, so these feature structs work only while the UridMap
    // stays where it is.
    mapFeatureData.handle = this;
    mapFeatureData.map = [] (LV2_URID_Map_Handle handle, const char* uri) { return static_cast<UridMap*> (handle)->map (uri); };
    unmapFeatureData.handle = this;
    unmapFeatureData.unmap = [] (LV2_URID_Unmap_Handle handle, LV2_URID urid) { return static_cast<UridMap*> (handle)->unmap (urid); };
}

LV2_URID UridMap::map (const char* uri)
{
    // Ids are handed out in order of first sight from 1, since LV2 keeps 0 for no id: the first
    // URI gets 1, a second gets 2, and asking for the first again returns 1 without growing uris.
    const auto [it, inserted] = ids.emplace (uri, (LV2_URID) (uris.size() + 1));

    if (inserted)
        uris.emplace_back (uri);

    return it->second;
}

const char* UridMap::unmap (LV2_URID urid) const
{
    // Id n reads uris[n - 1]; 0 and ids never handed out give nullptr.
    return urid >= 1 && urid <= uris.size() ? uris[urid - 1].c_str() : nullptr;
}

//==============================================================================
Lv2World::Lv2World (const std::string& bundlePath, const std::string& uriOfPlugin)
    : world (lilv_world_new()), pluginUri (uriOfPlugin)
{
    // LV2 bundle URIs are directory URIs, which must end in a slash.
    auto bundleUri = NodePtr { lilv_new_file_uri (world, nullptr, (bundlePath + "/").c_str()) };
    lilv_world_load_bundle (world, bundleUri.get());

    const auto wanted = uri (pluginUri);
    // Null when the bundle holds no plug-in with that URI, which the check below turns into an
    // exception.
    plugin = lilv_plugins_get_by_uri (lilv_world_get_all_plugins (world), wanted.get());

    // Verifying also loads the plug-in's own data file, not only the bundle's manifest.
    if (plugin == nullptr || ! lilv_plugin_verify (plugin))
        throw std::runtime_error ("no valid plug-in " + pluginUri + " in " + bundlePath);
}

Lv2World::~Lv2World() { lilv_world_free (world); }

NodePtr Lv2World::uri (const std::string& text) const { return NodePtr { lilv_new_uri (world, text.c_str()) }; }

bool Lv2World::ask (const LilvNode* subject, const std::string& predicate, const std::string& object) const
{
    // The temporary predicate and object nodes last until the end of this full expression, so they
    // are alive for the whole query.
    return lilv_world_ask (world, subject, uri (predicate).get(), uri (object).get());
}

std::vector<std::string> Lv2World::objectsOf (const LilvNode* subject, const std::string& predicate) const
{
    std::vector<std::string> result;
    // A null object matches every object of this subject and predicate.
    auto* nodes = lilv_world_find_nodes (world, subject, uri (predicate).get(), nullptr);

    LILV_FOREACH (nodes, i, nodes)
        result.emplace_back (lilv_node_as_string (lilv_nodes_get (nodes, i)));

    // The strings were already copied into result, so freeing the collection here is what keeps it
    // from leaking.
    lilv_nodes_free (nodes);
    return result;
}

std::vector<std::pair<std::string, std::string>> Lv2World::presets() const
{
    std::vector<std::pair<std::string, std::string>> result;
    const auto presetClass = uri (LV2_PRESETS__Preset);
    const auto label = uri ("http://www.w3.org/2000/01/rdf-schema#label");
    // Resources of class preset related to this plug-in; their contents are not loaded yet.
    auto* related = lilv_plugin_get_related (plugin, presetClass.get());

    LILV_FOREACH (nodes, i, related)
    {
        const auto* preset = lilv_nodes_get (related, i);
        // Loads the preset's own description so its label can be found.
        lilv_world_load_resource (world, preset);
        auto* name = lilv_world_get (world, preset, label.get(), nullptr);
        // Pairs of label and preset URI, with an empty label when the preset has none.
        result.emplace_back (name != nullptr ? lilv_node_as_string (name) : "", lilv_node_as_uri (preset));
        lilv_node_free (name);
    }

    lilv_nodes_free (related);
    return result;
}

//==============================================================================
Lv2Instance::Lv2Instance (Lv2World& world, double rate, int maxBlock)
    : sampleRate (rate), maxBlockSize (maxBlock), host (world)
{
    auto& urids = host.urids;
    midiEvent = urids.map (LV2_MIDI__MidiEvent);
    atomFloat = urids.map (LV2_ATOM__Float);
    atomChunk = urids.map (LV2_ATOM__Chunk);
    atomSequence = urids.map (LV2_ATOM__Sequence);
    patchSet = urids.map (LV2_PATCH__Set);
    patchProperty = urids.map (LV2_PATCH__property);
    patchValue = urids.map (LV2_PATCH__value);
    lv2_atom_forge_init (&forge, &urids.mapFeatureData);

    const auto* plugin = host.plugin;
    const auto minimumSize = host.uri (LV2_RESIZE_PORT__minimumSize);
    // 8192 bytes unless some port asks for more through resize-port:minimumSize.
    size_t largestAtom = 8192;

    for (uint32_t i = 0; i < lilv_plugin_get_num_ports (plugin); ++i)
    {
        if (auto* size = lilv_port_get (plugin, lilv_plugin_get_port_by_index (plugin, i), minimumSize.get()))
        {
            largestAtom = std::max (largestAtom, (size_t) lilv_node_as_int (size));
            lilv_node_free (size);
        }
    }

    // 1024 bytes of headroom above the largest request: a port asking 16384 gives 17408 bytes.
    atomBytes = largestAtom + 1024;
    // These values live in members because the options below point at them, and the plug-in may
    // read them for as long as it exists.
    blockLengthOption = maxBlockSize;
    sampleRateOption = (float) sampleRate;
    sequenceSizeOption = (int32_t) atomBytes;

    const auto intType = urids.map (LV2_ATOM__Int);
    const auto floatType = atomFloat;
    // The final all-zero entry ends the options list.
    options = {
        { LV2_OPTIONS_INSTANCE, 0, urids.map (LV2_BUF_SIZE__maxBlockLength), sizeof (int32_t), intType, &blockLengthOption },
        { LV2_OPTIONS_INSTANCE, 0, urids.map (LV2_BUF_SIZE__minBlockLength), sizeof (int32_t), intType, &minBlockLengthOption },
        { LV2_OPTIONS_INSTANCE, 0, urids.map (LV2_BUF_SIZE__sequenceSize), sizeof (int32_t), intType, &sequenceSizeOption },
        { LV2_OPTIONS_INSTANCE, 0, urids.map (LV2_PARAMETERS__sampleRate), sizeof (float), floatType, &sampleRateOption },
        { LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr },
    };

    // boundedBlockLength promises the plug-in no block longer than maxBlockLength; run throws
    // rather than break that.
    featureData = {
        { LV2_URID__map, &urids.mapFeatureData },
        { LV2_URID__unmap, &urids.unmapFeatureData },
        { LV2_OPTIONS__options, options.data() },
        { LV2_BUF_SIZE__boundedBlockLength, nullptr },
    };

    for (auto& feature : featureData)
        features.push_back (&feature);

    // The plug-in reads the feature list up to this null.
    features.push_back (nullptr);

    instance = lilv_plugin_instantiate (plugin, sampleRate, features.data());

    if (instance == nullptr)
        throw std::runtime_error ("the plug-in refused to instantiate");

    // uint64_t words keep atoms 8-byte aligned; the extra word rounds up, so 17408 bytes take 2177
    // words.
    atomIn.assign (atomBytes / sizeof (uint64_t) + 1, 0);
    atomOut.assign (atomBytes / sizeof (uint64_t) + 1, 0);

    const auto audioClass = host.uri (core ("AudioPort"));
    const auto controlClass = host.uri (core ("ControlPort"));
    const auto atomClass = host.uri (LV2_ATOM__AtomPort);
    const auto inputClass = host.uri (core ("InputPort"));

    // Keeps the output buffers in place before handing out their addresses.
    audioOutputs.reserve (lilv_plugin_get_num_ports (plugin));

    for (uint32_t i = 0; i < lilv_plugin_get_num_ports (plugin); ++i)
    {
        const auto* port = lilv_plugin_get_port_by_index (plugin, i);
        const auto isInput = lilv_port_is_a (plugin, port, inputClass.get());

        if (lilv_port_is_a (plugin, port, audioClass.get()))
        {
            if (isInput)
                throw std::runtime_error ("an instrument with an audio input");

            // Each audio output holds one full block; run copies outputs 0 and 1 as left and
            // right.
            audioOutputs.emplace_back ((size_t) maxBlockSize, 0.0f);
            lilv_instance_connect_port (instance, i, audioOutputs.back().data());
        }
        else if (lilv_port_is_a (plugin, port, controlClass.get()))
        {
            LilvNode* defaultValue = nullptr;
            lilv_port_get_range (plugin, port, &defaultValue, nullptr, nullptr);
            // A control starts at its port's default, or 0 when the port declares none.
            controls.push_back ({ lilv_node_as_string (lilv_port_get_symbol (plugin, port)),
                                  defaultValue != nullptr ? lilv_node_as_float (defaultValue) : 0.0f });
            lilv_node_free (defaultValue);
            lilv_instance_connect_port (instance, i, &controls.back().value);
        }
        else if (lilv_port_is_a (plugin, port, atomClass.get()))
        {
            // Every atom input shares atomIn and every atom output shares atomOut.
            lilv_instance_connect_port (instance, i, isInput ? atomIn.data() : atomOut.data());
        }
    }

    // Activation comes after every port is connected; the destructor deactivates before freeing.
    lilv_instance_activate (instance);
}

Lv2Instance::~Lv2Instance()
{
    lilv_instance_deactivate (instance);
    lilv_instance_free (instance);
}

void Lv2Instance::beginInputSequence()
{
    // An open sequence keeps collecting, so several events can go into one block.
    if (sequenceOpen)
        return;

    // Each new sequence starts again at the head of atomIn, overwriting the previous block's
    // events.
    lv2_atom_forge_set_buffer (&forge, reinterpret_cast<uint8_t*> (atomIn.data()), atomBytes);
    lv2_atom_forge_sequence_head (&forge, &sequenceFrame, 0);
    sequenceOpen = true;
}

void Lv2Instance::sendMidi (const uint8_t* message, uint32_t size, int frame)
{
    beginInputSequence();
    // Frame is the event's offset within the next block run.
    lv2_atom_forge_frame_time (&forge, frame);
    lv2_atom_forge_atom (&forge, size, midiEvent);
    lv2_atom_forge_write (&forge, message, size);
}

void Lv2Instance::noteOn (int note, int velocity, int frame)
{
    // Note and velocity are cut to a byte, so callers keep them in 0 to 127; 0x90 is note-on on
    // the first channel.
    const uint8_t message[] = { 0x90, (uint8_t) note, (uint8_t) velocity };
    sendMidi (message, sizeof (message), frame);
}

void Lv2Instance::noteOff (int note, int frame)
{
    const uint8_t message[] = { 0x80, (uint8_t) note, 0 };
    sendMidi (message, sizeof (message), frame);
}

void Lv2Instance::programChange (int program, int frame)
{
    // Program change is a two-byte message with no data byte after the program.
    const uint8_t message[] = { 0xc0, (uint8_t) program };
    sendMidi (message, sizeof (message), frame);
}

void Lv2Instance::setParameter (const std::string& parameterId, float plainValue, int frame)
{
    beginInputSequence();
    LV2_Atom_Forge_Frame object;
    lv2_atom_forge_frame_time (&forge, frame);
    lv2_atom_forge_object (&forge, &object, 0, patchSet);
    lv2_atom_forge_key (&forge, patchProperty);
    // The property is the plug-in URI, a colon and the parameter id, the same prefix
    // readOutputSequence strips from what comes back.
    lv2_atom_forge_urid (&forge, host.urids.map ((host.pluginUri + ":" + parameterId).c_str()));
    lv2_atom_forge_key (&forge, patchValue);
    lv2_atom_forge_float (&forge, plainValue);
    lv2_atom_forge_pop (&forge, &object);
}

void Lv2Instance::setEnabled (bool enabled)
{
    // The change reaches the plug-in at the next run, through the connected control port.
    for (auto& control : controls)
        if (control.symbol == "enabled")
            control.value = enabled ? 1.0f : 0.0f;
}

void Lv2Instance::run (int numFrames)
{
    if (numFrames > maxBlockSize)
        throw std::logic_error ("block longer than promised to the plug-in");

    // Opening before closing means a block with no queued events still gets an empty, well-formed
    // sequence.
    beginInputSequence();
    lv2_atom_forge_pop (&forge, &sequenceFrame);
    sequenceOpen = false;

    // The output port learns its capacity from the atom header the host leaves in it.
    auto* out = reinterpret_cast<LV2_Atom*> (atomOut.data());
    // Size is the capacity less the header; the plug-in overwrites it with what it writes.
    out->size = (uint32_t) (atomBytes - sizeof (LV2_Atom));
    out->type = atomChunk;

    lilv_instance_run (instance, (uint32_t) numFrames);

    // Both channels only grow, across every run for the life of the instance.
    left.insert (left.end(), audioOutputs[0].begin(), audioOutputs[0].begin() + numFrames);
    right.insert (right.end(), audioOutputs[1].begin(), audioOutputs[1].begin() + numFrames);
    readOutputSequence();
}

void Lv2Instance::readOutputSequence()
{
    const auto* sequence = reinterpret_cast<const LV2_Atom_Sequence*> (atomOut.data());

    // If the plug-in wrote nothing, the chunk header from run is still there and there is nothing
    // to read.
    if (sequence->atom.type != atomSequence)
        return;

    const auto prefix = host.pluginUri + ":";

    for (auto* event = lv2_atom_sequence_begin (&sequence->body);
         ! lv2_atom_sequence_is_end (&sequence->body, sequence->atom.size, event);
         event = lv2_atom_sequence_next (event))
    {
        const auto* object = reinterpret_cast<const LV2_Atom_Object*> (&event->body);

        // Only patch:Set objects carry parameter reports.
        if (! lv2_atom_forge_is_object_type (&forge, event->body.type) || object->body.otype != patchSet)
            continue;

        const LV2_Atom* property = nullptr;
        const LV2_Atom* value = nullptr;
        lv2_atom_object_get (object, patchProperty, &property, patchValue, &value, 0);

        if (property == nullptr || value == nullptr || value->type != atomFloat)
            continue;

        const std::string uri = host.urids.unmap (reinterpret_cast<const LV2_Atom_URID*> (property)->body);

        // rfind at position 0 is a starts-with test; a later event for the same id overwrites an
        // earlier one.
        if (uri.rfind (prefix, 0) == 0)
            reportedParameters[uri.substr (prefix.size())] = reinterpret_cast<const LV2_Atom_Float*> (value)->body;
    }
}

std::vector<float> Lv2Instance::render (double seconds, int blockSize)
{
    const auto start = left.size();
    // Frames are truncated; one second at 44100 Hz in blocks of 512 runs 86 full blocks and a last
    // one of 68. A block size above maxBlockSize makes run throw.
    auto remaining = (int) (seconds * sampleRate);

    while (remaining > 0)
    {
        const auto n = std::min (blockSize, remaining);
        run (n);
        remaining -= n;
    }

    // Only the left channel of this render is returned.
    return { left.begin() + (std::ptrdiff_t) start, left.end() };
}

//==============================================================================
const void* Lv2Instance::portValueForState (const char* symbol, void* self, uint32_t* size, uint32_t* type)
{
    // Called by lilv while saving state; each control port's value is reported as a float atom.
    auto& me = *static_cast<Lv2Instance*> (self);

    for (auto& control : me.controls)
    {
        if (control.symbol == symbol)
        {
            *size = sizeof (float);
            *type = me.atomFloat;
            return &control.value;
        }
    }

    *size = 0;
    *type = 0;
    // An unknown symbol reports no value, with size and type zero.
    return nullptr;
}

void Lv2Instance::setPortValueFromState (const char* symbol, void* self, const void* value, uint32_t size, uint32_t type)
{
    auto& me = *static_cast<Lv2Instance*> (self);

    // Values that are not single float atoms are ignored.
    if (size != sizeof (float) || type != me.atomFloat)
        return;

    for (auto& control : me.controls)
        if (control.symbol == symbol)
            control.value = *static_cast<const float*> (value);
}

StatePtr Lv2Instance::saveState (const std::string& saveDirectory)
{
    // An empty directory is passed as null; otherwise it serves as copy, link and save directory,
    // with no scratch directory.
    const auto* directory = saveDirectory.empty() ? nullptr : saveDirectory.c_str();
    return StatePtr { lilv_state_new_from_instance (host.plugin, instance, &host.urids.mapFeatureData, nullptr,
                                                    directory, directory, directory, portValueForState, this, 0,
                                                    features.data()) };
}

void Lv2Instance::restoreState (const LilvState& state)
{
    // Port values come back through setPortValueFromState and reach the plug-in at the next run.
    lilv_state_restore (&state, instance, setPortValueFromState, this, 0, features.data());
}
} // namespace nightmoor::test

#pragma once

// The LV2 headers' iteration macros trip -Wparentheses.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wparentheses"
#include <lilv/lilv.h>
#include <lv2/atom/forge.h>
#include <lv2/atom/util.h>
#include <lv2/options/options.h>
#include <lv2/urid/urid.h>
#pragma GCC diagnostic pop

#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

// A small LV2 host on top of lilv, just enough to load a built instrument bundle the way
// a plug-in host does: discovery from the bundle's own metadata, the features the bundle
// requires, MIDI and parameter messages through the control atom port, parameter reports
// read back from the output atom port, presets and state through lilv.
namespace nightmoor::test
{
class UridMap
{
public:
    UridMap();
    UridMap (const UridMap&) = delete;
    UridMap& operator= (const UridMap&) = delete;

    LV2_URID map (const char* uri);
    const char* unmap (LV2_URID urid) const;

    LV2_URID_Map mapFeatureData;
    LV2_URID_Unmap unmapFeatureData;

private:
    std::map<std::string, LV2_URID> ids;
    std::deque<std::string> uris; // a deque keeps the strings in place as it grows
};

// Owns a lilv node for the lifetime of a scope.
struct NodePtr
{
    explicit NodePtr (LilvNode* n = nullptr) : node (n) {}
    NodePtr (NodePtr&& other) noexcept : node (other.node) { other.node = nullptr; }
    NodePtr (const NodePtr&) = delete;
    ~NodePtr() { lilv_node_free (node); }
    const LilvNode* get() const { return node; }
    LilvNode* node;
};

struct StateDeleter
{
    void operator() (LilvState* state) const { lilv_state_free (state); }
};

using StatePtr = std::unique_ptr<LilvState, StateDeleter>;

class Lv2World
{
public:
    // Loads only the given bundle (not the system's plug-in folders), so a stale
    // installed copy can never be picked up instead of the fresh build.
    Lv2World (const std::string& bundlePath, const std::string& pluginUri);
    ~Lv2World();

    NodePtr uri (const std::string& text) const;
    bool ask (const LilvNode* subject, const std::string& predicate, const std::string& object) const;
    std::vector<std::string> objectsOf (const LilvNode* subject, const std::string& predicate) const;

    // Every preset the bundle relates to the plug-in, as (label, preset URI).
    std::vector<std::pair<std::string, std::string>> presets() const;

    LilvWorld* world = nullptr;
    const LilvPlugin* plugin = nullptr;
    std::string pluginUri;
    UridMap urids;
};

class Lv2Instance
{
public:
    Lv2Instance (Lv2World& world, double sampleRate, int maxBlockSize);
    ~Lv2Instance();
    Lv2Instance (const Lv2Instance&) = delete;
    Lv2Instance& operator= (const Lv2Instance&) = delete;

    // Events for the next run(), at a frame inside that block.
    void noteOn (int note, int velocity, int frame = 0);
    void noteOff (int note, int frame = 0);
    void programChange (int program, int frame = 0);
    void setParameter (const std::string& parameterId, float plainValue, int frame = 0);

    // The lv2:enabled control port (the host's bypass switch).
    void setEnabled (bool enabled);

    // Runs one block and appends its audio to left/right. Parameter reports that the
    // plug-in writes to its output port are collected into reportedParameters.
    void run (int numFrames);

    // Runs whole blocks (the last one shorter) and returns the left channel of the part
    // rendered by this call.
    std::vector<float> render (double seconds, int blockSize);

    StatePtr saveState (const std::string& saveDirectory = {});
    void restoreState (const LilvState& state);

    std::vector<float> left, right;
    std::map<std::string, float> reportedParameters; // parameter id -> plain value
    double sampleRate;
    int maxBlockSize;

private:
    struct ControlPort
    {
        std::string symbol;
        float value = 0.0f;
    };

    static const void* portValueForState (const char* symbol, void* self, uint32_t* size, uint32_t* type);
    static void setPortValueFromState (const char* symbol, void* self, const void* value, uint32_t size, uint32_t type);
    void beginInputSequence();
    void sendMidi (const uint8_t* message, uint32_t size, int frame);
    void readOutputSequence();

    Lv2World& host;
    LilvInstance* instance = nullptr;
    std::vector<LV2_Options_Option> options;
    std::vector<LV2_Feature> featureData;
    std::vector<const LV2_Feature*> features;
    int32_t blockLengthOption;
    int32_t minBlockLengthOption = 1;
    float sampleRateOption;
    int32_t sequenceSizeOption;

    std::vector<std::vector<float>> audioOutputs;
    std::deque<ControlPort> controls; // stable addresses: the plug-in keeps pointers to them
    std::vector<uint64_t> atomIn, atomOut;
    size_t atomBytes = 0;
    LV2_Atom_Forge forge;
    LV2_Atom_Forge_Frame sequenceFrame;
    bool sequenceOpen = false;

    LV2_URID midiEvent, atomFloat, atomChunk, atomSequence, patchSet, patchProperty, patchValue;
};
} // namespace nightmoor::test

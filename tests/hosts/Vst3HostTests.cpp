/*
 * Loads the built VST3 bundle through JUCE's VST3PluginFormat, the way a JUCE-based host does, and
 * compares what that host sees with the processor class compiled into the test. describe scans the
 * bundle, and load creates an instance, enables its buses and prepares it. Hosted parameters are
 * matched to the processor's own by position, and plain values are converted with the processor's
 * ranges. render pushes whole blocks with the MIDI in the first one only. pluginState digs the
 * processor's XML out of the host's saved block for direct comparison.
 */
#include "hosts/HostChecks.h"
#include "processor/PluginProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

using namespace nightmoor::test;

namespace
{
// Two parents up from the module folder; <bundle>.vst3/Contents/<architecture> gives
// <bundle>.vst3.
juce::String bundlePath()
{
    // The module sits in <bundle>.vst3/Contents/<architecture>/.
    return juce::File (NIGHTMOOR_VST3_MODULE_DIR).getParentDirectory().getParentDirectory().getFullPathName();
}

// Only a single found type counts; none or several return null, which the tests' ASSERT_NE turns
// into a failure. removeAndReturn takes the description out of the OwnedArray, so the array won't
// delete it.
std::unique_ptr<juce::PluginDescription> describe()
{
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> types;
    format.findAllTypesForFile (types, bundlePath());
    return types.size() == 1 ? std::unique_ptr<juce::PluginDescription> (types.removeAndReturn (0)) : nullptr;
}

// Returns null when the bundle can't be described. Any error text from instantiation fails the
// test without stopping it.
std::unique_ptr<juce::AudioPluginInstance> load (double rate, int block)
{
    const auto description = describe();

    if (description == nullptr)
        return nullptr;

    juce::VST3PluginFormat format;
    juce::String error;
    auto instance = format.createInstanceFromDescription (*description, rate, block, error);
    EXPECT_TRUE (error.isEmpty()) << error;

    if (instance != nullptr)
    {
        // Buses are enabled before prepareToPlay, so the instance is prepared with its two outputs
        // active.
        instance->enableAllBuses();
        instance->prepareToPlay (rate, block);
    }

    return instance;
}

// The processor's own parameter that a hosted parameter stands for, by position.
juce::RangedAudioParameter& reference (NightmoorSwayAudioProcessor& processor, int index)
{
    return *dynamic_cast<juce::RangedAudioParameter*> (processor.getParameters()[index]);
}

// Searches a freshly built processor for the id; returns -1 when no parameter has it.
int indexOf (const juce::String& parameterId)
{
    NightmoorSwayAudioProcessor processor;
    for (int i = 0; i < processor.getParameters().size(); ++i)
        if (reference (processor, i).getParameterID() == parameterId)
            return i;
    return -1;
}

// Converts with the processor's own range, so a normalised 0.5 on a -24 to 0 range reads as -12.
// This relies on the hosted parameters sharing the processor's order.
float plainValue (juce::AudioPluginInstance& instance, const juce::String& parameterId)
{
    NightmoorSwayAudioProcessor processor;
    const auto index = indexOf (parameterId);
    return reference (processor, index).convertFrom0to1 (instance.getParameters()[index]->getValue());
}

// The change is wrapped in a gesture, as a host's UI edit would be, and given to the host as the
// processor's normalised value.
void setPlainValue (juce::AudioPluginInstance& instance, const juce::String& parameterId, float value)
{
    NightmoorSwayAudioProcessor processor;
    const auto index = indexOf (parameterId);
    auto* parameter = instance.getParameters()[index];
    parameter->beginChangeGesture();
    parameter->setValueNotifyingHost (reference (processor, index).convertTo0to1 (value));
    parameter->endChangeGesture();
}

// Renders whole blocks; the MIDI goes into the first one. Returns the left channel.
std::vector<float> render (juce::AudioPluginInstance& instance, double seconds, int block, juce::MidiBuffer firstBlockMidi = {})
{
    juce::AudioBuffer<float> buffer (instance.getTotalNumOutputChannels(), block);
    std::vector<float> left;
    // The loop renders whole blocks, so the result can overshoot total by up to block - 1 samples.
    // For 0.01 s at 48 kHz, 480 are wanted and two 256-sample blocks give 512.
    const auto total = (size_t) (seconds * instance.getSampleRate());

    while (left.size() < total)
    {
        buffer.clear();
        instance.processBlock (buffer, firstBlockMidi);
        // firstBlockMidi is a copy, so clearing it after the first block sends the events once
        // without touching the caller's buffer.
        firstBlockMidi.clear();
        left.insert (left.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + block);
    }

    return left;
}

// The processor's own state inside the host's saved block: the host keeps the plug-in
// component's state there as Base64 text.
std::unique_ptr<juce::XmlElement> pluginState (juce::AudioPluginInstance& instance)
{
    juce::MemoryBlock block;
    instance.getStateInformation (block);
    const auto hostState = juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
    // Null when the host's block isn't XML or has no IComponent child; the caller's ASSERT_NE then
    // stops the test.
    const auto* component = hostState != nullptr ? hostState->getChildByName ("IComponent") : nullptr;

    if (component == nullptr)
        return nullptr;

    juce::MemoryBlock componentState;
    componentState.fromBase64Encoding (component->getAllSubText());
    return juce::AudioProcessor::getXmlFromBinary (componentState.getData(), (int) componentState.getSize());
}

// NaN for a missing PARAMETERS element or id, so the EXPECT_NEAR that uses it fails.
double savedValue (const juce::XmlElement& state, const juce::String& parameterId)
{
    if (const auto* parameters = state.getChildByName ("PARAMETERS"))
        if (const auto* param = parameters->getChildByAttribute ("id", parameterId))
            return param->getDoubleAttribute ("value", std::nan (""));

    return std::nan ("");
}

// Puts the message at sample 0, the start of the first block render sends.
juce::MidiBuffer message (const juce::MidiMessage& m)
{
    juce::MidiBuffer midi;
    midi.addEvent (m, 0);
    return midi;
}
} // namespace

// Checks the metadata the host reads from the bundle: name, maker, version, instrument flag and
// category, and a layout of no inputs and two outputs.
TEST (Vst3Host, FindsOneInstrumentByKovrinLabsInTheBundle)
{
    const auto description = describe();
    ASSERT_NE (description, nullptr) << bundlePath();

    EXPECT_EQ (description->name, "Nightmoor Sway");
    EXPECT_EQ (description->manufacturerName, "Kovrin Labs");
    EXPECT_EQ (description->version, "1.0.0");
    EXPECT_TRUE (description->isInstrument);
    EXPECT_TRUE (description->category.contains ("Instrument")) << description->category;
    EXPECT_EQ (description->numInputChannels, 0);
    EXPECT_EQ (description->numOutputChannels, 2);
}

TEST (Vst3Host, ShowsTheElevenParametersWithTheProcessorsNamesAndValues)
{
    auto instance = load (48000.0, 256);
    ASSERT_NE (instance, nullptr);

    NightmoorSwayAudioProcessor processor;
    const auto& ours = processor.getParameters();
    const auto& hosted = instance->getParameters();

    // The wrapper adds its own program (and bypass) parameters after ours.
    ASSERT_GE (hosted.size(), ours.size());

    // Only the first ours.size() hosted parameters are compared, by position, on name, normalised
    // value, value text and step count.
    for (int i = 0; i < ours.size(); ++i)
    {
        const auto& mine = reference (processor, i);
        EXPECT_EQ (hosted[i]->getName (100), mine.getName (100)) << i;
        EXPECT_NEAR (hosted[i]->getValue(), mine.getValue(), 1.0e-6f) << mine.getParameterID();
        EXPECT_EQ (hosted[i]->getCurrentValueAsText(), mine.getCurrentValueAsText()) << mine.getParameterID();
        EXPECT_EQ (hosted[i]->getNumSteps(), mine.getNumSteps()) << mine.getParameterID();
    }
}

TEST (Vst3Host, OffersTheThirtyFourProgramsAndAProgramChangeMovesTheMacros)
{
    auto instance = load (48000.0, 256);
    ASSERT_NE (instance, nullptr);

    const auto& bank = nightmoor::getFactoryPresets();
    ASSERT_EQ (instance->getNumPrograms(), (int) bank.size());

    for (int i = 0; i < instance->getNumPrograms(); ++i)
        EXPECT_EQ (instance->getProgramName (i), bank[(size_t) i].name);

    for (const int program : { 7, 33, 0, 19 })
    {
        instance->setCurrentProgram (program);
        // Renders a block after the change so the program has been applied before it is read back.
        render (*instance, 0.01, 256);
        EXPECT_EQ (instance->getCurrentProgram(), program);

        const auto state = pluginState (*instance);
        ASSERT_NE (state, nullptr);
        EXPECT_EQ (state->getIntAttribute ("factoryPresetIndex", -1), program);

        for (size_t m = 0; m < macroParameterIds.size(); ++m)
            EXPECT_NEAR (savedValue (*state, *macroParameterIds[m]), presetMacroPercent (program, m), 0.051)
                << "program " << program << ", " << *macroParameterIds[m];
    }
}

TEST (Vst3Host, PlaysMidiAtItsPitchAtBothRatesAndFallsSilentAfterTheNoteOff)
{
    for (const double rate : { 44100.0, 48000.0 })
    {
        const auto what = std::to_string ((int) rate) + " Hz";
        auto instance = load (rate, 512);
        ASSERT_NE (instance, nullptr);

        // Zeroes each macro through the host before playing, as the LV2 test does.
        for (const auto* id : macroParameterIds)
            setPlainValue (*instance, *id, 0.0f);

        // Renders 0.05 s before the note so the note starts in a block of its own.
        render (*instance, 0.05, 512);
        const auto held = render (*instance, heldSeconds, 512, message (juce::MidiMessage::noteOn (1, heldNote, (juce::uint8) 127)));
        expectHeldNoteSounds (held, rate, what);

        const auto released = render (*instance, releaseSeconds, 512, message (juce::MidiMessage::noteOff (1, heldNote)));
        expectSilenceAfterRelease (released, rate, what);
    }
}

TEST (Vst3Host, StateSavedByTheHostComesBackInAFreshInstance)
{
    const int program = 7;
    juce::MemoryBlock saved;
    std::unique_ptr<juce::XmlElement> savedState;

    {
        auto original = load (48000.0, 256);
        ASSERT_NE (original, nullptr);
        original->setCurrentProgram (program);
        render (*original, 0.01, 256);
        setPlainValue (*original, nightmoor::ParamID::sway, 12.3f);
        setPlainValue (*original, nightmoor::ParamID::outputGain, -6.0f);
        setPlainValue (*original, nightmoor::ParamID::theme, 1.0f);
        render (*original, 0.01, 256);

        original->getStateInformation (saved);
        savedState = pluginState (*original);
        ASSERT_NE (savedState, nullptr);
    }

    // A different sample rate and block size, so the restored values can't depend on them.
    auto restored = load (44100.0, 512);
    ASSERT_NE (restored, nullptr);
    restored->setStateInformation (saved.getData(), (int) saved.getSize());
    render (*restored, 0.01, 512);

    // What the host shows after the restore.
    EXPECT_EQ (restored->getCurrentProgram(), program);
    EXPECT_NEAR (plainValue (*restored, nightmoor::ParamID::sway), 12.3f, 0.051f);
    EXPECT_NEAR (plainValue (*restored, nightmoor::ParamID::outputGain), -6.0f, 0.051f);
    EXPECT_EQ (plainValue (*restored, nightmoor::ParamID::theme), 1.0f);
    // Index 1 of the macros wasn't changed, so it must still hold program 7's value.
    EXPECT_NEAR (plainValue (*restored, nightmoor::ParamID::fright), presetMacroPercent (program, 1), 0.051f);

    // What the plug-in holds: saving it again gives the same state, program index included.
    const auto again = pluginState (*restored);
    ASSERT_NE (again, nullptr);
    EXPECT_EQ (again->getIntAttribute ("factoryPresetIndex", -1), program);
    EXPECT_NEAR (savedValue (*again, nightmoor::ParamID::sway), 12.3, 0.051);
    // Passing false to isEquivalentTo means attribute order must also match.
    EXPECT_TRUE (again->isEquivalentTo (savedState.get(), false))
        << again->toString() << "\n" << savedState->toString();
}

TEST (Vst3Host, OpensItsEditorInAHostWindow)
{
    // Skipped when no display is set, since a desktop window needs one.
    if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty())
        GTEST_SKIP() << "needs a display (run under xvfb-run)";

    auto instance = load (48000.0, 256);
    ASSERT_NE (instance, nullptr);
    ASSERT_TRUE (instance->hasEditor());

    // Showing the host window attaches the plug-in's view to it and takes the view's size.
    std::unique_ptr<juce::AudioProcessorEditor> editor (instance->createEditorIfNeeded());
    ASSERT_NE (editor, nullptr);
    // addToDesktop with no style flags gives the editor a native peer, which the next checks
    // expect.
    editor->addToDesktop (0);
    editor->setVisible (true);
    EXPECT_NE (editor->getPeer(), nullptr);
    EXPECT_GE (editor->getWidth(), 200);
    EXPECT_GE (editor->getHeight(), 100);

    // Hidden and destroyed before releaseResources, so the editor never outlives the instance it
    // shows.
    editor->setVisible (false);
    editor.reset();
    instance->releaseResources();
}

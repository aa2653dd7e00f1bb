#include "processor/PluginProcessor.h"

#include "presets/FactoryPresets.h"
#include "processor/Parameters.h"
#include "ui/PluginEditor.h"

#include <cmath>
#include <cstring>

namespace
{
const juce::Identifier stateType { "NightmoorSwayState" };
const juce::Identifier parametersType { "PARAMETERS" };
const juce::Identifier versionProperty { "version" };
const juce::Identifier presetIndexProperty { "factoryPresetIndex" };

// The framework's XML reader runs past the end of a text that holds a broken UTF-8
// sequence; such a text cannot be a well-formed document anyway, so the block is refused.
bool hasBrokenUtf8Text (const void* data, int sizeInBytes)
{
    if (sizeInBytes <= 8)
        return false;

    const auto storedLength = static_cast<int> (juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (data, 4)));
    const auto textLength = juce::jmin (sizeInBytes - 8, storedLength);

    if (textLength < 1)
        return false;

    // The validator itself may peek one sequence ahead, so it reads a zero-padded copy.
    juce::HeapBlock<char> text ((size_t) textLength + 8, true);
    std::memcpy (text.get(), juce::addBytesToPointer (data, 8), (size_t) textLength);
    return ! juce::CharPointer_UTF8::isValidString (text.get(), textLength);
}

int bankSize() { return static_cast<int> (nightmoor::getFactoryPresets().size()); }

std::optional<double> finite (const juce::Optional<double>& value)
{
    if (value.hasValue() && std::isfinite (*value))
        return *value;

    return std::nullopt;
}
} // namespace

NightmoorSwayAudioProcessor::NightmoorSwayAudioProcessor()
    : juce::AudioProcessor (BusesProperties().withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      apvts (*this, nullptr, "PARAMETERS", nightmoor::createParameterLayout()),
      presetManager (apvts)
{
    using namespace nightmoor;
    const juce::String* macroIds[] = { &ParamID::sway, &ParamID::fright, &ParamID::neon,
                                       &ParamID::punch, &ParamID::space, &ParamID::age };

    for (size_t i = 0; i < 6; ++i)
        params.macros[i] = apvts.getRawParameterValue (*macroIds[i]);

    params.outputGain = apvts.getRawParameterValue (ParamID::outputGain);
    params.tempoSync = apvts.getRawParameterValue (ParamID::tempoSync);
    params.bypass = apvts.getRawParameterValue (ParamID::bypass);

    presetManager.loadFactoryPreset (0);
}

NightmoorSwayAudioProcessor::~NightmoorSwayAudioProcessor() = default;

const juce::String NightmoorSwayAudioProcessor::getName() const { return "Nightmoor Sway"; }

//==============================================================================
void NightmoorSwayAudioProcessor::prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock)
{
    using namespace nightmoor::dsp;

    currentSampleRate = std::isfinite (sampleRate) ? std::max (sampleRate, 1.0) : 44100.0;
    const auto channels = std::max (getTotalNumOutputChannels(), 1);

    synth.clearVoices();
    synth.clearSounds();
    synth.addSound (new NightmoorSound());

    for (int i = 0; i < numVoices; ++i)
    {
        auto* voice = new SwayVoice();

        if (randomSeed.has_value())
            voice->setRandomSeed (*randomSeed + i);

        voice->prepare (currentSampleRate);
        voices[(size_t) i] = voice;
        synth.addVoice (voice);
    }

    synth.setCurrentPlaybackSampleRate (currentSampleRate);
    synth.setMinimumRenderingSubdivisionSize (32, true);
    synth.setNoteStealingEnabled (true);

    dcBlocker.prepare (currentSampleRate);
    effects.prepare (currentSampleRate, std::max (maximumExpectedSamplesPerBlock, 0), channels);
    meter.prepare (currentSampleRate);

    // The rebuilt voices and freshly prepared effects already start from rest.
    presetChangePending.store (false, std::memory_order_release);
}

void NightmoorSwayAudioProcessor::releaseResources() {}

void NightmoorSwayAudioProcessor::applyPendingPresetChange()
{
    if (presetChangePending.exchange (false, std::memory_order_acq_rel))
    {
        synth.allNotesOff (0, false);
        dcBlocker.reset();
        effects.reset();
    }
}

void NightmoorSwayAudioProcessor::passReleasesToVoices (const juce::MidiBuffer& midi)
{
    // While bypassed nothing sounds, but keys let go of must not hang once the bypass ends.
    for (const auto metadata : midi)
    {
        const auto message = metadata.getMessage();
        const auto channel = message.getChannel();

        if (message.isNoteOff())
            synth.noteOff (channel, message.getNoteNumber(), message.getFloatVelocity(), true);
        else if (message.isAllNotesOff() || message.isAllSoundOff())
            synth.allNotesOff (channel, true);
        else if (message.isSustainPedalOff())
            synth.handleSustainPedal (channel, false);
    }
}

NightmoorSwayAudioProcessor::Transport NightmoorSwayAudioProcessor::readTransport() const
{
    Transport transport;

    if (auto* host = getPlayHead())
    {
        if (const auto position = host->getPosition())
        {
            if (const auto bpm = finite (position->getBpm()))
                transport.bpm = juce::jlimit (30.0, 300.0, *bpm);

            transport.position = finite (position->getPpqPosition());
            transport.playing = position->getIsPlaying();
        }
    }

    return transport;
}

double NightmoorSwayAudioProcessor::advanceBeatClock (double position, int numSamples, double bpm, double sampleRate) noexcept
{
    position += numSamples * bpm / (60.0 * sampleRate);

    // Keeps the clock precise over long sessions without moving it within its 16-beat cycle.
    if (position > 4096.0)
        position = std::fmod (position, 16.0);

    return position;
}

void NightmoorSwayAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    juce::ScopedNoDenormals noDenormals;
    buffer.clear();

    // The index is read before the pending cut is taken, so a new preset never plays
    // before its cut has been carried out.
    const auto presetIndex = juce::jlimit (0, bankSize() - 1, presetManager.getCurrentIndex());
    applyPendingPresetChange();

    if (params.bypass->load (std::memory_order_relaxed) > 0.5f)
    {
        passReleasesToVoices (midi);
        meter.processOutput (buffer);
        return;
    }

    const auto tempoSync = params.tempoSync->load (std::memory_order_relaxed) > 0.5f;
    const auto transport = readTransport();

    renderContext.patch = nightmoor::getFactoryPresets()[(size_t) presetIndex].patch;

    float* macroFields[] = { &renderContext.sway, &renderContext.fright, &renderContext.neon,
                             &renderContext.punch, &renderContext.space, &renderContext.age };

    for (size_t i = 0; i < 6; ++i)
        *macroFields[i] = juce::jlimit (0.0f, 1.0f, params.macros[i]->load (std::memory_order_relaxed) * 0.01f);

    renderContext.bpm = transport.bpm;
    renderContext.freeBeatPosition = freeBeatPosition;
    renderContext.hostPlaying = tempoSync && transport.playing;
    renderContext.beatPosition = tempoSync && transport.position.has_value() ? *transport.position : freeBeatPosition;
    renderContext.tempoSync = tempoSync;

    for (auto* voice : voices)
    {
        if (voice != nullptr)
        {
            voice->context = renderContext;
            voice->updateEnvelopeParameters();
        }
    }

    const auto numSamples = buffer.getNumSamples();
    synth.renderNextBlock (buffer, midi, 0, numSamples);

    if (numSamples > 0)
    {
        dcBlocker.process (buffer);
        effects.process (buffer, renderContext, params.outputGain->load (std::memory_order_relaxed));
    }

    meter.processOutput (buffer);
    freeBeatPosition = advanceBeatClock (freeBeatPosition, numSamples, transport.bpm, currentSampleRate);
}

void NightmoorSwayAudioProcessor::processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    buffer.clear();
    applyPendingPresetChange();
    passReleasesToVoices (midi);
    meter.processOutput (buffer);
}

//==============================================================================
double NightmoorSwayAudioProcessor::getTailLengthSeconds() const { return 8.0; }
bool NightmoorSwayAudioProcessor::acceptsMidi() const { return true; }
bool NightmoorSwayAudioProcessor::producesMidi() const { return false; }
bool NightmoorSwayAudioProcessor::isMidiEffect() const { return false; }

juce::AudioProcessorEditor* NightmoorSwayAudioProcessor::createEditor() { return new NightmoorSwayAudioProcessorEditor (*this); }
bool NightmoorSwayAudioProcessor::hasEditor() const { return true; }

//==============================================================================
int NightmoorSwayAudioProcessor::getNumPrograms() { return bankSize(); }
int NightmoorSwayAudioProcessor::getCurrentProgram() { return presetManager.getCurrentIndex(); }
void NightmoorSwayAudioProcessor::setCurrentProgram (int index) { chooseFactoryPreset (index); }

const juce::String NightmoorSwayAudioProcessor::getProgramName (int index)
{
    if (juce::isPositiveAndBelow (index, bankSize()))
        return nightmoor::getFactoryPresets()[(size_t) index].name;

    return {};
}

void NightmoorSwayAudioProcessor::changeProgramName (int, const juce::String&) {}

void NightmoorSwayAudioProcessor::chooseFactoryPreset (int index)
{
    presetChangePending.store (true, std::memory_order_release);
    presetManager.loadFactoryPreset (index);
}

void NightmoorSwayAudioProcessor::loadNextFactoryPreset()
{
    const auto count = bankSize();

    if (count >= 1)
        chooseFactoryPreset ((getCurrentProgram() + 1) % count);
}

void NightmoorSwayAudioProcessor::loadPreviousFactoryPreset()
{
    const auto current = getCurrentProgram();
    chooseFactoryPreset (current < 1 ? bankSize() - 1 : current - 1);
}

void NightmoorSwayAudioProcessor::setRandomSeed (juce::int64 seed)
{
    randomSeed = seed;
    effects.setRandomSeed (seed);

    for (int i = 0; i < numVoices; ++i)
        if (auto* voice = voices[(size_t) i])
            voice->setRandomSeed (seed + i);
}

//==============================================================================
void NightmoorSwayAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    juce::ValueTree state (stateType);
    state.setProperty (versionProperty, "1.0.0", nullptr);
    state.setProperty (presetIndexProperty, presetManager.getCurrentIndex(), nullptr);
    state.appendChild (apvts.copyState(), nullptr);

    if (const auto xml = state.createXml())
    {
        destData.reset();
        copyXmlToBinary (*xml, destData);
    }
}

void NightmoorSwayAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= 0)
        return;

    if (hasBrokenUtf8Text (data, sizeInBytes))
        return;

    const auto xml = getXmlFromBinary (data, sizeInBytes);

    if (xml == nullptr)
        return;

    const auto tree = juce::ValueTree::fromXml (*xml);

    if (! tree.isValid())
        return;

    // A parameter without its PARAM child keeps its current value: the framework would
    // otherwise reset it to its default.
    const auto restoreParameters = [this] (juce::ValueTree parameters)
    {
        for (auto* parameter : getParameters())
        {
            if (auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (parameter))
            {
                if (! parameters.getChildWithProperty ("id", withId->paramID).isValid())
                {
                    juce::ValueTree child ("PARAM");
                    child.setProperty ("id", withId->paramID, nullptr);
                    child.setProperty ("value", nightmoor::getParameterPlainValue (apvts, withId->paramID), nullptr);
                    parameters.appendChild (child, nullptr);
                }
            }
        }

        apvts.replaceState (parameters);
    };

    if (tree.hasType (parametersType))
    {
        restoreParameters (tree.createCopy());
        return;
    }

    if (! tree.hasType (stateType))
        return;

    if (bankSize() > 0)
        presetManager.setCurrentIndex (static_cast<int> (tree.getProperty (presetIndexProperty, 0)));

    const auto parameters = tree.getChildWithName (parametersType);

    if (parameters.isValid())
        restoreParameters (parameters.createCopy());
}

bool NightmoorSwayAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    if (layouts.outputBuses.isEmpty())
        return false;

    const auto main = layouts.getMainOutputChannelSet();
    return main == juce::AudioChannelSet::mono() || main == juce::AudioChannelSet::stereo();
}

//==============================================================================
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter() { return new NightmoorSwayAudioProcessor(); }

#include "processor/PluginProcessor.h"

#include "dsp/HissGenerator.h"
#include "presets/FactoryPresets.h"
#include "processor/Parameters.h"
#include "ui/PluginEditor.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

namespace
{
// Fixed seeds (renders and tests) give each voice and the hiss a stretch of their own on one
// generator, 2^36 numbers apart, where none reaches the next. Seeds one apart would not do:
// the generator's first numbers from neighbouring seeds are nearly equal, so every voice
// would draw the same random detune for its note, and the hiss seeded like the first voice
// would be that voice's noise. A player's voices and hiss are seeded apart at random.
juce::int64 seedOfStretch (juce::int64 seed, int stretch)
{
    return nightmoor::dsp::HissGenerator::jump (static_cast<std::size_t> (stretch) << 36).advance (seed);
}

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

// A stored preset index as an integer: leading spaces, a minus sign and the digits that
// follow, as juce::String::getIntValue reads them, but saturating instead of wrapping, so
// that any number past the bank clamps to its end however many digits it has.
int storedPresetIndex (const juce::var& stored)
{
    const auto text = stored.toString();
    auto p = text.getCharPointer().findEndOfWhitespace();
    const auto negative = *p == '-';

    if (negative)
        ++p;

    std::int64_t value = 0;

    for (; *p >= '0' && *p <= '9'; ++p)
        value = std::min<std::int64_t> (value * 10 + (*p - '0'), std::numeric_limits<int>::max());

    return static_cast<int> (negative ? -value : value);
}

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
    params.tempoSync = apvts.getRawParameterValue (ParamID::tempoSync);
    params.bypass = apvts.getRawParameterValue (ParamID::bypass);

    presetManager.loadFactoryPreset (0);

    midiLearn.onLearnt = [this] (const MidiLearn::Map& before)
    {
        auto state = history.capture();
        state.controllers = before;
        history.add ("Learn MIDI CC", state);
    };

    // A MIDI program change is a preset load like the editor's: one undo step, and the host
    // is told of the new program.
    midiLearn.onProgramChanged = [this] (int presetBefore, const MidiLearn::Values& valuesBefore)
    {
        auto state = history.capture();
        state.presetIndex = presetBefore;
        std::copy (valuesBefore.begin(), valuesBefore.end(), state.values.begin());
        history.add ("Load preset", state);
        updateHostDisplay (ChangeDetails().withProgramChanged (true));
    };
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
            voice->setRandomSeed (seedOfStretch (*randomSeed, i));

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
    presetFadeLength = std::max (1, (int) std::lround (presetFadeSeconds * currentSampleRate));
    presetFadeRemaining = 0;
    bypassLevel = params.bypass->load (std::memory_order_relaxed) > 0.5f ? 0.0f : 1.0f;
    soundedSinceCut = false;
    numHeldNoteOns = 0;
    fadeMidi.ensureSize (4096);
    shortMidi.ensureSize (blockMidiBytes);
    bypassFadeMidi.ensureSize (blockMidiBytes);
    liveInput.prepare();
}

void NightmoorSwayAudioProcessor::releaseResources() {}

void NightmoorSwayAudioProcessor::cutToCurrentPreset()
{
    synth.allNotesOff (0, false);
    dcBlocker.reset();
    effects.reset();
    presetFadeRemaining = 0;
    soundedSinceCut = false;
}

NightmoorSwayAudioProcessor::Transport NightmoorSwayAudioProcessor::readTransport() const
{
    Transport transport;
    transport.bpm = getFallbackTempo();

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

void NightmoorSwayAudioProcessor::updateTransport (bool tempoSync, const Transport& transport)
{
    renderContext.bpm = transport.bpm;
    renderContext.freeBeatPosition = freeBeatPosition;
    renderContext.hostPlaying = tempoSync && transport.playing;
    renderContext.beatPosition = tempoSync && transport.position.has_value() ? *transport.position : freeBeatPosition;
    renderContext.tempoSync = tempoSync;
}

void NightmoorSwayAudioProcessor::updateSound (int presetIndex)
{
    renderContext.patch = nightmoor::getFactoryPresets()[(size_t) juce::jlimit (0, bankSize() - 1, presetIndex)].patch;

    float* macroFields[] = { &renderContext.sway, &renderContext.fright, &renderContext.neon,
                             &renderContext.punch, &renderContext.space, &renderContext.age };

    for (size_t i = 0; i < 6; ++i)
        *macroFields[i] = juce::jlimit (0.0f, 1.0f, midiLearn.valueFor ((int) i) * 0.01f);
}

void NightmoorSwayAudioProcessor::renderRange (juce::AudioBuffer<float>& buffer, const juce::MidiBuffer& midi, int startSample, int numSamples)
{
    synth.renderNextBlock (buffer, midi, startSample, numSamples);

    for (auto* voice : voices)
        soundedSinceCut = soundedSinceCut || (voice != nullptr && voice->isVoiceActive());

    if (numSamples > 0)
    {
        juce::AudioBuffer<float> range (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), startSample, numSamples);
        dcBlocker.process (range);
        effects.process (range, renderContext, midiLearn.valueFor (nightmoor::MidiLearn::volumeKnob));
    }
}

void NightmoorSwayAudioProcessor::renderPresetFade (juce::AudioBuffer<float>& buffer, const juce::MidiBuffer& midi, int startSample, int numSamples)
{
    // The old preset hears everything but new notes, which wait for the new one.
    fadeMidi.clear();

    for (const auto metadata : midi)
    {
        if (metadata.samplePosition < startSample)
            continue;

        if (metadata.samplePosition >= startSample + numSamples)
            break;

        const auto message = metadata.getMessage();

        if (message.isNoteOn())
        {
            if (numHeldNoteOns < (int) heldNoteOns.size())
                heldNoteOns[(size_t) numHeldNoteOns++] = { message.getChannel(), message.getNoteNumber(), message.getFloatVelocity() };

            continue;
        }

        if (message.isNoteOff())
        {
            const auto* end = heldNoteOns.data() + numHeldNoteOns;
            const auto* kept = std::remove_if (heldNoteOns.data(), heldNoteOns.data() + numHeldNoteOns, [&message] (const HeldNoteOn& held) {
                return held.channel == message.getChannel() && held.note == message.getNoteNumber();
            });
            numHeldNoteOns -= (int) (end - kept);
        }

        fadeMidi.addEvent (message, metadata.samplePosition);
    }

    renderRange (buffer, fadeMidi, startSample, numSamples);

    // A raised cosine from full level to silence at the fade's last sample.
    const auto done = presetFadeLength - presetFadeRemaining;

    for (int i = 0; i < numSamples; ++i)
    {
        const auto position = static_cast<float> (done + i + 1) / static_cast<float> (presetFadeLength);
        const auto gain = 0.5f + 0.5f * std::cos (juce::MathConstants<float>::pi * position);

        for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
            buffer.getWritePointer (ch)[startSample + i] *= gain;
    }

    presetFadeRemaining -= numSamples;
}

void NightmoorSwayAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& hostMidi)
{
    process (buffer, hostMidi, params.bypass->load (std::memory_order_relaxed) > 0.5f);
}

void NightmoorSwayAudioProcessor::processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& hostMidi)
{
    process (buffer, hostMidi, true);
}

void NightmoorSwayAudioProcessor::process (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& hostMidi, bool bypassed)
{
    const auto transport = readTransport();
    auto& midi = liveInput.collect (withoutLongMessages (hostMidi), { buffer.getNumSamples(), transport.bpm, currentSampleRate, presetManager.getCurrentIndex() });
    juce::ScopedNoDenormals noDenormals;
    buffer.clear();

    // The loader publishes the index before it raises the request, and the index is read
    // after the request is taken, so a cut always finds the new preset's index.
    auto presetRequested = presetChangePending.exchange (false, std::memory_order_acq_rel);
    const auto numSamples = buffer.getNumSamples();
    const auto silent = bypassed && bypassLevel == 0.0f;

    // A program change in the block starts its fade at its own sample, unless a fade is
    // already under way (or nothing is heard): then it joins that one from the block's start.
    const auto programChange = findProgramChange (midi);
    const auto joinsFade = presetRequested || presetFadeRemaining > 0 || silent;
    const auto split = programChange.has_value() && ! joinsFade ? std::min (programChange->position, numSamples) : 0;

    // Controllers before the split count before the program change, the others after it.
    takeControllers (midi, 0, split);

    if (programChange.has_value() && joinsFade)
    {
        takeProgramChange (programChange->program);
        presetRequested = true;
    }

    if (silent)
    {
        takeControllers (midi, split, std::numeric_limits<int>::max());

        // Nothing is heard, so a preset change needs no fade.
        if (presetRequested || presetFadeRemaining > 0)
            cutToCurrentPreset();

        numHeldNoteOns = 0;
        synth.handleReleasesOnly (midi);
        meter.processOutput (buffer);
        return;
    }

    // While the sound fades out for a bypass, keys struck are dropped as they are once it has.
    const auto& played = bypassed ? withoutNoteOns (midi) : midi;

    const auto tempoSync = params.tempoSync->load (std::memory_order_relaxed) > 0.5f;
    updateTransport (tempoSync, transport);

    // Up to a program change's sample the block plays on as it was.
    if (programChange.has_value() && ! joinsFade)
    {
        updateSound (presetManager.getCurrentIndex());
        synth.setRenderContext (renderContext);

        if (split > 0)
            renderRange (buffer, played, 0, split);

        takeProgramChange (programChange->program);
        presetRequested = true;
    }

    takeControllers (midi, split, std::numeric_limits<int>::max());

    if (presetRequested && presetFadeRemaining == 0)
    {
        if (soundedSinceCut)
            presetFadeRemaining = presetFadeLength;
        else
            cutToCurrentPreset(); // only the tape hiss plays: nothing to fade
    }

    if (presetFadeRemaining == 0)
        updateSound (presetManager.getCurrentIndex());

    synth.setRenderContext (renderContext);

    auto rendered = split;

    if (presetFadeRemaining > 0 && numSamples > split)
    {
        const auto fadeSamples = std::min (numSamples - split, presetFadeRemaining);
        renderPresetFade (buffer, played, split, fadeSamples);
        rendered += fadeSamples;

        if (presetFadeRemaining == 0)
        {
            cutToCurrentPreset();
            updateSound (presetManager.getCurrentIndex());
            synth.setRenderContext (renderContext);

            for (int i = 0; i < numHeldNoteOns; ++i)
                synth.noteOn (heldNoteOns[(size_t) i].channel, heldNoteOns[(size_t) i].note, heldNoteOns[(size_t) i].velocity);

            numHeldNoteOns = 0;
        }
    }

    if (rendered < numSamples || numSamples == 0)
        renderRange (buffer, played, rendered, numSamples - rendered);

    fadeForBypass (buffer, bypassed);
    meter.processOutput (buffer);
    freeBeatPosition = advanceBeatClock (freeBeatPosition, numSamples, transport.bpm, currentSampleRate);
}

// System exclusive and other long messages mean nothing to the instrument, and the
// synthesiser would copy each one to the heap to read it: on the audio thread they are left
// out. The copy holds what the buffer prepared for it holds; a block with more than 16 kB
// of short messages loses the rest rather than take memory.
juce::MidiBuffer& NightmoorSwayAudioProcessor::withoutLongMessages (juce::MidiBuffer& hostMidi) noexcept
{
    constexpr int longestShortMessage = 3;
    const auto isShort = [] (const juce::MidiMessageMetadata& metadata) { return metadata.numBytes <= longestShortMessage; };

    if (std::all_of (hostMidi.begin(), hostMidi.end(), isShort))
        return hostMidi;

    return copyOfBlockMidi (hostMidi, shortMidi, isShort);
}

const juce::MidiBuffer& NightmoorSwayAudioProcessor::withoutNoteOns (const juce::MidiBuffer& midi) noexcept
{
    return copyOfBlockMidi (midi, bypassFadeMidi, [] (const juce::MidiMessageMetadata& metadata) {
        return ! (metadata.numBytes == 3 && (metadata.data[0] & 0xf0) == 0x90 && metadata.data[2] != 0);
    });
}

// The events of midi that keep accepts, in copy, whose storage prepareToPlay made for
// blockMidiBytes: what would not fit is left out rather than take memory.
template <typename Keep>
juce::MidiBuffer& NightmoorSwayAudioProcessor::copyOfBlockMidi (const juce::MidiBuffer& midi, juce::MidiBuffer& copy, Keep&& keep) noexcept
{
    constexpr int eventHeaderBytes = (int) (sizeof (juce::int32) + sizeof (juce::uint16));
    copy.clear();

    for (const auto metadata : midi)
        if (keep (metadata) && copy.data.size() + eventHeaderBytes + metadata.numBytes <= blockMidiBytes)
            copy.addEvent (metadata.data, metadata.numBytes, metadata.samplePosition);

    return copy;
}

// Bypassing fades the sound out, and letting go fades it back in, along a raised cosine over
// the preset change's fade time: the sound of a held note never jumps to silence or back.
void NightmoorSwayAudioProcessor::fadeForBypass (juce::AudioBuffer<float>& buffer, bool bypassed) noexcept
{
    const auto target = bypassed ? 0.0f : 1.0f;

    if (bypassLevel == target)
        return;

    const auto step = (bypassed ? -1.0f : 1.0f) / static_cast<float> (presetFadeLength);

    for (int i = 0; i < buffer.getNumSamples(); ++i)
    {
        bypassLevel = std::clamp (bypassLevel + step, 0.0f, 1.0f);
        const auto gain = 0.5f - 0.5f * std::cos (juce::MathConstants<float>::pi * bypassLevel);

        for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
            buffer.getWritePointer (ch)[i] *= gain;
    }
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

std::optional<NightmoorSwayAudioProcessor::ProgramChange> NightmoorSwayAudioProcessor::findProgramChange (const juce::MidiBuffer& midi) const noexcept
{
    std::optional<ProgramChange> found;

    for (const auto metadata : midi)
    {
        // Read from the bytes, like every message on the audio thread.
        if (metadata.numBytes != 2 || (metadata.data[0] & 0xf0) != 0xc0 || metadata.data[1] >= bankSize())
            continue;

        if (found.has_value())
            found->program = metadata.data[1];
        else
            found = ProgramChange { metadata.samplePosition, metadata.data[1] };
    }

    return found;
}

void NightmoorSwayAudioProcessor::takeControllers (const juce::MidiBuffer& midi, int fromSample, int toSample) noexcept
{
    for (const auto metadata : midi)
        if (metadata.samplePosition >= fromSample && metadata.samplePosition < toSample)
            midiLearn.process (metadata);
}

void NightmoorSwayAudioProcessor::takeProgramChange (int program) noexcept
{
    // What loadFactoryPreset does, without touching a parameter here: the macros reach the
    // sound at once and the host from the message thread, as a learnt controller's move does.
    const auto before = presetManager.getCurrentIndex();
    presetManager.setCurrentIndex (program);
    midiLearn.takeProgramChange (before, nightmoor::PresetManager::macroPercentsOf (program));
}

void NightmoorSwayAudioProcessor::chooseFactoryPreset (int index)
{
    // Index first, then the request: the audio thread takes the request and reads the index
    // after it, so it never cuts to the preset that was playing.
    presetManager.loadFactoryPreset (index);
    presetChangePending.store (true, std::memory_order_release);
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

juce::Result NightmoorSwayAudioProcessor::loadUserPreset (const nightmoor::UserPreset& preset)
{
    const auto index = preset.factoryIndex();

    if (index < 0)
        return juce::Result::fail ("This version has no factory preset \"" + preset.basedOn + "\"");

    // Through the factory preset's own load (fade, cut, macros), then the user's values.
    chooseFactoryPreset (index);
    preset.applyValuesTo (apvts);
    currentPreset.userPresetTaken (preset);
    return juce::Result::ok();
}

nightmoor::UserPreset NightmoorSwayAudioProcessor::captureUserPreset (const juce::String& name)
{
    return nightmoor::UserPreset::capture (apvts, getCurrentProgram(), name);
}

void NightmoorSwayAudioProcessor::learnMidiController (int knob)
{
    midiLearn.publish();
    midiLearn.startLearning (knob);
}

void NightmoorSwayAudioProcessor::forgetMidiController (int knob)
{
    midiLearn.publish();
    history.record ("Forget MIDI CC", [this, knob] { midiLearn.setController (knob, nightmoor::MidiLearn::none); });
}

void NightmoorSwayAudioProcessor::setFallbackTempo (double bpm) noexcept
{
    fallbackTempo.store (std::isfinite (bpm) ? juce::jlimit (30.0, 300.0, bpm) : 120.0, std::memory_order_relaxed);
}

void NightmoorSwayAudioProcessor::setRandomSeed (juce::int64 seed)
{
    randomSeed = seed;
    effects.setRandomSeed (seedOfStretch (seed, numVoices));

    for (int i = 0; i < numVoices; ++i)
        if (auto* voice = voices[(size_t) i])
            voice->setRandomSeed (seedOfStretch (seed, i));
}

//==============================================================================
void NightmoorSwayAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    juce::ValueTree state (stateType);
    state.setProperty (versionProperty, "1.0.0", nullptr);
    state.setProperty (presetIndexProperty, presetManager.getCurrentIndex(), nullptr);
    state.appendChild (apvts.copyState(), nullptr);

    // Only when a controller is learnt, so that a block without any stays as it always was.
    // Older builds look for the PARAMETERS child by name and pass over this one.
    if (const auto controllers = midiLearn.toState(); controllers.isValid())
        state.appendChild (controllers, nullptr);

    // Likewise only while a user preset is the current sound.
    if (const auto userPreset = currentPreset.toState(); userPreset.isValid())
        state.appendChild (userPreset, nullptr);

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
    // otherwise reset it to its default. A value that is not a finite number ("nan", "inf")
    // counts as missing: passed on, it would silence the output or hang the editor.
    const auto restoreParameters = [this] (juce::ValueTree parameters)
    {
        for (auto* parameter : getParameters())
        {
            if (auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (parameter))
            {
                const auto current = nightmoor::getParameterPlainValue (apvts, withId->paramID);
                auto child = parameters.getChildWithProperty ("id", withId->paramID);

                if (! child.isValid())
                {
                    child = juce::ValueTree ("PARAM");
                    child.setProperty ("id", withId->paramID, nullptr);
                    child.setProperty ("value", current, nullptr);
                    parameters.appendChild (child, nullptr);
                }
                else if (child.hasProperty ("value") && ! std::isfinite (static_cast<double> (child["value"])))
                {
                    child.setProperty ("value", current, nullptr);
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
        presetManager.setCurrentIndex (storedPresetIndex (tree.getProperty (presetIndexProperty, 0)));

    midiLearn.restoreState (tree.getChildWithName (nightmoor::MidiLearn::stateType));
    currentPreset.restoreState (tree.getChildWithName (nightmoor::UserPreset::xmlTag));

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

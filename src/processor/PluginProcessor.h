#pragma once

#include "dsp/DcBlocker.h"
#include "dsp/MeterProcessor.h"
#include "dsp/SwayEffects.h"
#include "dsp/SwaySynth.h"
#include "presets/CurrentPreset.h"
#include "presets/PresetManager.h"
#include "processor/EditHistory.h"
#include "processor/LiveMidiInput.h"
#include "processor/MidiLearn.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <optional>

// The plug-in: owns the parameters, the presets, the voices, the effects and the meter,
// answers the host and renders the audio.
class NightmoorSwayAudioProcessor : public juce::AudioProcessor
{
public:
    static constexpr int numVoices = 16;

    NightmoorSwayAudioProcessor();
    ~NightmoorSwayAudioProcessor() override;

    const juce::String getName() const override;

    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    void processBlockBypassed (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    using juce::AudioProcessor::processBlock;
    using juce::AudioProcessor::processBlockBypassed;

    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    bool isMidiEffect() const override;

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;

    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int index, const juce::String& newName) override;

    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    void loadNextFactoryPreset();
    void loadPreviousFactoryPreset();

    // The one way a preset is chosen during use (host, arrows, keys, browser): every voice
    // is cut and the effect tails cleared before the first block that plays the new preset,
    // then the preset manager publishes the index and moves the macros. The cut and the
    // clearing are carried out by the audio thread at the start of its next block, so the
    // caller never waits for it and nothing races with rendering.
    void chooseFactoryPreset (int index);

    // Repeatable output for offline renders and tests: seeds every voice and the tape hiss.
    void setRandomSeed (juce::int64 seed);

    // The free-running beat clock after a block of numSamples at the given tempo.
    static double advanceBeatClock (double position, int numSamples, double bpm, double sampleRate) noexcept;
    double getFreeBeatPosition() const noexcept { return freeBeatPosition; }

    juce::AudioProcessorValueTreeState apvts;
    nightmoor::MidiLearn midiLearn { apvts };
    nightmoor::PresetManager presetManager;
    nightmoor::CurrentPreset currentPreset { presetManager, apvts };
    nightmoor::dsp::SwaySynthesiser synth;
    nightmoor::dsp::VoiceRenderContext renderContext;
    nightmoor::dsp::SwayEffects effects;
    nightmoor::dsp::MeterProcessor meter;
    nightmoor::LiveMidiInput liveInput;
    nightmoor::EditHistory history { apvts, presetManager, midiLearn, [this] (int index) { chooseFactoryPreset (index); } };

    // The knob menus' learn and forget (message thread). Both first file a learn that a
    // controller has just completed, so that the undo steps keep their order.
    void learnMidiController (int knob);
    void forgetMidiController (int knob);

    // Loads a user preset through its factory preset's own load and makes it the current
    // sound (message thread). Fails, changing nothing, when the factory preset is not in this bank.
    juce::Result loadUserPreset (const nightmoor::UserPreset&);
    nightmoor::UserPreset captureUserPreset (const juce::String& name);

    // The tempo when the host gives none (the standalone app), clamped to 30..300 bpm.
    void setFallbackTempo (double bpm) noexcept;
    double getFallbackTempo() const noexcept { return fallbackTempo.load (std::memory_order_relaxed); }

private:
    struct Transport
    {
        double bpm = 120.0;
        std::optional<double> position;
        bool playing = false;
    };

    Transport readTransport() const;
    void updateTransport (bool tempoSync, const Transport& transport);
    void updateSound (int presetIndex);
    void renderRange (juce::AudioBuffer<float>& buffer, const juce::MidiBuffer& midi, int startSample, int numSamples);
    void renderPresetFade (juce::AudioBuffer<float>& buffer, const juce::MidiBuffer& midi, int startSample, int numSamples);

    // MIDI program changes choose the factory preset of their number; numbers past the bank
    // mean nothing. Bank select means nothing either: there is one bank.
    struct ProgramChange
    {
        int position, program; // where the first one falls, what the last one chose
    };
    std::optional<ProgramChange> findProgramChange (const juce::MidiBuffer& midi) const noexcept;
    void takeControllers (const juce::MidiBuffer& midi, int fromSample, int toSample) noexcept;
    void takeProgramChange (int program) noexcept;
    void cutToCurrentPreset();
    juce::MidiBuffer& withoutLongMessages (juce::MidiBuffer& hostMidi) noexcept;
    // The block, bypassed by the switch or by the host, or not.
    void process (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& hostMidi, bool bypassed);
    void fadeForBypass (juce::AudioBuffer<float>& buffer, bool bypassed) noexcept;
    const juce::MidiBuffer& withoutNoteOns (const juce::MidiBuffer& midi) noexcept;
    template <typename Keep>
    static juce::MidiBuffer& copyOfBlockMidi (const juce::MidiBuffer& midi, juce::MidiBuffer& copy, Keep&& keep) noexcept;

    nightmoor::dsp::DcBlocker dcBlocker;
    double currentSampleRate = 44100.0;
    double freeBeatPosition = 0.0;

    // Parameter values, looked up once; the macros and the volume are read through midiLearn.
    struct ParameterHandles
    {
        std::atomic<float>* tempoSync = nullptr;
        std::atomic<float>* bypass = nullptr;
    } params;

    std::array<nightmoor::dsp::SwayVoice*, numVoices> voices {};
    std::atomic<bool> presetChangePending { false };
    std::optional<juce::int64> randomSeed;
    std::atomic<double> fallbackTempo { 120.0 };

    // A preset change fades the sound out before the cut, so that nothing stops in one
    // sample. The fade plays the old preset exactly as it was (patch and macros held); keys
    // pressed during it start with the new preset right after the cut.
    static constexpr double presetFadeSeconds = 0.008;

    struct HeldNoteOn
    {
        int channel, note;
        float velocity;
    };

    int presetFadeLength = 1;
    int presetFadeRemaining = 0;
    bool soundedSinceCut = false;
    float bypassLevel = 1.0f; // 1 while playing, 0 once bypassed and faded out
    std::array<HeldNoteOn, 64> heldNoteOns {};
    int numHeldNoteOns = 0;
    juce::MidiBuffer fadeMidi, shortMidi, bypassFadeMidi;
    static constexpr int blockMidiBytes = 16384; // the most the copies of a block's MIDI hold

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (NightmoorSwayAudioProcessor)
};

#pragma once

#include "processor/PluginProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <algorithm>
#include <memory>

// Drives a processor the way a host does: prepare, then blocks with MIDI.
namespace nightmoor::test
{
struct ProcessorHarness
{
    explicit ProcessorHarness (double rate = 48000.0, int block = 256, int channels = 2, juce::int64 seed = 1234)
        : sampleRate (rate), blockSize (block)
    {
        processor = std::make_unique<NightmoorSwayAudioProcessor>();

        if (channels == 1)
        {
            auto layout = processor->getBusesLayout();
            layout.outputBuses.getReference (0) = juce::AudioChannelSet::mono();
            processor->setBusesLayout (layout);
        }

        processor->setRandomSeed (seed);
        processor->setPlayConfigDetails (0, channels, rate, block);
        processor->prepareToPlay (rate, block);
        buffer.setSize (channels, block);
    }

    // Renders one block; the MIDI events are placed at the given sample offsets.
    juce::AudioBuffer<float>& renderBlock (juce::MidiBuffer midi = {}, int numSamples = -1)
    {
        const auto n = numSamples < 0 ? blockSize : numSamples;
        buffer.setSize (buffer.getNumChannels(), n, false, false, true);
        processor->processBlock (buffer, midi);
        return buffer;
    }

    // Renders numSamples in blocks into one long buffer (channel 0 only).
    std::vector<float> renderSeconds (double seconds, juce::MidiBuffer firstBlockMidi = {})
    {
        std::vector<float> out;
        const auto total = (int) (seconds * sampleRate);
        bool first = true;

        while ((int) out.size() < total)
        {
            const auto n = std::min (blockSize, total - (int) out.size());
            auto& b = renderBlock (first ? firstBlockMidi : juce::MidiBuffer {}, n);
            out.insert (out.end(), b.getReadPointer (0), b.getReadPointer (0) + n);
            first = false;
        }

        return out;
    }

    static juce::MidiBuffer noteOn (int note, float velocity = 0.8f, int offset = 0)
    {
        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::noteOn (1, note, velocity), offset);
        return midi;
    }

    static juce::MidiBuffer noteOff (int note, int offset = 0)
    {
        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::noteOff (1, note), offset);
        return midi;
    }

    int activeVoices() const
    {
        int active = 0;
        for (int i = 0; i < processor->synth.getNumVoices(); ++i)
            active += processor->synth.getVoice (i)->isVoiceActive() ? 1 : 0;
        return active;
    }

    double sampleRate;
    int blockSize;
    std::unique_ptr<NightmoorSwayAudioProcessor> processor;
    juce::AudioBuffer<float> buffer;
};

// Every learnt controller of the map can be learnt and is on one knob only.
inline bool isWholeMap (const MidiLearn::Map& map)
{
    return std::all_of (map.begin(), map.end(), [&map] (int controller)
    {
        return controller == MidiLearn::none
               || (MidiLearn::canLearn (controller) && std::count (map.begin(), map.end(), controller) == 1);
    });
}

// A play head that reports whatever the test sets.
struct TestPlayHead : juce::AudioPlayHead
{
    juce::Optional<PositionInfo> getPosition() const override { return info; }
    juce::Optional<PositionInfo> info;
};
} // namespace nightmoor::test

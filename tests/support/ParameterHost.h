/*
 * Gives tests a processor that holds nothing but the parameter tree from createParameterLayout,
 * plus a recorder that puts a listener on each parameter that processor reports and logs value
 * changes and gestures in the order they arrive. A test builds the host, wraps it in a recorder,
 * writes parameters through the state, then reads events. The recorder keeps a reference to the
 * processor and detaches from it in its destructor, so the processor must outlive the recorder.
 */
#pragma once

#include "processor/Parameters.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <vector>

// A bare processor that owns only the parameter state, and a listener that records what a
// host would see of parameter writes.
namespace nightmoor::test
{
class ParameterHost : public juce::AudioProcessor
{
public:
    // The state is built in the initialiser with a null undo manager, so parameter writes in tests
    // are not recorded as undoable actions.
    ParameterHost() : state (*this, nullptr, "Parameters", createParameterLayout()) {}

    const juce::String getName() const override { return "ParameterHost"; }
    void prepareToPlay (double, int) override {}
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    using juce::AudioProcessor::processBlock;
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void*, int) override {}

    juce::AudioProcessorValueTreeState state;
};

// Records every value change and gesture of every parameter of a processor, in order.
class ParameterEventRecorder : private juce::AudioProcessorParameter::Listener
{
public:
    enum class Kind { begin, value, end };

    struct Event
    {
        int parameterIndex;
        Kind kind;
        // Gesture events carry 0 here; only value events hold a real value, the normalised value
        // JUCE hands to parameter listeners.
        float value;
    };

    explicit ParameterEventRecorder (juce::AudioProcessor& p) : processor (p)
    {
        // The parameter list is read once at construction, so only parameters present at that
        // moment are recorded.
        for (auto* parameter : processor.getParameters())
            parameter->addListener (this);
    }

    ~ParameterEventRecorder() override
    {
        for (auto* parameter : processor.getParameters())
            parameter->removeListener (this);
    }

    std::vector<Event> events;

private:
    void parameterValueChanged (int index, float newValue) override { events.push_back ({ index, Kind::value, newValue }); }

    void parameterGestureChanged (int index, bool starting) override
    {
        events.push_back ({ index, starting ? Kind::begin : Kind::end, 0.0f });
    }

    juce::AudioProcessor& processor;
};
} // namespace nightmoor::test

#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>

namespace nightmoor
{
// MIDI controllers learnt by the six macro knobs and the volume: each learnt controller moves
// one knob over its whole range (value 0 to 127 onto the parameter's 0 to 1), on any channel.
// The controller messages still go on to the synthesiser, which has no other use for them.
//
// The map is one 64-bit atomic word, a byte per knob. The message thread (forget, undo, a
// restored state) and the audio thread (a learn completed by the controller that arrived)
// both change it with one compare-and-swap, so no controller is ever on two knobs and the
// audio thread never waits.
//
// A controller move reaches the sound and the host by two roads. The audio thread keeps the
// knob's latest value in an atomic that the sound reads instead of the parameter, from the very
// block the message arrived in. The message thread (this timer, so it runs with no editor
// open) then hands the value to the parameter with setValueNotifyingHost, inside a gesture held
// open while the controller keeps moving, and only then lets the sound go back to the
// parameter. The audio thread never notifies the parameter itself: its listeners run in the
// caller's thread, and the editor's SliderAttachment answers with an AsyncUpdater that posts to
// the message queue, which takes a lock and may allocate.
class MidiLearn : private juce::Timer
{
public:
    static constexpr int numKnobs = 7;
    static constexpr int volumeKnob = 6;
    static constexpr int none = -1;

    // Each knob's controller, or none.
    using Map = std::array<int, numKnobs>;
    static constexpr Map noMap { none, none, none, none, none, none, none };

    explicit MidiLearn (juce::AudioProcessorValueTreeState&);
    ~MidiLearn() override;

    // The six macros left to right, then the volume.
    static const std::array<const juce::String*, numKnobs>& knobIds();
    static int knobFor (const juce::String& parameterId) noexcept; // none when it cannot learn

    // Sustain, sostenuto, all sound off, reset all controllers and all notes off keep their
    // meaning and are never learnt; nor is anything outside 0 to 127.
    static bool canLearn (int controller) noexcept;

    // Message thread. The next learnable controller message goes to this knob; a learn
    // waiting for another knob is given up.
    void startLearning (int knob) noexcept;
    void cancelLearning() noexcept;
    int getLearningKnob() const noexcept;

    int getController (int knob) const noexcept;
    Map getMap() const noexcept;

    // Gives the knob this controller, taking it from whichever knob had it; none forgets the
    // knob's controller. A controller that cannot be learnt is refused.
    void setController (int knob, int controller) noexcept;

    // Catches the message thread up with the audio thread: hands the controllers' moves to the
    // parameters, ends the gestures of controllers that stopped, and reports a completed learn
    // to onLearnt. The timer calls it every 20 ms; tests call it directly.
    void publish();

    // Called by publish() after a controller completed a learn, with the map as it was before.
    std::function<void (const Map& before)> onLearnt;

    // Called by publish() once it has handed over the knobs' moves that a program change made
    // (takeProgramChange), with the preset and the knobs' parameter values from before it.
    using Values = std::array<float, numKnobs>;
    std::function<void (int presetBefore, const Values& before)> onProgramChanged;

    // The saved form, a tree of this type with one child per learnt controller, or an invalid
    // tree when there is none.
    static const juce::Identifier stateType;
    juce::ValueTree toState() const;

    // Takes the map the tree holds; an invalid tree means no controllers. An entry that names
    // no knob, holds no learnable controller, or repeats a knob or a controller is dropped.
    void restoreState (const juce::ValueTree&);

    // Audio thread: completes a waiting learn and takes the learnt controllers' values.
    void process (const juce::MidiBuffer&) noexcept;
    void process (const juce::MidiMessageMetadata&) noexcept;

    // Audio thread: a program change moved the six macros to these values (in percent) and
    // left the preset presetBefore. They reach the sound and the host as a controller's move
    // does, and publish() reports the change; of several changes before it runs, the report
    // keeps the first one's presetBefore.
    void takeProgramChange (int presetBefore, const std::array<float, 6>& macros) noexcept;

    // Audio thread: the knob's value as the sound uses it, in the parameter's own units.
    float valueFor (int knob) const noexcept;

private:
    void timerCallback() override;
    void completeLearn (int controller) noexcept;

    std::array<juce::RangedAudioParameter*, numKnobs> parameters {};
    std::array<std::atomic<float>*, numKnobs> parameterValues {};

    std::atomic<std::uint64_t> map { 0 };
    std::atomic<int> learningKnob { none };

    // The map before the last completed learn, with completedFlag set, until publish() takes it.
    std::atomic<std::uint64_t> completedLearn { 0 };

    // The preset a program change left, until publish() reports it.
    static constexpr int noProgramChange = -1;
    std::atomic<int> programChangedFrom { noProgramChange };

    // Values the audio thread took from controllers that publish() has not handed over (NaN: none).
    std::array<std::atomic<float>, numKnobs> pending;

    // Message thread: gestures open for controllers still moving, and the rounds since each moved.
    std::array<bool, numKnobs> gestureOpen {};
    std::array<int, numKnobs> roundsSinceMove {};

    JUCE_DECLARE_NON_COPYABLE (MidiLearn)
};
} // namespace nightmoor

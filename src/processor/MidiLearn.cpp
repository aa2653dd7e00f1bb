/*
 * Maps MIDI controller numbers to seven knob parameters and carries controller moves from the
 * audio thread to the host. The whole map lives in one 64-bit word. Every writer changes it by
 * compare-and-swap, using the pure helpers below. process() runs on the audio thread: it completes
 * a waiting learn and leaves each move in pending. publish(), driven by the timer, hands pending
 * values to the parameters, opens and closes gestures, and reports learns and program changes
 * through the callbacks. toState() and restoreState() convert the word to and from a tree of CC
 * children.
 */
#include "processor/MidiLearn.h"

#include "processor/Parameters.h"

#include <cmath>
#include <limits>

namespace nightmoor
{
namespace
{
const juce::Identifier entryType { "CC" };
const juce::Identifier parameterProperty { "parameter" };
const juce::Identifier numberProperty { "number" };

constexpr int publishIntervalMs = 20;

// A gesture ends once its controller has rested this many rounds (200 ms).
constexpr int roundsBeforeGestureEnds = 10;

// In the map word, byte k holds knob k's controller plus one, 0 for none. The top byte is
// free, and its top bit marks the report of a completed learn.
constexpr std::uint64_t completedFlag = std::uint64_t { 1 } << 63;
// Seven knobs fill seven bytes and leave the top byte for completedFlag; the word must also be
// lock-free so that the audio thread never blocks on it.
static_assert (MidiLearn::numKnobs < 8 && std::atomic<std::uint64_t>::is_always_lock_free);

int controllerIn (std::uint64_t word, int knob) noexcept
{
    // Subtracting one makes an empty byte give none: with byte 2 holding 8, knob 2's controller is
    // 7.
    return (int) ((word >> (8 * knob)) & 0xff) - 1;
}

int knobWith (std::uint64_t word, int controller) noexcept
{
    // Linear search over the knobs; since every change goes through withController or
    // restoreState's duplicate check, the first match is the only one.
    for (int knob = 0; knob < MidiLearn::numKnobs; ++knob)
        if (controllerIn (word, knob) == controller)
            return knob;

    return MidiLearn::none;
}

std::uint64_t withoutController (std::uint64_t word, int knob) noexcept
{
    // Zeroes only this knob's byte, leaving the other knobs and the flag byte as they were.
    return word & ~(std::uint64_t { 0xff } << (8 * knob));
}

// The knob takes the controller from whichever knob had it.
std::uint64_t withController (std::uint64_t word, int knob, int controller) noexcept
{
    if (controller != MidiLearn::none)
        if (const auto previous = knobWith (word, controller); previous != MidiLearn::none)
            word = withoutController (word, previous);

    // Clears the knob's byte before ORing in the new one, and controller none leaves the byte at
    // 0. Example: with controller 7 on knob 2, giving 7 to knob 0 clears byte 2 and sets byte 0 to
    // 8.
    return withoutController (word, knob) | (std::uint64_t (controller + 1) << (8 * knob));
}

MidiLearn::Map unpack (std::uint64_t word) noexcept
{
    auto result = MidiLearn::noMap;

    for (int knob = 0; knob < MidiLearn::numKnobs; ++knob)
        result[(size_t) knob] = controllerIn (word, knob);

    return result;
}

// A controller number as written by toState(): one to three digits, nothing else.
int storedController (const juce::var& stored)
{
    const auto text = stored.toString();

    // Anything but plain digits gives none: "007" gives 7, while "1000" and "-5" give none. A
    // three-digit number such as 200 passes here and is refused later by canLearn.
    if (text.isEmpty() || text.length() > 3 || ! text.containsOnly ("0123456789"))
        return MidiLearn::none;

    return text.getIntValue();
}
} // namespace

const juce::Identifier MidiLearn::stateType { "MIDI_LEARN" };

MidiLearn::MidiLearn (juce::AudioProcessorValueTreeState& state)
{
    for (size_t knob = 0; knob < (size_t) numKnobs; ++knob)
    {
        // Each parameter and its raw value atomic are looked up once, so later calls index these
        // arrays instead of searching the state.
        parameters[knob] = state.getParameter (*knobIds()[knob]);
        parameterValues[knob] = state.getRawParameterValue (*knobIds()[knob]);
        jassert (parameters[knob] != nullptr && parameterValues[knob] != nullptr);
    }

    // NaN marks that nothing is pending, so valueFor reads the parameter until a controller moves.
    for (auto& value : pending)
        value.store (std::numeric_limits<float>::quiet_NaN());

    startTimer (publishIntervalMs);
}

MidiLearn::~MidiLearn()
{
    // Stopped first so that publish() cannot open a gesture while the open ones are being closed.
    // Each gesture still open is ended, so the host never sees a begin without its end.
    stopTimer();

    for (size_t knob = 0; knob < (size_t) numKnobs; ++knob)
        if (gestureOpen[knob])
            parameters[knob]->endChangeGesture();
}

const std::array<const juce::String*, MidiLearn::numKnobs>& MidiLearn::knobIds()
{
    // The position in this array is the knob index used throughout, so index 6, volumeKnob, is the
    // output gain.
    static const std::array<const juce::String*, numKnobs> ids { &ParamID::sway, &ParamID::fright, &ParamID::neon, &ParamID::punch,
                                                                 &ParamID::space, &ParamID::age, &ParamID::outputGain };
    return ids;
}

int MidiLearn::knobFor (const juce::String& parameterId) noexcept
{
    for (int knob = 0; knob < numKnobs; ++knob)
        if (*knobIds()[(size_t) knob] == parameterId)
            return knob;

    return none;
}

bool MidiLearn::canLearn (int controller) noexcept
{
    // Accepts 0 to 127 except five numbers; none (-1) fails the range check, which is why
    // restoreState can pass storedController's result straight in.
    return juce::isPositiveAndBelow (controller, 128) && controller != 64 && controller != 66 && controller != 120
           && controller != 121 && controller != 123;
}

//==============================================================================
void MidiLearn::startLearning (int knob) noexcept
{
    // Out-of-range knobs are ignored; storing a new knob replaces any learn still waiting for
    // another.
    if (juce::isPositiveAndBelow (knob, numKnobs))
        learningKnob.store (knob, std::memory_order_release);
}

void MidiLearn::cancelLearning() noexcept { learningKnob.store (none, std::memory_order_release); }
int MidiLearn::getLearningKnob() const noexcept { return learningKnob.load (std::memory_order_acquire); }

int MidiLearn::getController (int knob) const noexcept
{
    return juce::isPositiveAndBelow (knob, numKnobs) ? controllerIn (map.load (std::memory_order_acquire), knob) : none;
}

MidiLearn::Map MidiLearn::getMap() const noexcept { return unpack (map.load (std::memory_order_acquire)); }

void MidiLearn::setController (int knob, int controller) noexcept
{
    // none is let through here to forget a knob; any other number must pass canLearn.
    if (! juce::isPositiveAndBelow (knob, numKnobs) || (controller != none && ! canLearn (controller)))
        return;

    auto word = map.load (std::memory_order_acquire);

    // On failure compare_exchange_weak reloads word, so a learn the audio thread completed
    // meanwhile is kept and the change is recomputed on top of it.
    while (! map.compare_exchange_weak (word, withController (word, knob, controller), std::memory_order_acq_rel))
    {
    }
}

//==============================================================================
void MidiLearn::publish()
{
    // Taken first: the knobs' moves were stored before the report, so every one of them is
    // seen below.
    const auto presetBefore = programChangedFrom.exchange (noProgramChange, std::memory_order_acq_rel);
    // Holds each knob's value from before this round's moves are applied, for onProgramChanged.
    Values before {};

    for (size_t knob = 0; knob < (size_t) numKnobs; ++knob)
    {
        auto* parameter = parameters[knob];
        auto value = pending[knob].load (std::memory_order_acquire);
        before[knob] = parameter->convertFrom0to1 (parameter->getValue()); // as EditableState reads it

        if (std::isnan (value))
        {
            // A knob with nothing new counts idle rounds; after 10 rounds of 20 ms without a move,
            // its gesture ends.
            if (gestureOpen[knob] && ++roundsSinceMove[knob] >= roundsBeforeGestureEnds)
            {
                gestureOpen[knob] = false;
                parameter->endChangeGesture();
            }

            continue;
        }

        // Only the first move after a rest begins a gesture; later moves extend the open one.
        if (! std::exchange (gestureOpen[knob], true))
            parameter->beginChangeGesture();

        roundsSinceMove[knob] = 0;
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));

        // The parameter holds the value now, so the sound may go back to it; a move that came
        // in meanwhile stays for the next round.
        pending[knob].compare_exchange_strong (value, std::numeric_limits<float>::quiet_NaN(), std::memory_order_acq_rel);
    }

    // exchange takes and clears the report in one step. The flag keeps the report of an empty map
    // nonzero, so 0 can only mean that no learn completed.
    if (const auto completed = completedLearn.exchange (0, std::memory_order_acq_rel); completed != 0 && onLearnt != nullptr)
        onLearnt (unpack (completed & ~completedFlag));

    // Reported after the moves are handed over, so the parameters already hold the new macros
    // while before holds the old ones.
    if (presetBefore != noProgramChange && onProgramChanged != nullptr)
        onProgramChanged (presetBefore, before);
}

void MidiLearn::timerCallback() { publish(); }

//==============================================================================
juce::ValueTree MidiLearn::toState() const
{
    const auto current = getMap();
    juce::ValueTree state;

    for (size_t knob = 0; knob < (size_t) numKnobs; ++knob)
    {
        if (current[knob] == none)
            continue;

        // The tree is created only at the first learnt knob, so it stays invalid when no knob has
        // a controller.
        if (! state.isValid())
            state = juce::ValueTree (stateType);

        state.appendChild (juce::ValueTree (entryType, { { parameterProperty, *knobIds()[knob] }, { numberProperty, current[knob] } }), nullptr);
    }

    return state;
}

void MidiLearn::restoreState (const juce::ValueTree& state)
{
    // Starts from an empty map, so a knob absent from the tree loses its controller, and the
    // single store below replaces the whole map.
    std::uint64_t word = 0;

    for (const auto& entry : state)
    {
        const auto knob = knobFor (entry[parameterProperty].toString());
        const auto controller = storedController (entry[numberProperty]);

        // Children of another type, unknown parameter ids and unusable numbers are skipped.
        if (! entry.hasType (entryType) || knob == none || ! canLearn (controller))
            continue;

        // The first entry for a knob or a controller counts.
        if (controllerIn (word, knob) != none || knobWith (word, controller) != none)
            continue;

        // Example: if two entries give controller 7 to knobs 0 and 3, the second is skipped above,
        // whereas withController alone would move 7 to knob 3.
        word = withController (word, knob, controller);
    }

    map.store (word, std::memory_order_release);
}

//==============================================================================
void MidiLearn::process (const juce::MidiBuffer& midi) noexcept
{
    for (const auto metadata : midi)
        process (metadata);
}

void MidiLearn::process (const juce::MidiMessageMetadata& metadata) noexcept
{
    // Read from the bytes: a long system-exclusive message would be copied to the heap
    // by getMessage().
    if (metadata.numBytes != 3 || (metadata.data[0] & 0xf0) != 0xb0 || metadata.data[2] > 127)
        return;

    // The status check masks off the channel nibble, so controllers on every channel are taken.
    const int controller = metadata.data[1];

    if (! canLearn (controller))
        return;

    // The learn is completed before the map is read below, so the message that teaches a knob also
    // moves it. The relaxed load is only a quick check; completeLearn's exchange decides.
    if (learningKnob.load (std::memory_order_relaxed) != none)
        completeLearn (controller);

    // Scales 0–127 onto 0–1 and then into the parameter's units: 127 on the volume gives 12 dB,
    // and 0 gives -24 dB.
    if (const auto knob = knobWith (map.load (std::memory_order_acquire), controller); knob != none)
        pending[(size_t) knob].store (parameters[(size_t) knob]->convertFrom0to1 ((float) metadata.data[2] / 127.0f),
                                      std::memory_order_release);
}

void MidiLearn::takeProgramChange (int presetBefore, const std::array<float, 6>& macros) noexcept
{
    // The six macros fill the first six knobs; the volume's pending slot is left as it was.
    for (size_t knob = 0; knob < macros.size(); ++knob)
        pending[knob].store (macros[knob], std::memory_order_release);

    auto empty = noProgramChange;
    programChangedFrom.compare_exchange_strong (empty, presetBefore, std::memory_order_acq_rel);
}

void MidiLearn::completeLearn (int controller) noexcept
{
    // Reading and clearing the learn in one exchange lets only one message complete it, even if
    // several arrive in a block.
    const auto knob = learningKnob.exchange (none, std::memory_order_acq_rel);

    if (knob == none)
        return;

    // After the loop, before holds the map that the swap replaced, which is what onLearnt is
    // given.
    auto before = map.load (std::memory_order_acquire);

    while (! map.compare_exchange_weak (before, withController (before, knob, controller), std::memory_order_acq_rel))
    {
    }

    // Should a second learn complete before publish() reports the first, the report keeps the
    // map from before the first, so that one undo step takes back both.
    auto empty = std::uint64_t { 0 };
    completedLearn.compare_exchange_strong (empty, before | completedFlag, std::memory_order_acq_rel);
}

float MidiLearn::valueFor (int knob) const noexcept
{
    const auto value = pending[(size_t) knob].load (std::memory_order_acquire);
    // NaN means nothing is pending, so the parameter's raw value is used.
    return std::isnan (value) ? parameterValues[(size_t) knob]->load (std::memory_order_relaxed) : value;
}
} // namespace nightmoor

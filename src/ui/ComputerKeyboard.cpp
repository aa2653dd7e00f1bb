/*
 * Turns computer key presses into MIDI note messages on channel 1 through the send callback, and
 * tracks the current octave and velocity. keyPressed() starts a note once per physical key and
 * records the key code with the note it started. keyStateChanged() then polls isKeyDown for each
 * recorded key and sends the note-off for the note stored at press time, so an octave change while
 * a key is held still releases the right note. releaseAll(), also run by the destructor and on
 * disabling, ends every held note.
 */
#include "ui/ComputerKeyboard.h"

namespace nightmoor::ui
{
namespace
{
// A key's index in this string is its semitone above the lowest note, so 'A' gives 0 and 'P' gives
// 15.
constexpr const char* noteKeys = "AWSEDFTGYHUJKOLP";
// From C-1 to C8, whose D# above the next C is still a MIDI note.
constexpr int lowestOctave = -1, highestOctave = 8, velocityStep = 20;

// Letters arrive in either case depending on the platform and the Caps Lock key.
int normalised (int keyCode) noexcept
{
    return keyCode >= 'a' && keyCode <= 'z' ? keyCode - 'a' + 'A' : keyCode;
}
} // namespace

ComputerKeyboard::ComputerKeyboard (Send sendMessage, IsKeyDown isKeyCurrentlyDown)
    : send (std::move (sendMessage)), isKeyDown (std::move (isKeyCurrentlyDown))
{
}

ComputerKeyboard::~ComputerKeyboard() { releaseAll(); }

int ComputerKeyboard::semitoneFor (int keyCode) noexcept
{
    const auto code = normalised (keyCode);

    for (int i = 0; noteKeys[i] != 0; ++i)
        if (noteKeys[i] == code)
            return i;

    return -1;
}

bool ComputerKeyboard::keyPressed (const juce::KeyPress& key)
{
    const auto mods = key.getModifiers();

    if (! enabled || mods.isShiftDown() || mods.isCtrlDown() || mods.isAltDown() || mods.isCommandDown())
        return false;

    const auto code = normalised (key.getKeyCode());

    if (const auto semitone = semitoneFor (code); semitone >= 0)
    {
        const auto note = getLowestNote() + semitone;
        const auto alreadyHeld = std::any_of (held.begin(), held.end(), [code] (const HeldKey& k) { return k.keyCode == code; });

        // Auto-repeat sends the key again while it is held: the note keeps sounding.
        if (! alreadyHeld)
        {
            held.push_back ({ code, note });
            send (juce::MidiMessage::noteOn (channel, note, (juce::uint8) velocity));
        }

        return true;
    }

    if (code == 'Z' || code == 'X')
    {
        // Clamped, so pressing Z at octave -1 leaves the octave unchanged.
        octave = juce::jlimit (lowestOctave, highestOctave, octave + (code == 'X' ? 1 : -1));

        if (onStatus)
            onStatus ("Keys from " + juce::MidiMessage::getMidiNoteName (getLowestNote(), true, true, 4));

        return true;
    }

    if (code == 'C' || code == 'V')
    {
        // From the default 100, V gives 120 and then 127 (140 clamped). C never goes below 20, so
        // a note-on never carries velocity 0.
        velocity = juce::jlimit (velocityStep, 127, velocity + (code == 'V' ? velocityStep : -velocityStep));

        if (onStatus)
            onStatus ("Velocity " + juce::String (velocity));

        return true;
    }

    return false;
}

void ComputerKeyboard::keyStateChanged()
{
    for (auto it = held.begin(); it != held.end();)
    {
        if (isKeyDown (it->keyCode))
        {
            ++it;
            continue;
        }

        send (juce::MidiMessage::noteOff (channel, it->note));
        it = held.erase (it);
    }
}

void ComputerKeyboard::releaseAll()
{
    for (const auto& key : held)
        send (juce::MidiMessage::noteOff (channel, key.note));

    held.clear();
}

void ComputerKeyboard::setEnabled (bool shouldBeEnabled)
{
    // Held notes are ended before disabling, so no note keeps sounding after the keyboard is
    // switched off.
    if (! shouldBeEnabled)
        releaseAll();

    enabled = shouldBeEnabled;
}
} // namespace nightmoor::ui

#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

namespace nightmoor::ui
{
// Plays notes from the computer's keyboard in the usual two-row layout: A W S E D F T G Y H
// U J K O L P from C to the D# above the next C, Z and X an octave down and up, C and V the
// velocity down and up. Every note sounds until its key comes up or releaseAll() is called.
class ComputerKeyboard
{
public:
    using Send = std::function<void (const juce::MidiMessage&)>;
    using IsKeyDown = std::function<bool (int keyCode)>;

    explicit ComputerKeyboard (Send send, IsKeyDown isKeyDown = juce::KeyPress::isKeyCurrentlyDown);
    ~ComputerKeyboard();

    // Semitones above the octave's C for a key code, or -1 for a key that plays no note.
    static int semitoneFor (int keyCode) noexcept;

    // True when the key belongs to the keyboard (a note, octave or velocity key). Keys with
    // Ctrl, Alt, Command or Shift held are left to others.
    bool keyPressed (const juce::KeyPress&);

    // Releases the notes whose keys are no longer down.
    void keyStateChanged();

    void releaseAll();

    void setEnabled (bool shouldBeEnabled);
    bool isEnabled() const noexcept { return enabled; }

    int getLowestNote() const noexcept { return 12 * (octave + 1); }
    int getVelocity() const noexcept { return velocity; }

    // What an octave or velocity key just changed, for the window to show briefly.
    std::function<void (const juce::String&)> onStatus;

    static constexpr int channel = 1;

private:
    struct HeldKey
    {
        int keyCode, note;
    };

    Send send;
    IsKeyDown isKeyDown;
    std::vector<HeldKey> held;
    bool enabled = true;
    int octave = 4; // A plays middle C
    int velocity = 100;
};
} // namespace nightmoor::ui

#include "dsp/SwaySynth.h"

#include <algorithm>

// How the keys reach the voices beyond the framework's one note per voice: the glide from the
// note before, and mono play with its held keys.
namespace nightmoor::dsp
{
const SynthPatch* SwaySynthesiser::currentPatch() const noexcept
{
    // The block renderer hands every voice the same context.
    for (auto* voice : voices)
        if (auto* swayVoice = asSwayVoice (voice))
            return &swayVoice->context.patch;

    return nullptr;
}

SwayVoice* SwaySynthesiser::newestSoundingVoice (int midiChannel, int midiNoteNumber) const noexcept
{
    SwayVoice* newest = nullptr;

    for (auto* voice : voices)
    {
        auto* swayVoice = asSwayVoice (voice);

        if (swayVoice == nullptr || swayVoice->getCurrentlyPlayingNote() < 0)
            continue;

        if (midiNoteNumber >= 0 && (swayVoice->getCurrentlyPlayingNote() != midiNoteNumber || ! swayVoice->isPlayingChannel (midiChannel)))
            continue;

        if (newest == nullptr || newest->wasStartedBefore (*swayVoice))
            newest = swayVoice;
    }

    return newest;
}

bool SwaySynthesiser::anyNoteHeld() const noexcept
{
    return std::any_of (voices.begin(), voices.end(), [] (const juce::SynthesiserVoice* voice) {
        return voice->isVoiceActive() && ! voice->isPlayingButReleased();
    });
}

void SwaySynthesiser::trackHeldKeys (int numSamples) noexcept
{
    samplesSinceHeld = anyNoteHeld() ? 0 : samplesSinceHeld + numSamples;
}

void SwaySynthesiser::forgetKeys() noexcept
{
    const juce::ScopedLock sl (lock);
    numHeldKeys = 0;
    hasLastNote = false;
}

void SwaySynthesiser::releaseKey (int midiChannel, int midiNoteNumber) noexcept
{
    const auto end = heldKeys.begin() + numHeldKeys;
    const auto kept = std::remove_if (heldKeys.begin(), end, [&] (const HeldKey& k) { return k.channel == midiChannel && k.note == midiNoteNumber; });
    numHeldKeys = (int) (kept - heldKeys.begin());
}

void SwaySynthesiser::pressKey (const HeldKey& key) noexcept
{
    releaseKey (key.channel, key.note);

    if (numHeldKeys == (int) heldKeys.size()) // the oldest key gives way
    {
        std::move (heldKeys.begin() + 1, heldKeys.end(), heldKeys.begin());
        --numHeldKeys;
    }

    heldKeys[(size_t) numHeldKeys++] = key;
}

void SwaySynthesiser::takeOver (SwayVoice& voice, const HeldKey& key)
{
    // The framework's start of a note, which keeps its books on the voice, without its cut:
    // the voice carries on. A pedal that holds the note keeps holding it.
    const auto sostenuto = voice.isSostenutoPedalDown();
    voice.takeOverWithNextNote();
    startVoice (&voice, voice.getCurrentlyPlayingSound().get(), key.channel, key.note, key.velocity);
    voice.setSostenutoPedalDown (sostenuto);
    lastNotePitch = static_cast<float> (key.note);
    hasLastNote = true;
}

void SwaySynthesiser::noteOn (int midiChannel, int midiNoteNumber, float velocity)
{
    const juce::ScopedLock sl (lock);
    const auto* patch = currentPatch();

    if (patch == nullptr)
    {
        juce::Synthesiser::noteOn (midiChannel, midiNoteNumber, velocity);
        return;
    }

    const HeldKey key { midiChannel, midiNoteNumber, velocity };
    const auto held = anyNoteHeld();

    if (patch->mono)
    {
        pressKey (key);

        if (auto* voice = newestSoundingVoice(); voice != nullptr && ! voice->isPlayingButReleased())
        {
            takeOver (*voice, key);
            return;
        }
    }

    const auto rested = ! held && samplesSinceHeld > (juce::int64) (glideRestSeconds * getSampleRate());
    const auto glides = patch->glideMs > 0.0f && hasLastNote && (patch->glideMode == GlideMode::legato ? held : ! rested);
    const auto from = lastNotePitch;

    juce::Synthesiser::noteOn (midiChannel, midiNoteNumber, velocity);
    lastNotePitch = static_cast<float> (midiNoteNumber);
    hasLastNote = true;

    if (! glides && ! patch->mono)
        return;

    auto* started = newestSoundingVoice (midiChannel, midiNoteNumber);

    if (started != nullptr && glides)
        started->glideFrom (from);

    // One note at a time: whatever still sounds (a release) fades out as a stolen note does.
    if (patch->mono && started != nullptr)
    {
        for (auto* voice : voices)
        {
            if (auto* other = asSwayVoice (voice); other != nullptr && other != started && other->getCurrentlyPlayingNote() >= 0)
            {
                fadeOutAsTail (*other);
                stopVoice (other, 0.0f, false);
            }
        }
    }
}

void SwaySynthesiser::noteOff (int midiChannel, int midiNoteNumber, float velocity, bool allowTailOff)
{
    const juce::ScopedLock sl (lock);

    if (const auto* patch = currentPatch(); patch != nullptr && patch->mono)
    {
        releaseKey (midiChannel, midiNoteNumber);

        // Letting go of the sounding key while others are down returns to the newest of them.
        auto* voice = newestSoundingVoice (midiChannel, midiNoteNumber);

        if (voice != nullptr && voice->isKeyDown() && numHeldKeys > 0)
        {
            takeOver (*voice, heldKeys[(size_t) numHeldKeys - 1]);
            return;
        }
    }

    juce::Synthesiser::noteOff (midiChannel, midiNoteNumber, velocity, allowTailOff);
}
} // namespace nightmoor::dsp

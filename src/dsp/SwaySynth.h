#pragma once

#include "dsp/HalfBandDecimator.h"
#include "dsp/SwayVoice.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <limits>
#include <memory>
#include <typeinfo>

namespace nightmoor::dsp
{
// The voice as a SwayVoice, or null. SwayVoice is final, so its exact type decides, which is
// cheaper than a dynamic_cast's walk of the class tree (twice per voice and block).
inline SwayVoice* asSwayVoice (juce::SynthesiserVoice* voice) noexcept
{
    return voice != nullptr && typeid (*voice) == typeid (SwayVoice) ? static_cast<SwayVoice*> (voice) : nullptr;
}

// The synthesiser that plays SwayVoices: it renders its playing voices in groups of
// up to maxLaneCount instead of one after the other. Other voice types render the usual way.
//
// Notes from the patch's raisedRateFromNote up render at twice the host's rate, where the
// saturation folds far less back below 20 kHz; lower notes fold little, and there it would
// only cost. A patch whose top notes still fold there renders them, from its
// fourTimesRateFromNote up, at four times the rate. The rows of each rate are summed and
// brought down by half-band filters, an octave at a time.
//
// A stolen note does not stop dead: a few extra voices, outside the synthesiser's own list,
// play out the stolen notes' last milliseconds while the stealing notes start on time.
class SwaySynthesiser : public juce::Synthesiser
{
public:
    static constexpr int numStealTails = 4;

    SwaySynthesiser();
    ~SwaySynthesiser() override;

    // Hands the block's context to every voice, the fading ones included, and brings their
    // envelopes up to date.
    void setRenderContext (const VoiceRenderContext& context);

    // While nothing is heard (bypass), the keys and pedals let go of and the wheel still reach
    // the voices, so that no note hangs and no pitch is stale once sound returns; new notes
    // and everything else are dropped.
    void handleReleasesOnly (const juce::MidiBuffer& midi);

    void setCurrentPlaybackSampleRate (double newRate) override;
    void allNotesOff (int midiChannel, bool allowTailOff) override;

    // Glide and mono play (SwaySynthKeys.cpp). A patch with a glide time starts each note at
    // the pitch of the note played before it, on whichever voice, unless no key (or pedal) has
    // held a note for glideRestSeconds: a new phrase starts on its own pitch. A mono patch
    // plays one note at a time: the newest key takes the sounding voice over, legato, and
    // letting it go returns to the newest key still held; a note struck when nothing is held
    // starts afresh while the one before fades out.
    static constexpr double glideRestSeconds = 0.3;
    void noteOn (int midiChannel, int midiNoteNumber, float velocity) override;
    void noteOff (int midiChannel, int midiNoteNumber, float velocity, bool allowTailOff) override;

    // How many stolen notes are still fading out.
    int getNumFadingTails() const noexcept;

protected:
    void renderVoices (juce::AudioBuffer<float>& outputAudio, int startSample, int numSamples) override;
    using juce::Synthesiser::renderVoices;

    juce::SynthesiserVoice* findFreeVoice (juce::SynthesiserSound*, int midiChannel, int midiNoteNumber, bool stealIfNoneAvailable) const override;

    // The framework's choice of the voice to steal, the same voice by the same rules, without
    // the list it rebuilds on the heap for every stolen note.
    juce::SynthesiserVoice* findVoiceToSteal (juce::SynthesiserSound*, int midiChannel, int midiNoteNumber) const override;

private:
    struct Rows;

    struct HeldKey
    {
        int channel, note;
        float velocity;
    };

    const SynthPatch* currentPatch() const noexcept;
    SwayVoice* newestSoundingVoice (int midiChannel = 0, int midiNoteNumber = -1) const noexcept;
    bool anyNoteHeld() const noexcept;
    void takeOver (SwayVoice& voice, const HeldKey& key);
    void fadeOutAsTail (const SwayVoice& voice) const;
    void pressKey (const HeldKey& key) noexcept;
    void releaseKey (int midiChannel, int midiNoteNumber) noexcept;
    void forgetKeys() noexcept;
    void trackHeldKeys (int numSamples) noexcept;

    // Mono play: the keys down, oldest first.
    std::array<HeldKey, 128> heldKeys {};
    int numHeldKeys = 0;
    float lastNotePitch = 0.0f;
    bool hasLastNote = false;
    juce::int64 samplesSinceHeld = std::numeric_limits<juce::int64>::max() / 2;
    juce::int64 renderedSamples = 0; // the clock the voices' noise ticks by
    void renderOversampled (const Rows& doubled, const Rows& quadrupled, juce::AudioBuffer<float>& outputAudio, int startSample, int numSamples);

    // Voices at higher rates render in chunks of this many samples at the host's rate.
    static constexpr int oversampledChunk = 128;

    std::array<std::unique_ptr<SwayVoice>, numStealTails> stealTails;
    mutable int nextStealTail = 0;
    HalfBandDecimator<NarrowHalfBand, 2 * oversampledChunk> fromDouble;
    HalfBandDecimator<WideHalfBand, 4 * oversampledChunk> fromQuadruple;
    std::array<float, 4 * oversampledChunk> quadrupleScratch {};
    std::array<float, 2 * oversampledChunk> doubleScratch {};
    std::array<float, oversampledChunk> hostRateScratch {};
};
} // namespace nightmoor::dsp

/*
 * Extends the framework synthesiser with voice stealing that hands a stolen note to a ring of tail
 * voices to play out, and with rendering that groups voices by their oversampling factor.
 * findFreeVoice sets each chosen voice's rate from its note number and stamps its start on the
 * rendered-sample clock, and findVoiceToSteal picks which busy voice to give up. renderVoices
 * sorts playing voices and sounding tails into host-rate, doubled and quadrupled rows and renders
 * each row in lane groups. renderOversampled brings the raised-rate rows down through
 * fromQuadruple and fromDouble and adds the result to the output.
 */
#include "dsp/SwaySynth.h"

#include <algorithm>

namespace nightmoor::dsp
{
SwaySynthesiser::SwaySynthesiser()
{
    for (auto& tail : stealTails)
        tail = std::make_unique<SwayVoice>();
}

SwaySynthesiser::~SwaySynthesiser() = default;

void SwaySynthesiser::setCurrentPlaybackSampleRate (double newRate)
{
    juce::Synthesiser::setCurrentPlaybackSampleRate (newRate);
    // The downsamplers' held samples belong to the old rate, so they start again from rest.
    fromDouble.reset();
    fromQuadruple.reset();

    // A tail may later take over a stolen note, so it must already run at the rate the voices use.
    for (auto& tail : stealTails)
        tail->prepare (newRate);
}

void SwaySynthesiser::setRenderContext (const VoiceRenderContext& context)
{
    const juce::ScopedLock sl (lock);

    // A silent voice's envelopes get their times when its next note starts.
    const auto update = [&context] (SwayVoice& voice) {
        // Every voice gets the context, silent or not, so that its next note starts from it.
        voice.context = context;

        if (voice.isSounding())
            voice.updateEnvelopeParameters();
    };

    for (auto* voice : voices)
        if (auto* swayVoice = asSwayVoice (voice))
            update (*swayVoice);

    for (auto& tail : stealTails)
        update (*tail);
}

void SwaySynthesiser::allNotesOff (int midiChannel, bool allowTailOff)
{
    juce::Synthesiser::allNotesOff (midiChannel, allowTailOff);
    forgetKeys();

    if (! allowTailOff)
    {
        const juce::ScopedLock sl (lock);

        // The base class only stops the synthesiser's own voices; the tails are cut here as well.
        for (auto& tail : stealTails)
            tail->stopNote (0.0f, false);

        // The filters that bring raised-rate notes down still hold their last samples; once
        // none of the notes they carry sounds, those would come back after the cut at full level.
        const auto noteSoundsAbove = [this] (int factor) {
            // Voices at 2 or 4 times the rate pass through fromDouble (factor 1); only voices at 4
            // pass through fromQuadruple (factor 2).
            return std::any_of (voices.begin(), voices.end(), [factor] (auto* voice) {
                const auto* swayVoice = asSwayVoice (voice);
                return swayVoice != nullptr && swayVoice->getCurrentlyPlayingNote() >= 0 && swayVoice->getOversampling() > factor;
            });
        };

        if (! noteSoundsAbove (1))
            fromDouble.reset();

        if (! noteSoundsAbove (2))
            fromQuadruple.reset();
    }
}

void SwaySynthesiser::handleReleasesOnly (const juce::MidiBuffer& midi)
{
    const juce::ScopedLock sl (lock);

    // Only releases, all-off messages, pedal releases and pitch wheel pass; note-ons and other
    // messages are dropped, so notes can end but none start.
    for (const auto metadata : midi)
    {
        const auto message = metadata.getMessage();

        if (message.isNoteOff() || message.isAllNotesOff() || message.isAllSoundOff() || message.isSustainPedalOff()
            || message.isSostenutoPedalOff() || message.isPitchWheel())
            handleMidiEvent (message);
    }
}

int SwaySynthesiser::getNumFadingTails() const noexcept
{
    return static_cast<int> (std::count_if (stealTails.begin(), stealTails.end(), [] (const auto& tail) { return tail->isSounding(); }));
}

juce::SynthesiserVoice* SwaySynthesiser::findFreeVoice (juce::SynthesiserSound* sound, int midiChannel, int midiNoteNumber, bool stealIfNoneAvailable) const
{
    auto* voice = juce::Synthesiser::findFreeVoice (sound, midiChannel, midiNoteNumber, stealIfNoneAvailable);

    if (auto* chosen = asSwayVoice (voice))
    {
        const auto& patch = chosen->context.patch;
        // The four-times test comes first, so it wins when both thresholds are passed: with
        // raisedRateFromNote 72 and fourTimesRateFromNote 96, note 80 gets 2, note 100 gets 4 and
        // note 60 gets 1.
        chosen->setOversampling (midiNoteNumber >= patch.fourTimesRateFromNote ? 4 : midiNoteNumber >= patch.raisedRateFromNote ? 2 : 1);
        // renderedSamples counts host-rate samples rendered so far, so the voice's note start is
        // on the same clock as renderVoices.
        chosen->setNextNoteStart (renderedSamples);
    }

    // A busy voice is being stolen: the synthesiser cuts its note before starting the new
    // one, so a tail plays that note out first. Tails are reused oldest first; with four
    // of them a tail is only cut short when five notes are stolen within the fade.
    if (auto* stolen = asSwayVoice (voice); stolen != nullptr && stolen->isVoiceActive())
        fadeOutAsTail (*stolen);

    return voice;
}

void SwaySynthesiser::fadeOutAsTail (const SwayVoice& voice) const
{
    // Tails are taken in turn, wrapping after numStealTails, so the oldest tail is the one
    // overwritten.
    stealTails[(size_t) nextStealTail]->continueStolenNote (voice);
    nextStealTail = (nextStealTail + 1) % numStealTails;
}

juce::SynthesiserVoice* SwaySynthesiser::findVoiceToSteal (juce::SynthesiserSound* sound, int, int midiNoteNumber) const
{
    // Oldest first; the lowest and the highest note that are not released are kept if at
    // all possible, the lowest before the highest.
    std::array<juce::SynthesiserVoice*, 64> usable {};
    size_t count = 0;
    juce::SynthesiserVoice* low = nullptr;
    juce::SynthesiserVoice* top = nullptr;

    for (auto* voice : voices)
    {
        // At most 64 voices are considered; any further voices are never chosen.
        if (count == usable.size() || ! voice->canPlaySound (sound))
            continue;

        usable[count++] = voice;

        if (! voice->isPlayingButReleased())
        {
            const auto note = voice->getCurrentlyPlayingNote();

            if (low == nullptr || note < low->getCurrentlyPlayingNote())
                low = voice;

            if (top == nullptr || note > top->getCurrentlyPlayingNote())
                top = voice;
        }
    }

    const auto begin = usable.begin(), end = usable.begin() + (std::ptrdiff_t) count;
    // Sorted oldest first, so each search below returns the oldest voice that qualifies.
    std::sort (begin, end, [] (const auto* a, const auto* b) { return a->wasStartedBefore (*b); });

    // With a single unreleased voice, low and top are the same voice; only low then stays
    // protected.
    if (top == low)
        top = nullptr;

    const auto unprotected = [&] (const juce::SynthesiserVoice* voice) { return voice != low && voice != top; };
    const auto firstWhere = [&] (auto&& condition) -> juce::SynthesiserVoice* {
        const auto found = std::find_if (begin, end, condition);
        return found != end ? *found : nullptr;
    };

    // A voice already on the same note is reused first, even when it is protected.
    if (auto* sameNote = firstWhere ([&] (const auto* v) { return v->getCurrentlyPlayingNote() == midiNoteNumber; }))
        return sameNote;

    if (auto* released = firstWhere ([&] (const auto* v) { return unprotected (v) && v->isPlayingButReleased(); }))
        return released;

    if (auto* keyUp = firstWhere ([&] (const auto* v) { return unprotected (v) && ! v->isKeyDown(); }))
        return keyUp;

    if (auto* any = firstWhere (unprotected))
        return any;

    // Every usable voice is protected, so the highest note gives way before the lowest; with no
    // usable voice at all this returns null.
    return top != nullptr ? top : low;
}

struct SwaySynthesiser::Rows
{
    std::array<SwayVoice*, 64> voices {};
    int count = 0;

    void add (SwayVoice* voice) noexcept
    {
        // Voices added past the 64th are dropped from the row.
        if (count < (int) voices.size())
            voices[(size_t) count++] = voice;
    }

    void render (juce::AudioBuffer<float>& buffer, int startSample, int numSamples, int clockSample) const
    {
        // Voices go in groups of at most maxLaneCount, the last group taking whatever is left.
        for (int first = 0; first < count; first += maxLaneCount)
            SwayVoice::renderTogetherAt (voices.data() + first, std::min (maxLaneCount, count - first), buffer, startSample, numSamples, clockSample);
    }
};

void SwaySynthesiser::renderVoices (juce::AudioBuffer<float>& outputAudio, int startSample, int numSamples)
{
    // Voices at the host's rate go straight into the output; those at raised rates are
    // gathered by rate and brought down together.
    Rows plain, doubled, quadrupled;
    trackHeldKeys (numSamples);

    const auto add = [&] (SwayVoice* voice) {
        const auto factor = voice->getOversampling();
        (factor > 2 ? quadrupled : factor > 1 ? doubled : plain).add (voice);
    };

    for (auto* voice : voices)
    {
        auto* swayVoice = asSwayVoice (voice);

        // Voices of other types render straight into the output at the host rate.
        if (swayVoice == nullptr)
            voice->renderNextBlock (outputAudio, startSample, numSamples);
        else if (swayVoice->getCurrentlyPlayingNote() >= 0 && swayVoice->isHoldingSilence())
            swayVoice->skipSilentSamples (numSamples);
        else if (swayVoice->getCurrentlyPlayingNote() >= 0)
            add (swayVoice);
    }

    // After the playing voices, so that a row is led by a voice the synthesiser tracks.
    for (auto& tail : stealTails)
        if (tail->isSounding())
            add (tail.get());

    // Host-rate voices use the output position itself as their clock.
    plain.render (outputAudio, startSample, numSamples, startSample);

    // The oversampled path also runs while a downsampler still rings, so its filter tail is
    // drained after the last raised-rate note.
    if (doubled.count > 0 || quadrupled.count > 0 || fromDouble.isRinging() || fromQuadruple.isRinging())
        renderOversampled (doubled, quadrupled, outputAudio, startSample, numSamples);

    renderedSamples += numSamples;
}

void SwaySynthesiser::renderOversampled (const Rows& doubled, const Rows& quadrupled, juce::AudioBuffer<float>& outputAudio, int startSample, int numSamples)
{
    float* doubleChannels[] = { doubleScratch.data() };
    float* quadrupleChannels[] = { quadrupleScratch.data() };
    const auto fourTimes = quadrupled.count > 0 || fromQuadruple.isRinging();

    for (int done = 0; done < numSamples; done += oversampledChunk)
    {
        const auto n = std::min (oversampledChunk, numSamples - done);

        // Doubled voices run on a clock twice the host position: with startSample 100 and done 0
        // they render from 200.
        std::fill (doubleScratch.begin(), doubleScratch.begin() + 2 * n, 0.0f);
        juce::AudioBuffer<float> scratch (doubleChannels, 1, 2 * n);
        doubled.render (scratch, 0, 2 * n, 2 * (startSample + done));

        if (fourTimes)
        {
            std::fill (quadrupleScratch.begin(), quadrupleScratch.begin() + 4 * n, 0.0f);
            juce::AudioBuffer<float> fourTimesScratch (quadrupleChannels, 1, 4 * n);
            quadrupled.render (fourTimesScratch, 0, 4 * n, 4 * (startSample + done));
            // The four-times result is written into doubleScratch after the doubled voices, so
            // both reach fromDouble together; the flag tells the filter that no quadrupled voice
            // fed it this time.
            fromQuadruple.process (quadrupleScratch.data(), 4 * n, quadrupled.count == 0, doubleScratch.data());
        }

        std::fill (hostRateScratch.begin(), hostRateScratch.begin() + n, 0.0f);
        // The flag is set only when neither doubled voices nor the four-times path fed this chunk.
        fromDouble.process (doubleScratch.data(), 2 * n, doubled.count == 0 && ! fourTimes, hostRateScratch.data());

        // The downsampled signal is mono and is added to every output channel alike.
        for (int ch = 0; ch < outputAudio.getNumChannels(); ++ch)
            juce::FloatVectorOperations::add (outputAudio.getWritePointer (ch, startSample + done), hostRateScratch.data(), n);
    }
}
} // namespace nightmoor::dsp

/*
 * A linear ADSR state machine: noteOn picks the first stage whose rate is positive, getNextSample
 * steps the level once per sample and calls goToNextState when a stage reaches its target, and
 * render steps sample by sample only until sustain or idle, then fills the rest. Rates are worked
 * out only in recalculateRates, so a new sample rate takes effect at the next setParameters.
 */
#include "dsp/Envelope.h"

#include <algorithm>

namespace nightmoor::dsp
{
void Envelope::setSampleRate (double newSampleRate) noexcept
{
    jassert (newSampleRate > 0.0);
    sampleRate = newSampleRate;
}

void Envelope::setParameters (const Parameters& newParameters) noexcept
{
    parameters = newParameters;
    recalculateRates();
}

void Envelope::reset() noexcept
{
    envelopeVal = 0.0f;
    state = State::idle;
}

void Envelope::noteOn() noexcept
{
    if (attackRate > 0.0f)
    {
        state = State::attack;
    }
    else if (decayRate > 0.0f)
    {
        envelopeVal = 1.0f;
        state = State::decay;
    }
    else
    {
        envelopeVal = parameters.sustain;
        state = State::sustain;
    }
}

void Envelope::noteOff() noexcept
{
    if (state == State::idle)
        return;

    if (parameters.release > 0.0f)
    {
        // The release starts from the current level, not from sustain, so it always lasts the
        // release time: from 0.5 with 0.1 s at 44100 Hz it falls 0.5 / 4410 per sample.
        releaseRate = static_cast<float> (envelopeVal / (parameters.release * sampleRate));
        state = State::release;
    }
    else
    {
        reset();
    }
}

float Envelope::getNextSample() noexcept
{
    switch (state)
    {
        case State::idle:
            return 0.0f;

        case State::attack:
            envelopeVal += attackRate;

            if (envelopeVal >= 1.0f)
            {
                envelopeVal = 1.0f;
                goToNextState();
            }
            break;

        case State::decay:
            envelopeVal -= decayRate;

            if (envelopeVal <= parameters.sustain)
            {
                envelopeVal = parameters.sustain;
                goToNextState();
            }
            break;

        case State::sustain:
            envelopeVal = parameters.sustain;
            break;

        case State::release:
            envelopeVal -= releaseRate;

            if (envelopeVal <= 0.0f)
                goToNextState();
            break;
    }

    return envelopeVal;
}

int Envelope::render (float* out, int numSamples) noexcept
{
    for (int k = 0; k < numSamples; ++k)
    {
        // Idle on entry gives an all-zero run and a return of 0.
        if (state == State::idle)
        {
            std::fill (out + k, out + numSamples, 0.0f);
            return k;
        }

        // Sustain never changes by itself, so the rest of the run is one fill and the envelope is
        // still going.
        if (state == State::sustain)
        {
            envelopeVal = parameters.sustain;
            std::fill (out + k, out + numSamples, envelopeVal);
            return -1;
        }

        out[k] = getNextSample();

        if (state == State::idle)
        {
            std::fill (out + k + 1, out + numSamples, 0.0f);
            return k;
        }
    }

    return -1;
}

void Envelope::recalculateRates() noexcept
{
    const auto rateFor = [this] (float distance, float timeInSeconds) {
        // A zero or negative time gives -1, which the callers' "> 0" tests treat as an instant
        // stage.
        return timeInSeconds > 0.0f ? static_cast<float> (distance / (timeInSeconds * sampleRate)) : -1.0f;
    };

    attackRate = rateFor (1.0f, parameters.attack);
    // With sustain 0.5 and decay 0.25 s at 44100 Hz, the level falls 0.5 / 11025 per sample.
    decayRate = rateFor (1.0f - parameters.sustain, parameters.decay);
    releaseRate = rateFor (parameters.sustain, parameters.release);

    // A stage whose time is now zero, or a decay already at or below the new sustain, is left at
    // once.
    if ((state == State::attack && attackRate <= 0.0f)
        || (state == State::decay && (decayRate <= 0.0f || envelopeVal <= parameters.sustain))
        || (state == State::release && releaseRate <= 0.0f))
    {
        goToNextState();
    }
}

void Envelope::goToNextState() noexcept
{
    if (state == State::attack)
        state = decayRate > 0.0f ? State::decay : State::sustain;
    else if (state == State::decay)
        state = State::sustain;
    else if (state == State::release)
        reset();
}
} // namespace nightmoor::dsp

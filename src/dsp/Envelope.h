#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace nightmoor::dsp
{
// The framework's ADSR, step for step and value for value (linear attack to 1, linear decay to
// the sustain level, linear release to 0, with its rates worked out the same way), plus a way
// to render a run of samples at once: while the envelope holds its sustain level, or has
// ended, a run costs a fill instead of a step per sample.
class Envelope
{
public:
    using Parameters = juce::ADSR::Parameters;

    void setSampleRate (double newSampleRate) noexcept;
    void setParameters (const Parameters& newParameters) noexcept;

    void reset() noexcept;
    void noteOn() noexcept;
    void noteOff() noexcept;

    bool isActive() const noexcept { return state != State::idle; }

    // True while it holds a sustain level of 0: silent until its parameters change.
    bool holdsSilence() const noexcept { return state == State::sustain && parameters.sustain <= 0.0f; }

    float getNextSample() noexcept;

    // True while it holds its sustain level: every sample of a run is holdLevel() then.
    bool isHolding() const noexcept { return state == State::sustain; }
    float holdLevel() noexcept { return envelopeVal = parameters.sustain; }

    // The next numSamples values into out. Returns the index of the first sample after which
    // the envelope had ended (0 when it had already ended), or -1 while it is still going.
    int render (float* out, int numSamples) noexcept;

private:
    enum class State
    {
        idle,
        attack,
        decay,
        sustain,
        release
    };

    void recalculateRates() noexcept;
    void goToNextState() noexcept;

    State state = State::idle;
    Parameters parameters;
    double sampleRate = 44100.0;
    float envelopeVal = 0.0f, attackRate = 0.0f, decayRate = 0.0f, releaseRate = 0.0f;
};
} // namespace nightmoor::dsp

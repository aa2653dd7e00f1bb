/*
 * Tests SwayVoice, and SwaySynthesiser around it, by rendering notes at 48 kHz and measuring what
 * comes out. VoiceRig wraps one seeded voice in a plain juce::Synthesiser and, like the block
 * renderer, copies the context into the voice and refreshes its envelopes before every block;
 * renderNote holds, releases and tails a note. Pitch is measured from zero crossings or
 * autocorrelation against the note's seeded random detune, and levels from peaks and ratios. The
 * static oscillator and rhythm gate helpers are checked against worked values. Later groups
 * compare whole renders sample for sample across seeds, block sizes, lane widths and the
 * framework's own synthesiser.
 */
#include "dsp/SwaySynth.h"
#include "support/AllocationCounter.h"
#include "support/OneVoice.h"

#include <juce_dsp/juce_dsp.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

namespace nightmoor::dsp
{
namespace
{
// Every rig prepares and plays at this rate, and samples() and the frequency estimate convert with
// it.
constexpr double testRate = 48000.0;
// One seed for the rigs, so detuneOfFirstNote can recompute the pitch offset each test expects.
constexpr juce::int64 testSeed = 20240611;

// The note's random detune is the first draw a freshly seeded voice makes.
double detuneOfFirstNote (juce::int64 seed = testSeed)
{
    // Uses a juce::Random with the voice's seed: its first nextFloat, in 0..1, maps to -3.5..+3.5
    // cents, so 0.5 would give 0 and 1 would give +3.5.
    juce::Random r (seed);
    return 7.0 * r.nextFloat() - 3.5;
}

double centsBetween (double measured, double expected)
{
    // Positive when the measured pitch is sharp, at 1200 cents per octave: a ratio of 2 gives
    // 1200, and 1.001 gives about 1.73.
    return 1200.0 * std::log2 (measured / expected);
}

// A clean sine at the voice pitch: no vibrato, no wobble (AGE and FRIGHT at 0, and the
// transport standing still at beat 0 where the wobble's sine is 0), no noise, no burst, no
// gate, the filter wide open and the envelope at full level.
VoiceRenderContext pureSineContext()
{
    // Starts from the default context and overrides only what would move the pitch or the level
    // away from a steady sine.
    VoiceRenderContext c;
    auto& p = c.patch;
    p.osc1Waveform = Waveform::sine;
    p.osc1Level = 0.5f;
    p.osc2Level = 0.0f;
    p.subLevel = 0.0f;
    p.noiseLevel = 0.0f;
    p.intervalLevel = 0.0f;
    p.transientLevel = 0.0f;
    p.vibratoDepthSemitones = 0.0f;
    p.cutoffHz = 18000.0f;
    p.keyTracking = 0.0f;
    p.filterEnvAmount = 0.0f;
    p.drive = 0.0f;
    p.filterCharacter = 0.0f;
    p.resonance = 0.0f;
    // A 1 ms attack with sustain 1 reaches full level almost at once and holds it, so measurements
    // from 100 ms on see a steady tone.
    p.ampAttackMs = 1.0f;
    p.ampDecayMs = 10.0f;
    p.ampSustain = 1.0f;
    p.velocitySensitivity = 0.0f;
    c.sway = 0.0f;
    c.fright = 0.0f;
    c.neon = 1.0f;
    c.punch = 0.0f;
    c.space = 0.0f;
    c.age = 0.0f;
    c.bpm = 0.0;
    return c;
}

// Holds every oscillator still: the pitch envelope sits 1000 semitones down and does not
// decay, so a square oscillator keeps its start value, the filter settles on a constant and
// the output traces note gain x envelope x gate exactly.
VoiceRenderContext steadyLevelContext()
{
    auto c = pureSineContext();
    c.patch.osc1Waveform = Waveform::square;
    c.patch.pitchEnvSemitones = -1000.0f;
    c.patch.pitchEnvDecayMs = 1.0e9f;
    return c;
}

// One voice inside a synthesiser, driven as the block renderer drives it: the context is
// copied into the voice and the envelopes refreshed before every block.
class VoiceRig
{
public:
    // Once added, the voice and the sound belong to the synthesiser; the raw voice pointer lets
    // tests call the voice directly for as long as the rig lives. The seed is set before prepare,
    // and both come before the voice is added.
    explicit VoiceRig (const VoiceRenderContext& initial, juce::int64 seed = testSeed, int blockSize = 256)
        : context (initial), block (blockSize)
    {
        voice = new SwayVoice();
        voice->setRandomSeed (seed);
        voice->prepare (testRate);
        synth.addVoice (voice);
        synth.addSound (new NightmoorSound());
        synth.setCurrentPlaybackSampleRate (testRate);
    }

    void noteOn (int note = 69, float velocity = 1.0f, int wheel = 8192)
    {
        // The synthesiser remembers the wheel only from MIDI; an empty render dispatches it.
        juce::MidiBuffer wheelMessage;
        wheelMessage.addEvent (juce::MidiMessage::pitchWheel (1, wheel), 0);
        juce::AudioBuffer<float> none (2, 0);
        synth.renderNextBlock (none, wheelMessage, 0, 0);

        // The context is copied in before noteOn so that the note starts with the patch under
        // test.
        voice->context = context;
        synth.noteOn (1, note, velocity);
    }

    // With tail-off allowed, the voice goes into its release instead of stopping at once.
    void noteOff (int note = 69) { synth.noteOff (1, note, 0.0f, true); }

    // Renders in chunks of at most block samples and keeps channel 0 only. Each chunk gets a fresh
    // context copy and an envelope refresh, so changes made to rig.context between renders take
    // effect at the next chunk boundary. Example: 1000 samples with block 256 render as 256, 256,
    // 256 and 232.
    std::vector<float> render (int numSamples)
    {
        std::vector<float> out;
        out.reserve ((size_t) numSamples);
        juce::AudioBuffer<float> buffer (2, block);
        const juce::MidiBuffer noMidi;

        for (int done = 0; done < numSamples;)
        {
            const auto length = std::min (block, numSamples - done);
            // The voice adds into the buffer, so the buffer is cleared before each chunk.
            buffer.clear();
            voice->context = context;
            voice->updateEnvelopeParameters();
            synth.renderNextBlock (buffer, noMidi, 0, length);
            out.insert (out.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + length);
            done += length;
        }

        return out;
    }

    std::vector<float> renderMs (double ms) { return render (samples (ms)); }
    // Rounded to the nearest sample: 0.5 ms at 48 kHz is 24 samples, and 600 ms is 28800.
    static int samples (double ms) { return (int) std::lround (ms * 0.001 * testRate); }

    VoiceRenderContext context;
    juce::Synthesiser synth;
    // Owned by synth and kept raw only so tests can reach the voice.
    SwayVoice* voice = nullptr;
    int block;
};

// A note held for holdMs, released, and rendered for tailMs more.
std::vector<float> renderNote (VoiceRig& rig, double holdMs, double tailMs, int note = 69, float velocity = 1.0f, int wheel = 8192)
{
    rig.noteOn (note, velocity, wheel);
    auto out = rig.renderMs (holdMs);
    rig.noteOff (note);
    const auto tail = rig.renderMs (tailMs);
    out.insert (out.end(), tail.begin(), tail.end());
    return out;
}

// Frequency from the rising zero crossings, interpolated between samples. A crossing only
// counts after the signal has been clearly negative, so noise near zero adds no crossings.
double estimateFrequency (const std::vector<float>& x, size_t from)
{
    // The threshold is a fifth of the peak found from `from` on, so the arming adapts to the
    // signal's level.
    float peak = 0.0f;

    for (auto i = from; i < x.size(); ++i)
        peak = std::max (peak, std::abs (x[i]));

    const auto threshold = 0.2f * peak;
    auto armed = false;
    double first = -1.0, last = -1.0;
    int periods = 0;

    for (auto i = from + 1; i < x.size(); ++i)
    {
        if (x[i] < -threshold)
            armed = true;

        if (armed && x[i - 1] < 0.0f && x[i] >= 0.0f)
        {
            // The crossing is placed by linear interpolation between the two samples: with -0.2
            // then 0.6 it lies a quarter of the way along, at i - 1 + 0.25.
            const auto t = (double) (i - 1) + x[i - 1] / (x[i - 1] - x[i]);
            armed = false;

            // The first crossing only starts the clock, and each later one adds a whole period.
            // The result is periods over the time from the first to the last crossing, or 0 when
            // fewer than two crossings were found.
            if (first < 0.0)
                first = t;
            else
            {
                last = t;
                ++periods;
            }
        }
    }

    return periods > 0 ? periods * testRate / (last - first) : 0.0;
}

// Period in samples: the lag near `guess` with the highest normalised autocorrelation,
// refined by a parabola through its neighbours. Also reports that correlation.
double estimatePeriod (const std::vector<float>& x, size_t from, double guess, double& correlation)
{
    // Searches lags from 0.75 to 1.25 times the guess, so a guess of 600 gives 450 to 751; the
    // correlation is also computed one lag past each end for the parabola.
    const auto lo = (int) (0.75 * guess);
    const auto hi = (int) (1.25 * guess) + 1;
    // Every lag sums over the same stretch, cut so that the largest lag, hi + 1, still ends on x's
    // last sample. This requires x to be longer than from + hi + 1.
    const auto length = x.size() - from - (size_t) hi - 1;
    // Indexed by the lag itself, so it has room up to lag hi + 1.
    std::vector<double> r ((size_t) hi + 2, 0.0);

    for (int lag = lo - 1; lag <= hi + 1; ++lag)
    {
        double xy = 0.0, xx = 0.0, yy = 0.0;

        for (size_t i = from; i < from + length; ++i)
        {
            xy += (double) x[i] * x[i + (size_t) lag];
            xx += (double) x[i] * x[i];
            yy += (double) x[i + (size_t) lag] * x[i + (size_t) lag];
        }

        // Normalised so that a signal repeating exactly at this lag gives 1, whatever its level.
        r[(size_t) lag] = xy / std::sqrt (xx * yy);
    }

    auto best = lo;

    for (int lag = lo; lag <= hi; ++lag)
        if (r[(size_t) lag] > r[(size_t) best])
            best = lag;

    correlation = r[(size_t) best];
    // A parabola through the best lag and its two neighbours places the peak between samples: with
    // 0.9, 1.0 and 0.8, the offset is 0.5 × 0.1 / -0.3, about -0.17, towards the higher neighbour.
    const auto a = r[(size_t) best - 1], b = r[(size_t) best], c = r[(size_t) best + 1];
    const auto denominator = a - 2.0 * b + c;
    return best + (denominator != 0.0 ? 0.5 * (a - c) / denominator : 0.0);
}

float peakOf (const std::vector<float>& x, size_t from, size_t to)
{
    float peak = 0.0f;

    // A `to` past the end is cut to x's size, so callers can pass a large bound to mean the whole
    // vector.
    for (auto i = from; i < std::min (to, x.size()); ++i)
        peak = std::max (peak, std::abs (x[i]));

    return peak;
}

using ContextEdit = std::function<void (VoiceRenderContext&)>;
} // namespace

//==============================================================================
TEST (VoiceOscillator, ShapesAtKnownPhasesAndPhaseAdvance)
{
    // Each case calls the oscillator once from a given phase and checks the sample it returns and
    // the phase it leaves behind.
    struct Case
    {
        const char* name;
        Waveform waveform;
        float phase, increment, width;
        float expectedSample, expectedPhase;
    };

    // Values outside the enum, showing that an unknown shape gives silence yet still advances and
    // wraps its phase.
    const auto invalid = static_cast<Waveform> (7);
    const auto negative = static_cast<Waveform> (-1);

    // Saw rows follow 2 × phase - 1 when no increment is given. Near the wrap, the rounding lowers
    // the raw ramp's 0.9 at phase 0.95 to 0.65. The last row wraps 0.25 + 2.5 to 0.75.
    const Case cases[] = {
        { "saw mid cycle", Waveform::saw, 0.5f, 0.01f, 0.5f, 0.0f, 0.51f },
        { "saw rounded at the wrap", Waveform::saw, 0.0f, 0.1f, 0.5f, 0.0f, 0.1f },
        { "saw just before the wrap", Waveform::saw, 0.95f, 0.1f, 0.5f, 0.65f, 0.05f },
        { "saw without increment has no rounding", Waveform::saw, 0.0f, 0.0f, 0.5f, -1.0f, 0.0f },
        { "square high half", Waveform::square, 0.25f, 0.01f, 0.1f, 1.0f, 0.26f },
        { "square low half", Waveform::square, 0.75f, 0.01f, 0.9f, -1.0f, 0.76f },
        { "square rounded at its falling edge", Waveform::square, 0.5f, 0.1f, 0.5f, 0.0f, 0.6f },
        { "pulse width below range acts as 0.08 (high)", Waveform::pulse, 0.05f, 0.001f, 0.01f, 1.0f, 0.051f },
        { "pulse width below range acts as 0.08 (low)", Waveform::pulse, 0.1f, 0.001f, 0.01f, -1.0f, 0.101f },
        { "pulse width above range acts as 0.92 (high)", Waveform::pulse, 0.9f, 0.001f, 0.99f, 1.0f, 0.901f },
        { "pulse width above range acts as 0.92 (low)", Waveform::pulse, 0.95f, 0.001f, 0.99f, -1.0f, 0.951f },
        { "triangle at 0", Waveform::triangle, 0.0f, 0.01f, 0.5f, 0.0f, 0.01f },
        { "triangle peak, rounded off", Waveform::triangle, 0.25f, 0.01f, 0.5f, 1.0f - 0.08f * 7.0f / 30.0f, 0.26f },
        { "triangle a sample past its peak", Waveform::triangle, 0.26f, 0.01f, 0.5f, 0.96f - 0.08f / 120.0f, 0.27f },
        { "triangle two samples past its peak", Waveform::triangle, 0.27f, 0.01f, 0.5f, 0.92f, 0.28f },
        { "triangle half", Waveform::triangle, 0.5f, 0.01f, 0.5f, 0.0f, 0.51f },
        { "triangle trough, rounded off", Waveform::triangle, 0.75f, 0.01f, 0.5f, -1.0f + 0.08f * 7.0f / 30.0f, 0.76f },
        { "triangle without increment has no rounding", Waveform::triangle, 0.25f, 0.0f, 0.5f, 1.0f, 0.25f },
        { "sine peak", Waveform::sine, 0.25f, 0.01f, 0.5f, 1.0f, 0.26f },
        { "invalid waveform is silent but advances", invalid, 0.3f, 0.2f, 0.5f, 0.0f, 0.5f },
        { "negative waveform is silent and wraps", negative, 0.9f, 0.2f, 0.5f, 0.0f, 0.1f },
        { "steps of several cycles still wrap", Waveform::sine, 0.25f, 2.5f, 0.5f, 1.0f, 0.75f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto phase = c.phase;
        // The sample must match to 1e-5 and the phase to 1e-6, and the phase has to stay in [0,
        // 1).
        EXPECT_NEAR (SwayVoice::nextOscillatorSample (c.waveform, phase, c.increment, c.width), c.expectedSample, 1.0e-5f);
        EXPECT_NEAR (phase, c.expectedPhase, 1.0e-6f);
        EXPECT_GE (phase, 0.0f);
        EXPECT_LT (phase, 1.0f);
    }
}

// A high triangle alone at 48 kHz: what lands between its harmonics is what its corners fold
// back. The frequency is a whole number of bins, so every harmonic falls on one bin and nothing
// else leaks. The bare triangle (no increment given, so no rounding) is the yardstick.
TEST (VoiceOscillator, TriangleCornersFoldLittle)
{
    struct Case
    {
        int cycles; // per 8192 samples
        // maxFoldDb caps the rounded triangle's folded energy, and minGainDb is how far below the
        // bare triangle's it must lie.
        double maxFoldDb, minGainDb;
    };

    // 1939 Hz and 4723 Hz: a bare triangle folds -40 and -31 dB, a rounded one -61 and -67.
    const Case cases[] = { { 331, -60.0, 20.0 }, { 806, -62.0, 30.0 } };

    // An 8192-point FFT puts bin k at k × 48000 / 8192 Hz, so 331 cycles sit at about 1939 Hz.
    constexpr int order = 13, size = 1 << order;

    const auto foldDb = [&] (int cycles, bool rounded) {
        juce::dsp::FFT fft (order);
        // Twice the size, because JUCE's frequency-only transform works in place on 2 × size
        // floats.
        std::vector<float> data (2 * size, 0.0f);
        const auto increment = static_cast<float> (cycles) / size;
        auto phase = 0.1f;

        for (int i = 0; i < size; ++i)
        {
            auto at = phase;
            data[(size_t) i] = SwayVoice::nextOscillatorSample (Waveform::triangle, at, rounded ? increment : 0.0f, 0.5f);
            // For the bare triangle, the phase is advanced and wrapped here, because with an
            // increment of 0 the oscillator leaves it where it was.
            phase = rounded ? at : phase + increment - std::floor (phase + increment);
        }

        // Passing true skips the negative frequencies, which the sums below never read.
        fft.performFrequencyOnlyForwardTransform (data.data(), true);
        double harmonics = 0.0, between = 0.0;

        for (int k = 1; k <= size / 2; ++k)
            (k % cycles == 0 ? harmonics : between) += (double) data[(size_t) k] * data[(size_t) k];

        return 10.0 * std::log10 (between / harmonics);
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.cycles << " cycles in " << size << " samples");
        const auto bare = foldDb (c.cycles, false), rounded = foldDb (c.cycles, true);
        EXPECT_LT (rounded, c.maxFoldDb);
        EXPECT_GT (bare - rounded, c.minGainDb) << "bare " << bare << " dB, rounded " << rounded << " dB";
    }
}

TEST (VoiceRhythmGate, GainForBeatAndDepth)
{
    struct Case
    {
        double beat;
        float depth;
        float expected;
    };

    // A step's gain is 1 - 0.72 × depth × (1 - level), so level 0.34 at depth 1 gives about 0.525.
    // There are sixteen steps of a quarter beat in a bar of four beats: beat 0.3 is 0.2 into step
    // 1, and -0.2 wraps to step 15.
    const Case cases[] = {
        { 0.3, 0.0f, 1.0f },
        { -7.9, 0.0f, 1.0f },
        { 0.0, 1.0f, 1.0f },                             // strong step, first part
        { 0.3, 1.0f, 0.5824f },                          // step 1, 0.2 into it
        { 0.15, 1.0f, 1.0f - 0.72f * (1.0f - 0.34f) },   // step 0, past the 0.4 duty
        { 2.9, 1.0f, 1.0f - 0.72f * (1.0f - 0.30f * 0.34f) }, // the deepest point of the bar
        { 4.3, 1.0f, 1.0f - 0.72f * (1.0f - 0.42f) },    // next bar, same step
        { 0.1125, 0.5f, 1.0f },                          // 0.45 into step 0, inside the 0.49 duty
        { 0.8, 0.5f, 1.0f - 0.36f * (1.0f - 0.34f) },    // step 3, 0.2 in
        { -0.2, 1.0f, 1.0f - 0.72f * (1.0f - 0.44f) },   // before the bar start: step 15
        { -4.0, 1.0f, 1.0f },                            // a whole bar back: step 0
        { -1.05, 1.0f, 1.0f - 0.72f * (1.0f - 0.30f * 0.34f) }, // -4.2: step 11, 0.8 in
    };

    // A fresh voice is enough, since the gate helpers are called here without prepare or a note.
    SwayVoice voice;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "beat " << c.beat << " depth " << c.depth);
        EXPECT_NEAR (voice.rhythmGateForBeat (c.beat, c.depth), c.expected, 1.0e-6f);
    }
}

TEST (VoiceRhythmGate, TheDeepestGateAddsNothingAudibleAboveADarkChord)
{
    // A dark tone (110 Hz) through the gate at its deepest: every change of level spreads the
    // tone's energy around it, and a quick one reaches far up, where a bass chord has nothing
    // to hide it. Above 4 kHz, no millisecond may hold more than -100 dB of the tone.
    SwayVoice voice;
    constexpr double rate = 48000.0, bpm = 120.0;
    // The ramp length converted from seconds to beats at this tempo, the unit the gate helpers
    // take.
    const auto rampBeats = SwayVoice::gateRampSeconds * bpm / 60.0;
    const auto length = (int) (2.0 * rate);
    std::vector<float> gated ((size_t) length);

    for (int i = 0; i < length; ++i)
        gated[(size_t) i] = (float) std::sin (juce::MathConstants<double>::twoPi * 110.0 * i / rate)
                            * voice.smoothedRhythmGate (i * bpm / (60.0 * rate), 1.0f, rampBeats);

    using Filter = juce::dsp::IIR::Filter<float>;
    // Two second-order high-passes with Q 0.5412 and 1.3066 make a fourth-order Butterworth at 4
    // kHz.
    Filter first (juce::dsp::IIR::Coefficients<float>::makeHighPass (rate, 4000.0f, 0.5412f));
    Filter second (juce::dsp::IIR::Coefficients<float>::makeHighPass (rate, 4000.0f, 1.3066f));
    double loudest = 0.0;

    // Mean power over 48-sample windows, one millisecond each at 48 kHz.
    for (int start = 0; start + 48 <= length; start += 48)
    {
        double energy = 0.0;
        for (int i = start; i < start + 48; ++i)
        {
            const auto high = second.processSample (first.processSample (gated[(size_t) i]));
            energy += (double) high * high;
        }

        if (start >= 4800) // past the filters' start-up
            loudest = std::max (loudest, energy / 48.0);
    }

    // Against the tone's power of 1/2.
    EXPECT_LT (10.0 * std::log10 (loudest / 0.5), -100.0);
}

TEST (VoiceRhythmGate, PlayedGateRampsBetweenTheSameLevelsWithoutASingleJump)
{
    // Four bars sample by sample at 48 kHz, at the slowest and the fastest tempo and at a
    // negative beat: the played gate is the stepped one except in the ramp after each
    // change, never moves by more than the S-curve over the ramp allows, and reaches every
    // level, also in the shortest part of a sixteenth at 300 bpm.
    SwayVoice voice;

    for (const auto bpm : { 30.0, 120.0, 300.0 })
    {
        for (const auto depth : { 0.22f, 1.0f })
        {
            SCOPED_TRACE (testing::Message() << bpm << " bpm, depth " << depth);
            // At 120 bpm this is 1/24000 beat per sample.
            const auto beatsPerSample = bpm / (60.0 * 48000.0);
            const auto rampBeats = SwayVoice::gateRampSeconds * bpm / 60.0;
            // The samples one ramp spans, rounded up; once that many have passed since a change,
            // the played gate must equal the stepped one exactly.
            const auto rampSamples = (int) std::ceil (SwayVoice::gateRampSeconds * 48000.0);
            int samplesSinceChange = 0; // -0.5 is the start of a sixteenth
            float previous = voice.smoothedRhythmGate (-0.5, depth, rampBeats);
            float previousStepped = voice.rhythmGateForBeat (-0.5, depth);
            float largestMove = 0.0f, lowest = 1.0f, lowestStepped = 1.0f;
            double sum = 0.0, sumStepped = 0.0;
            // Sixteen beats, four bars of four.
            const auto length = (int) (16.0 / beatsPerSample);

            for (int i = 1; i < length; ++i)
            {
                const auto beat = -0.5 + i * beatsPerSample;
                const auto played = voice.smoothedRhythmGate (beat, depth, rampBeats);
                const auto stepped = voice.rhythmGateForBeat (beat, depth);
                // Counts samples since the stepped gate last changed level; a change resets the
                // count to 0.
                samplesSinceChange = stepped != previousStepped ? 0 : samplesSinceChange + 1;

                if (samplesSinceChange > rampSamples)
                {
                    ASSERT_EQ (played, stepped) << "beat " << beat;
                }

                largestMove = std::max (largestMove, std::abs (played - previous));
                lowest = std::min (lowest, played);
                lowestStepped = std::min (lowestStepped, stepped);
                sum += played;
                sumStepped += stepped;
                previous = played;
                previousStepped = stepped;
            }

            // The largest gap between two levels is 0.72 x depth; the S-curve's steepest slope
            // is 1.875 times a straight line's.
            EXPECT_LT (largestMove, 1.875f * 0.72f * depth / (float) (SwayVoice::gateRampSeconds * 48000.0) + 1.0e-6f);
            // The ramps must not stop short of the deepest stepped level.
            EXPECT_FLOAT_EQ (lowest, lowestStepped);
            EXPECT_NEAR (juce::Decibels::gainToDecibels (sum / sumStepped), 0.0, 0.1) << "the gate gates as deep as before";
        }
    }
}

TEST (VoiceRhythmGate, ChunksFilledAtOnceHoldTheSampleBySampleGate)
{
    // Runs of 1 to 32 samples over two bars, from odd starting points, at the slowest and the
    // fastest tempo, before and after the bar start: every value is the one sample by sample.
    SwayVoice voice;

    for (const auto bpm : { 30.0, 120.0, 300.0 })
        for (const auto blockBeat : { -0.37, 0.0, 1234.5678 })
            for (const auto run : { 1, 13, 32 })
            {
                SCOPED_TRACE (testing::Message() << bpm << " bpm from beat " << blockBeat << ", runs of " << run);
                const auto beatsPerSample = bpm / (60.0 * 48000.0);
                const auto rampBeats = SwayVoice::gateRampSeconds * bpm / 60.0;
                // Eight beats, two bars; runs start at sample 7 and stop where a whole run no
                // longer fits.
                const auto length = (int) (8.0 / beatsPerSample);
                std::array<float, 32> gates {};

                for (int first = 7; first + run <= length; first += run)
                {
                    // fillRhythmGate writes `run` values starting at sample `first` of a block
                    // that begins at blockBeat. ASSERT_EQ on floats demands that each value equals
                    // smoothedRhythmGate at that sample's beat bit for bit.
                    voice.fillRhythmGate (blockBeat, first, beatsPerSample, 0.8f, rampBeats, gates.data(), run);

                    for (int k = 0; k < run; ++k)
                        ASSERT_EQ (gates[(size_t) k], voice.smoothedRhythmGate (blockBeat + (double) (first + k) * beatsPerSample, 0.8f, rampBeats))
                            << "sample " << first + k;
                }
            }
}

//==============================================================================
TEST (VoicePitch, RenderedPitchMatchesNoteWheelAndOffsets)
{
    struct Case
    {
        const char* name;
        ContextEdit edit;
        int note;
        int wheel;
        double semitonesAboveNote; // besides the wheel's bend
        double detuneShare;        // how much of the note's random detune this source carries
    };

    // Silences oscillator 1 and leaves oscillator 2 as a sine, offset by the given cents.
    const auto onlyOsc2 = [] (VoiceRenderContext& c, float cents) {
        c.patch.osc1Level = 0.0f;
        c.patch.osc2Waveform = Waveform::sine;
        c.patch.osc2Level = 0.5f;
        c.patch.osc2DetuneCents = cents;
    };
    // Only the interval source sounds. With semitones at 0, the FRIGHT macro picks the interval,
    // as the rows at 0.5 and 0.6 show.
    const auto onlyInterval = [] (VoiceRenderContext& c, float semitones, float fright) {
        c.patch.osc1Level = 0.0f;
        c.patch.intervalSemitones = semitones;
        c.patch.intervalLevel = 0.24f;
        c.fright = fright;
        c.patch.noiseLevel = -0.04f * fright; // cancels FRIGHT's noise
    };
    // Only layer 2 sounds, at the given semitone and cent offset from the note.
    const auto onlyLayer = [] (VoiceRenderContext& c, float semitones, float fineCents) {
        c.patch.osc1Level = 0.0f;
        c.patch.layers[2].level = 0.5f;
        c.patch.layers[2].semitones = semitones;
        c.patch.layers[2].fineCents = fineCents;
    };

    // Layers carry more of the note's detune: 1 + 0.18 + 0.006 per semitone of offset, so a layer
    // 12 semitones up takes 1.252 times it.
    const Case cases[] = {
        { "A4", [] (auto&) {}, 69, 8192, 0.0, 1.0 },
        { "C4", [] (auto&) {}, 60, 8192, 0.0, 1.0 },
        { "C7", [] (auto&) {}, 96, 8192, 0.0, 1.0 },
        { "wheel at 0 bends 2 down", [] (auto&) {}, 69, 0, 0.0, 1.0 },
        { "wheel at 16383 bends almost 2 up", [] (auto&) {}, 69, 16383, 0.0, 1.0 },
        { "saw", [] (auto& c) { c.patch.osc1Waveform = Waveform::saw; }, 57, 8192, 0.0, 1.0 },
        { "narrow pulse", [] (auto& c) { c.patch.osc1Waveform = Waveform::pulse; c.patch.pulseWidth = 0.2f; }, 57, 8192, 0.0, 1.0 },
        { "oscillator 2 a fifth up", [=] (auto& c) { onlyOsc2 (c, 702.0f); }, 62, 8192, 7.02, 1.0 },
        { "oscillator 2 an octave down", [=] (auto& c) { onlyOsc2 (c, -1200.0f); }, 62, 8192, -12.0, 1.0 },
        { "sub oscillator", [] (auto& c) { c.patch.osc1Level = 0.0f; c.patch.subWaveform = Waveform::sine; c.patch.subLevel = 0.5f; }, 62, 8192, -12.0, 1.0 },
        { "interval at FRIGHT 0.5 is a fifth", [=] (auto& c) { onlyInterval (c, 0.0f, 0.5f); }, 60, 8192, 7.0, 1.0 },
        { "interval at FRIGHT 0.6 is a tritone", [=] (auto& c) { onlyInterval (c, 0.0f, 0.6f); }, 60, 8192, 6.0, 1.0 },
        { "interval set to a minor third", [=] (auto& c) { onlyInterval (c, 3.0f, 0.0f); }, 60, 8192, 3.0, 1.0 },
        { "layer an octave and a quarter tone up", [=] (auto& c) { onlyLayer (c, 12.0f, 50.0f); }, 57, 8192, 12.5, 1.0 + 0.18 + 0.006 * 12.0 },
        { "inharmonic layer below", [=] (auto& c) { onlyLayer (c, -7.5f, 0.0f); }, 69, 8192, -7.5, 1.0 + 0.18 + 0.006 * 7.5 },
        { "pitch envelope has settled", [] (auto& c) { c.patch.pitchEnvSemitones = 12.0f; c.patch.pitchEnvDecayMs = 5.0f; }, 69, 8192, 0.0, 1.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto context = pureSineContext();
        c.edit (context);
        VoiceRig rig (context);
        rig.noteOn (c.note, 1.0f, c.wheel);
        // 600 ms in all, measured from 100 ms on, so the attack and the decaying pitch envelope
        // stay out of the estimate.
        const auto out = rig.renderMs (600.0);

        // The wheel bends by ±2 semitones: 0 gives -2, 8192 gives none, and 16383 gives 2 × 8191 /
        // 8192, just under +2.
        const auto bend = 2.0 * (c.wheel - 8192) / 8192.0;
        const auto semitones = c.note - 69 + bend + c.semitonesAboveNote;
        // Counts from A4 at 440 Hz, so note 60 is 9 semitones down, about 261.63 Hz, before the
        // detune.
        const auto expected = 440.0 * std::exp2 (semitones / 12.0) * std::exp2 (c.detuneShare * detuneOfFirstNote() / 1200.0);
        // The pitch must lie within 0.3 cent of the expected frequency.
        EXPECT_NEAR (centsBetween (estimateFrequency (out, (size_t) VoiceRig::samples (100.0)), expected), 0.0, 0.3);
    }
}

TEST (VoicePitch, WheelMovedDuringANoteBendsFromTheNextBlock)
{
    struct Case
    {
        int wheel;
        double expectedCents;
    };

    // Values outside the 14-bit range cannot come from MIDI but are clamped all the same.
    const Case cases[] = { { 0, -200.0 }, { 16383, 200.0 * 8191.0 / 8192.0 }, { 40000, 200.0 }, { -3000, -200.0 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.wheel);
        VoiceRig rig (pureSineContext());
        rig.noteOn (69);
        const auto before = rig.renderMs (300.0);
        // Sent straight to the voice in the middle of the note; the next render has to pick it up.
        rig.voice->pitchWheelMoved (c.wheel);
        const auto after = rig.renderMs (300.0);

        const auto expected = 440.0 * std::exp2 (detuneOfFirstNote() / 1200.0);
        // Measured from sample 2400, 50 ms in, past the attack.
        EXPECT_NEAR (centsBetween (estimateFrequency (before, 2400), expected), 0.0, 0.3);
        EXPECT_NEAR (centsBetween (estimateFrequency (after, 2400), expected), c.expectedCents, 0.3);
    }
}

TEST (VoicePitch, NoteDetuneStaysWithinThreeAndAHalfCents)
{
    for (juce::int64 seed = 1; seed <= 8; ++seed)
    {
        SCOPED_TRACE (seed);
        VoiceRig rig (pureSineContext(), seed);
        rig.noteOn (69);
        const auto out = rig.renderMs (400.0);
        // Each seed from 1 to 8 must stay inside the ±3.5 cents drawn in detuneOfFirstNote, with
        // 0.05 cent of slack for the measurement.
        EXPECT_LE (std::abs (centsBetween (estimateFrequency (out, 4800), 440.0)), 3.5 + 0.05);
    }
}

TEST (VoiceHardSync, Oscillator2RestartsWithEveryCycleOfOscillator1)
{
    struct Case
    {
        const char* name;
        float osc2DetuneCents;
        Waveform osc1Waveform;
        bool hardSync;
        double expectedPeriodRatio; // relative to oscillator 1's period
    };

    // The silent oscillator 1 has an out-of-range shape, which adds nothing yet keeps its phase
    // running for the restarts.
    const Case cases[] = {
        { "detuned up", 437.0f, Waveform::saw, true, 1.0 },
        { "an octave and a half up", 1900.0f, Waveform::saw, true, 1.0 },
        { "detuned down", -500.0f, Waveform::saw, true, 1.0 },
        { "a silent oscillator 1 still drives the restarts", 437.0f, static_cast<Waveform> (7), true, 1.0 },
        { "without sync oscillator 2 keeps its own period", 437.0f, Waveform::saw, false, std::exp2 (-437.0 / 1200.0) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto context = pureSineContext();
        context.patch.osc1Waveform = c.osc1Waveform;
        // Only oscillator 2 is heard, so the period found is oscillator 1's when synced and its
        // own otherwise.
        context.patch.osc1Level = 0.0f;
        context.patch.osc2Waveform = Waveform::saw;
        context.patch.osc2Level = 0.5f;
        context.patch.osc2DetuneCents = c.osc2DetuneCents;
        context.patch.hardSync = c.hardSync;
        VoiceRig rig (context);
        rig.noteOn (43); // about 98 Hz: one restart every 10.2 ms
        const auto out = rig.renderMs (700.0);

        // Oscillator 1's period in samples at note 43 with the seeded detune. Unsynced, 437 cents
        // up scales it by 2^(-437/1200), about 0.777.
        const auto osc1Period = testRate / (440.0 * std::exp2 ((43 - 69) / 12.0 + detuneOfFirstNote() / 1200.0));
        const auto expected = osc1Period * c.expectedPeriodRatio;
        double correlation = 0.0;
        // Half a sample of tolerance on the period; a correlation above 0.97 shows that the wave
        // really repeats at that lag.
        EXPECT_NEAR (estimatePeriod (out, 4800, expected, correlation), expected, 0.5);
        EXPECT_GT (correlation, 0.97);
    }
}

//==============================================================================
TEST (VoiceEnvelope, AttackDecayAndReleaseTimes)
{
    struct Case
    {
        const char* name;
        float attackMs, decayMs, sustain, releaseMs, punch, space;
        double expectedAttackMs, expectedDecayMs, expectedReleaseMs;
    };

    // At PUNCH 1, the attack goes from 50 to 19 ms and the decay from 100 to 82 ms. At SPACE 1,
    // the release grows 1.28 times, from 200 to 256 ms.
    const Case cases[] = {
        { "as written", 50.0f, 100.0f, 0.5f, 200.0f, 0.0f, 0.0f, 50.0, 100.0, 200.0 },
        { "PUNCH shortens attack and decay, SPACE lengthens release", 50.0f, 100.0f, 0.5f, 200.0f, 1.0f, 1.0f, 19.0, 82.0, 256.0 },
        { "release never shorter than 12 ms", 50.0f, 100.0f, 0.3f, 0.0f, 0.0f, 0.0f, 50.0, 100.0, 12.0 },
        { "release minimum applies after SPACE", 50.0f, 100.0f, 0.3f, 5.0f, 0.0f, 1.0f, 50.0, 100.0, 12.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto context = steadyLevelContext();
        auto& p = context.patch;
        p.ampAttackMs = c.attackMs;
        p.ampDecayMs = c.decayMs;
        p.ampSustain = c.sustain;
        p.ampReleaseMs = c.releaseMs;
        context.punch = c.punch;
        context.space = c.space;

        VoiceRig rig (context);
        const auto holdMs = 400.0;
        const auto out = renderNote (rig, holdMs, 400.0);
        // Full level is the note's peak; the frozen square makes the output trace the envelope
        // directly.
        const auto fullLevel = peakOf (out, 0, out.size());

        // Time of the peak: the end of the attack.
        const auto peakAt = std::max_element (out.begin(), out.end(), [] (float a, float b) { return std::abs (a) < std::abs (b); })
                            - out.begin();
        // The index of the peak sample, over the rate, gives the end of the attack to within 0.1
        // ms.
        EXPECT_NEAR (peakAt * 1000.0 / testRate, c.expectedAttackMs, 0.1);

        // The decay ends on the sustain level.
        const auto level = [&] (double ms) { return std::abs (out[(size_t) VoiceRig::samples (ms)]) / fullLevel; };
        const auto decayEnd = c.expectedAttackMs + c.expectedDecayMs;
        // Halfway through a straight-line decay, the level lies halfway between 1 and the sustain:
        // with sustain 0.5 that is 0.75.
        EXPECT_NEAR (level (c.expectedAttackMs + 0.5 * c.expectedDecayMs), 1.0f - 0.5f * (1.0f - c.sustain), 0.003f);
        EXPECT_NEAR (level (decayEnd + 1.0), c.sustain, 0.001f);

        // The release falls in a straight line to silence.
        EXPECT_NEAR (level (holdMs + 0.5 * c.expectedReleaseMs), 0.5f * c.sustain, 0.003f);
        // The note is still above zero 0.2 ms before the release should end and exactly zero 0.1
        // ms after it, and by then the voice has freed itself.
        EXPECT_GT (level (holdMs + c.expectedReleaseMs - 0.2), 0.0f);
        EXPECT_EQ (level (holdMs + c.expectedReleaseMs + 0.1), 0.0f);
        EXPECT_FALSE (rig.voice->isVoiceActive());
    }
}

TEST (VoiceEnvelope, ReleaseRunsItsFullCourseWhateverLaterBlocksOrNoteOffsSay)
{
    struct Case
    {
        const char* name;
        float decayMs, sustain, releaseMs, space;
        double noteOffMs;
    };

    // With a 40 ms attack, a note-off at 300 or 100 ms falls in the decay, and one at 20 ms falls
    // in the attack.
    const Case cases[] = {
        { "bell: no sustain, long release from the decay", 2000.0f, 0.0f, 4100.0f, 0.5f, 300.0 },
        { "release from the decay towards a sustain", 500.0f, 0.6f, 300.0f, 0.0f, 100.0 },
        { "release from the attack", 500.0f, 0.6f, 300.0f, 0.0f, 20.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto context = steadyLevelContext();
        auto& p = context.patch;
        p.ampAttackMs = 40.0f;
        p.ampDecayMs = c.decayMs;
        p.ampSustain = c.sustain;
        p.ampReleaseMs = c.releaseMs;
        context.space = c.space;

        // A block size that does not divide the sample rate moves the boundaries around.
        VoiceRig rig (context, testSeed, 333);
        rig.noteOn();
        const auto held = rig.renderMs (c.noteOffMs);
        rig.noteOff();

        // The refreshes during the release bring new settings; none of them may touch it.
        rig.context.space = 1.0f;
        rig.context.patch.ampReleaseMs = 10.0f;
        rig.context.patch.ampSustain = 0.9f;

        // Halfway, an all-notes-off with tail reaches the releasing voice: the release it is
        // already in stands.
        const auto releaseMs = (double) c.releaseMs * (1.0 + 0.28 * c.space);
        auto tail = rig.renderMs (0.5 * releaseMs);
        rig.synth.allNotesOff (0, true);
        const auto rest = rig.renderMs (0.5 * releaseMs + 50.0);
        tail.insert (tail.end(), rest.begin(), rest.end());
        // The release starts from the level the note had reached, not from the sustain, and falls
        // in a straight line to zero, so each sample should move by that level over the release
        // length.
        const auto levelAtOff = std::abs (held.back());
        const auto releaseSamples = releaseMs * 0.001 * testRate;
        const auto expectedStep = levelAtOff / releaseSamples;
        ASSERT_GT (levelAtOff, 0.0f);

        for (const auto fraction : { 0.1, 0.25, 0.5, 0.75, 0.95 })
        {
            SCOPED_TRACE (fraction);
            // At each fraction f of the release, the level must be (1 - f) of the level at
            // note-off, to within 0.2 percent of it.
            EXPECT_NEAR (std::abs (tail[(size_t) (fraction * releaseSamples)]), levelAtOff * (1.0 - fraction), 0.002 * levelAtOff);
        }

        // No step anywhere: every sample moves by about one release step.
        auto largestStep = std::abs (std::abs (tail.front()) - levelAtOff);

        for (size_t i = 1; i < tail.size(); ++i)
            largestStep = std::max (largestStep, std::abs (std::abs (tail[i]) - std::abs (tail[i - 1])));

        EXPECT_LT (largestStep, 1.5 * expectedStep);

        // Silent from the end of the release on (the envelope sums its steps in single
        // precision, so the end may drift by a fraction of a percent), and free again.
        EXPECT_GT (std::abs (tail[(size_t) (0.995 * releaseSamples)]), 0.0f);
        EXPECT_EQ (peakOf (tail, (size_t) (1.005 * releaseSamples), tail.size()), 0.0f);
        EXPECT_FALSE (rig.voice->isVoiceActive());
    }
}

TEST (VoiceEnvelope, HeldNoteFollowsDecayChangesAtBlockBoundaries)
{
    // Sustain 0 turns the decay into a straight fall from full level to zero over ampDecayMs, so
    // its slope shows which decay time is in force.
    auto context = steadyLevelContext();
    context.patch.ampAttackMs = 10.0f;
    context.patch.ampDecayMs = 1000.0f;
    context.patch.ampSustain = 0.0f;
    VoiceRig rig (context);
    rig.noteOn();
    const auto first = rig.renderMs (200.0);
    // Takes effect from the next chunk, because render refreshes the envelopes before each block.
    rig.context.patch.ampDecayMs = 500.0f;
    const auto second = rig.renderMs (100.0);

    const auto fullLevel = peakOf (first, 0, first.size());
    // Over 480 samples, a 1000 ms decay falls 480/48000 = 0.01 of full level; after the change to
    // 500 ms, the same span falls 0.02.
    const auto slopeBefore = (std::abs (first[9000]) - std::abs (first[9480])) / fullLevel;
    const auto slopeAfter = (std::abs (second[1000]) - std::abs (second[1480])) / fullLevel;
    EXPECT_NEAR (slopeBefore, 480.0 / (1.0 * testRate), 1.0e-4);
    EXPECT_NEAR (slopeAfter, 480.0 / (0.5 * testRate), 1.0e-4);
}

TEST (VoiceEnvelope, ZeroFilterReleaseDropsTheFilterEnvelopeWhileTheNoteFadesOut)
{
    // With the filter envelope at 0 the cutoff is what an envelope amount of 0 gives, so the
    // two renders below must agree sample for sample from note-off on.
    const auto render = [] (bool clearAmountAtNoteOff) {
        VoiceRenderContext context;
        context.patch.filterReleaseMs = 0.0f;
        context.patch.filterEnvAmount = 1.5f;
        context.patch.ampReleaseMs = 300.0f;
        VoiceRig rig (context);
        rig.noteOn (48);
        rig.renderMs (150.0);
        rig.noteOff (48);

        if (clearAmountAtNoteOff)
            rig.context.patch.filterEnvAmount = 0.0f;

        return rig.renderMs (200.0);
    };

    const auto released = render (false);
    // The two renders must be equal sample for sample from note-off on.
    EXPECT_EQ (released, render (true));
    // The note is still sounding 100 to 200 ms after note-off, so the match is not between two
    // silences.
    EXPECT_GT (peakOf (released, 4800, 9600), 0.01f);
}

//==============================================================================
// Settings that the voice clamps or treats alike must render the same samples (same seed);
// the "differs" rows show that the renders do notice a change just past each limit.
TEST (VoiceLimits, ClampedSettingsRenderIdentically)
{
    struct Case
    {
        const char* name;
        ContextEdit a, b;
        bool same;
        // The two renders may differ in velocity, which the velocity rows use.
        float velocityA = 1.0f, velocityB = 1.0f;
    };

    const auto none = [] (auto&) {};
    // Most limits come with a row at the limit that matches and a row just past it that differs:
    // amp attack 0 matches 0.2 ms, while 0.4 ms does not.
    const Case cases[] = {
        { "amp attack 0 is 0.2 ms", [] (auto& c) { c.patch.ampAttackMs = 0.0f; }, [] (auto& c) { c.patch.ampAttackMs = 0.2f; }, true },
        { "amp attack 0.3 ms at full PUNCH is 0.2 ms",
          [] (auto& c) { c.punch = 1.0f; c.patch.ampAttackMs = 0.3f; }, [] (auto& c) { c.punch = 1.0f; c.patch.ampAttackMs = 0.2f; }, true },
        { "amp attack 0.4 ms differs", [] (auto& c) { c.patch.ampAttackMs = 0.4f; }, [] (auto& c) { c.patch.ampAttackMs = 0.2f; }, false },
        { "amp decay 0 is 8 ms", [] (auto& c) { c.patch.ampDecayMs = 0.0f; }, [] (auto& c) { c.patch.ampDecayMs = 8.0f; }, true },
        { "amp decay 9 ms at full PUNCH is 8 ms",
          [] (auto& c) { c.punch = 1.0f; c.patch.ampDecayMs = 9.0f; }, [] (auto& c) { c.punch = 1.0f; c.patch.ampDecayMs = 0.0f; }, true },
        { "amp decay 9 ms differs", [] (auto& c) { c.patch.ampDecayMs = 9.0f; }, [] (auto& c) { c.patch.ampDecayMs = 8.0f; }, false },
        { "amp release 0 is 12 ms",
          [] (auto& c) { c.space = 0.0f; c.patch.ampReleaseMs = 0.0f; }, [] (auto& c) { c.space = 0.0f; c.patch.ampReleaseMs = 12.0f; }, true },
        { "amp release 10 ms with SPACE 0.5 is 12 ms",
          [] (auto& c) { c.space = 0.5f; c.patch.ampReleaseMs = 10.0f; }, [] (auto& c) { c.space = 0.5f; c.patch.ampReleaseMs = 0.0f; }, true },
        { "amp release 13 ms differs",
          [] (auto& c) { c.space = 0.0f; c.patch.ampReleaseMs = 13.0f; }, [] (auto& c) { c.space = 0.0f; c.patch.ampReleaseMs = 12.0f; }, false },
        { "filter attack 0 is 0.1 ms", [] (auto& c) { c.patch.filterAttackMs = 0.0f; }, [] (auto& c) { c.patch.filterAttackMs = 0.1f; }, true },
        { "filter attack 0.2 ms at full PUNCH is 0.1 ms",
          [] (auto& c) { c.punch = 1.0f; c.patch.filterAttackMs = 0.2f; }, [] (auto& c) { c.punch = 1.0f; c.patch.filterAttackMs = 0.1f; }, true },
        { "filter attack 0.3 ms differs", [] (auto& c) { c.patch.filterAttackMs = 0.3f; }, [] (auto& c) { c.patch.filterAttackMs = 0.1f; }, false },
        { "filter decay 0 is 8 ms", [] (auto& c) { c.patch.filterDecayMs = 0.0f; }, [] (auto& c) { c.patch.filterDecayMs = 8.0f; }, true },
        { "filter release has no minimum", [] (auto& c) { c.patch.filterReleaseMs = 0.0f; }, [] (auto& c) { c.patch.filterReleaseMs = 1.0f; }, false },
        { "sustain above 1 is 1", [] (auto& c) { c.patch.ampSustain = 3.0f; c.patch.filterSustain = 3.0f; },
          [] (auto& c) { c.patch.ampSustain = 1.0f; c.patch.filterSustain = 1.0f; }, true },
        { "velocity above 1 is 1", none, none, true, 1.7f, 1.0f },
        { "velocity is ignored at sensitivity 0 without a burst",
          [] (auto& c) { c.patch.velocitySensitivity = 0.0f; c.patch.transientLevel = 0.0f; },
          [] (auto& c) { c.patch.velocitySensitivity = 0.0f; c.patch.transientLevel = 0.0f; }, true, 0.2f, 1.0f },
        { "oscillator 1 pulse width 0.01 is 0.08",
          [] (auto& c) { c.patch.osc1Waveform = Waveform::pulse; c.patch.pulseWidth = 0.01f; },
          [] (auto& c) { c.patch.osc1Waveform = Waveform::pulse; c.patch.pulseWidth = 0.08f; }, true },
        { "oscillator 2 width stays within 0.16..0.84",
          [] (auto& c) { c.patch.pulseWidth = 0.95f; c.fright = 1.0f; }, [] (auto& c) { c.patch.pulseWidth = 0.90f; c.fright = 1.0f; }, true },
        { "resonance above the limit is 0.92",
          [] (auto& c) { c.fright = c.punch = 0.0f; c.patch.resonance = 3.0f; }, [] (auto& c) { c.fright = c.punch = 0.0f; c.patch.resonance = 0.92f; }, true },
        { "cutoff above 18 kHz is 18 kHz",
          [] (auto& c) { c.neon = 1.0f; c.fright = 0.0f; c.patch.keyTracking = 0.0f; c.patch.cutoffHz = 1.0e6f; },
          [] (auto& c) { c.neon = 1.0f; c.fright = 0.0f; c.patch.keyTracking = 0.0f; c.patch.cutoffHz = 8000.0f; }, true },
        { "interval level above 0.24 is 0.24", [] (auto& c) { c.patch.intervalLevel = 1.0f; }, [] (auto& c) { c.patch.intervalLevel = 0.24f; }, true },
        { "layer crush above 1 is 1",
          [] (auto& c) { c.patch.layers[1].level = 0.4f; c.patch.layers[1].crush = 4.0f; },
          [] (auto& c) { c.patch.layers[1].level = 0.4f; c.patch.layers[1].crush = 1.0f; }, true },
        { "layer at level 0.0001 is off",
          [] (auto& c) { c.patch.layers[3] = { Waveform::saw, 0.0001f, 7.0f, 3.0f, 0.3f, 50.0f, 1.0f, true }; }, none, true },
        { "layer at level 0.00011 sounds",
          [] (auto& c) { c.patch.layers[3] = { Waveform::saw, 0.00011f, 7.0f, 3.0f, 0.3f, 50.0f, 1.0f, true }; }, none, false },
        { "vibrato rate 0 runs at 0.01 Hz",
          [] (auto& c) { c.patch.vibratoDepthSemitones = 2.0f; c.patch.vibratoRateHz = 0.0f; },
          [] (auto& c) { c.patch.vibratoDepthSemitones = 2.0f; c.patch.vibratoRateHz = 0.01f; }, true },
        { "pitch envelope shorter than a sample decays one time constant per sample",
          [] (auto& c) { c.patch.pitchEnvSemitones = 7.0f; c.patch.pitchEnvDecayMs = 0.0f; },
          [] (auto& c) { c.patch.pitchEnvSemitones = 7.0f; c.patch.pitchEnvDecayMs = -3.0f; }, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Each render uses the default context, randomness included, and the same seed, so only
        // the edit or the velocity can make the two differ.
        const auto render = [] (const ContextEdit& edit, float velocity) {
            VoiceRenderContext context;
            edit (context);
            VoiceRig rig (context);
            // Note 57 held for 120 ms, then released for 60 ms.
            return renderNote (rig, 120.0, 60.0, 57, velocity);
        };

        const auto a = render (c.a, c.velocityA);
        const auto b = render (c.b, c.velocityB);
        // `a == b` compares every sample exactly.
        EXPECT_EQ (a == b, c.same);
        // The first render must be audible, so two silent renders cannot pass as equal.
        EXPECT_GT (peakOf (a, 0, a.size()), 0.01f);
    }
}

TEST (VoiceLimits, NoteGainFollowsVelocityAndSensitivity)
{
    struct Case
    {
        float sensitivity, velocity, expectedGain;
    };

    // The gain is 1 - sensitivity × (1 - velocity): sensitivity 0.72 at velocity 0.5 gives 0.64,
    // and at velocity 0 gives 0.28.
    const Case cases[] = { { 0.72f, 0.5f, 0.64f }, { 0.72f, 0.0f, 0.28f }, { 1.0f, 0.25f, 0.25f }, { 0.0f, 0.1f, 1.0f } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "sensitivity " << c.sensitivity << " velocity " << c.velocity);
        const auto levelAt = [&] (float velocity) {
            auto context = steadyLevelContext();
            context.patch.velocitySensitivity = c.sensitivity;
            VoiceRig rig (context);
            rig.noteOn (69, velocity);
            // The last sample after 50 ms, where the steady-level context holds a constant value.
            return std::abs (rig.renderMs (50.0).back());
        };

        // Dividing by the level at velocity 1 cancels everything but the velocity's share.
        EXPECT_NEAR (levelAt (c.velocity) / levelAt (1.0f), c.expectedGain, 1.0e-5f);
    }
}

TEST (VoiceLimits, InvalidWaveformsAddNothingAndTheOtherSourcesStillSound)
{
    const auto invalid = { static_cast<Waveform> (7), static_cast<Waveform> (-1) };
    const std::vector<std::pair<const char*, std::function<void (SynthPatch&, Waveform)>>> slots = {
        { "oscillator 1", [] (SynthPatch& p, Waveform w) { p.osc1Waveform = w; p.osc1Level = 0.5f; } },
        { "oscillator 2", [] (SynthPatch& p, Waveform w) { p.osc2Waveform = w; p.osc2Level = 0.5f; } },
        { "sub oscillator", [] (SynthPatch& p, Waveform w) { p.subWaveform = w; p.subLevel = 0.5f; } },
        { "layer", [] (SynthPatch& p, Waveform w) { p.layers[0].waveform = w; p.layers[0].level = 0.5f; p.layers[0].crush = 1.0f; p.layers[0].ringByOsc1 = true; } },
    };

    // Note 60 held for 100 ms with a 30 ms tail, on the pure-sine context with the slot's patch.
    const auto render = [] (const SynthPatch& patch) {
        auto context = pureSineContext();
        context.patch = patch;
        VoiceRig rig (context);
        return renderNote (rig, 100.0, 30.0, 60);
    };

    auto silentBase = pureSineContext().patch;
    silentBase.osc1Level = 0.0f;
    auto otherSource = silentBase;
    otherSource.intervalLevel = 0.2f;
    // The interval source alone is the reference that each invalid slot must leave unchanged,
    // sample for sample.
    const auto otherAlone = render (otherSource);
    ASSERT_GT (peakOf (otherAlone, 0, otherAlone.size()), 0.05f);

    for (const auto& [name, set] : slots)
    {
        for (const auto w : invalid)
        {
            SCOPED_TRACE (testing::Message() << name << " waveform " << (int) w);
            auto alone = silentBase;
            set (alone, w);
            // On its own, an invalid slot must be silent; the layer row also turns on crush and
            // ring, which must not bring any sound back.
            EXPECT_EQ (peakOf (render (alone), 0, 10000000), 0.0f);

            auto withOther = otherSource;
            set (withOther, w);
            EXPECT_EQ (render (withOther), otherAlone);
        }
    }
}

TEST (VoiceLimits, ExtremePatchesStayFiniteAndWithinBounds)
{
    const std::vector<std::pair<const char*, std::function<void (SynthPatch&)>>> patches = {
        { "default", [] (SynthPatch&) {} },
        { "hot", [] (SynthPatch& p) {
              p.osc1Level = p.osc2Level = p.subLevel = 10.0f;
              p.noiseLevel = 5.0f;
              p.transientLevel = 20.0f;
              p.intervalLevel = 5.0f;
              p.drive = 1000.0f;
              p.resonance = 0.92f;
              p.cutoffHz = 18000.0f;
              p.filterEnvAmount = 20.0f;
              p.filterCharacter = 1.0f;
              for (auto& l : p.layers)
                  l = { Waveform::pulse, 5.0f, 24.0f, 100.0f, 1.0f, 10.0f, 1.0f, true };
          } },
        { "dark and resonant", [] (SynthPatch& p) { p.cutoffHz = 35.0f; p.resonance = 5.0f; p.drive = 0.0f; p.filterEnvAmount = -20.0f; } },
        { "invalid waveforms", [] (SynthPatch& p) {
              p.osc1Waveform = static_cast<Waveform> (7);
              p.osc2Waveform = static_cast<Waveform> (-1);
              p.subWaveform = static_cast<Waveform> (99);
              for (auto& l : p.layers)
                  l = { static_cast<Waveform> (-7), 1.0f, 0.0f, 0.0f, 0.5f, 0.0f, 0.0f, false };
          } },
        { "every shape, crushed and ringed", [] (SynthPatch& p) {
              p.osc1Waveform = Waveform::triangle;
              p.osc2Waveform = Waveform::square;
              p.subWaveform = Waveform::sine;
              p.hardSync = true;
              p.osc2DetuneCents = 4800.0f;
              p.layers[0] = { Waveform::saw, 1.0f, 48.0f, 100.0f, 0.0f, 0.0f, 1.0f, true };
              p.layers[1] = { Waveform::pulse, 1.0f, -48.0f, -100.0f, 1.0f, 0.0f, 0.5f, false };
              p.layers[2] = { Waveform::triangle, 1.0f, 0.37f, 0.0f, 0.5f, 0.001f, 0.0f, true };
              p.layers[3] = { Waveform::sine, 1.0f, 19.02f, 0.0f, 0.5f, 1900.0f, 1.0f, true };
          } },
        { "wild pitch", [] (SynthPatch& p) {
              p.pitchEnvSemitones = 96.0f;
              p.pitchEnvDecayMs = 1000.0f;
              p.vibratoDepthSemitones = 24.0f;
              p.vibratoRateHz = 2000.0f;
              p.osc2DetuneCents = -9600.0f;
              p.keyTracking = 4.0f;
          } },
        { "no times at all", [] (SynthPatch& p) {
              p.ampAttackMs = p.ampDecayMs = p.ampReleaseMs = 0.0f;
              p.filterAttackMs = p.filterDecayMs = p.filterReleaseMs = 0.0f;
              p.ampSustain = -1.0f;
              p.filterSustain = 2.0f;
              p.pitchEnvDecayMs = 0.0f;
              p.pitchEnvSemitones = -24.0f;
          } },
    };

    struct Corner
    {
        float macros;
        int note;
    };

    // Every macro at 0 or at 1 together, on the lowest and the highest MIDI note.
    const Corner corners[] = { { 0.0f, 0 }, { 1.0f, 127 }, { 1.0f, 0 }, { 0.0f, 127 } };

    for (const auto& [name, edit] : patches)
    {
        for (const auto& corner : corners)
        {
            SCOPED_TRACE (testing::Message() << name << ", macros " << corner.macros << ", note " << corner.note);
            VoiceRenderContext context;
            edit (context.patch);
            context.sway = context.fright = context.neon = context.punch = context.space = context.age = corner.macros;
            // 300 bpm, the fastest tempo the gate tests use.
            context.bpm = 300.0;
            VoiceRig rig (context);
            const auto out = renderNote (rig, 250.0, 100.0, corner.note);

            size_t bad = 0;

            for (const auto v : out)
                if (! std::isfinite (v) || std::abs (v) > 1.5f || std::fpclassify (v) == FP_SUBNORMAL)
                    ++bad;

            EXPECT_EQ (bad, 0u);
        }
    }
}

//==============================================================================
TEST (VoiceLayers, FadeFollowsItsTimeConstant)
{
    struct Case
    {
        float decayMs;
        double expectedAfter1900Ms;
    };

    // The fade is exp(-t / decayMs): after 1900 ms, a 1900 ms constant leaves e^-1, about 0.368,
    // and 950 ms leaves e^-2, about 0.135. A time of 0 or below means no fade.
    const Case cases[] = { { 1900.0f, std::exp (-1.0) }, { 950.0f, std::exp (-2.0) }, { 0.0f, 1.0 }, { -5.0f, 1.0 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.decayMs);
        // A small frozen square layer keeps the saturation linear, so the output follows the
        // layer's fade exactly.
        auto context = steadyLevelContext();
        context.patch.osc1Level = 0.0f;
        context.patch.layers[1] = { Waveform::square, 0.01f, 5.0f, 0.0f, 0.5f, c.decayMs, 0.0f, false };
        // Blocks of 480 samples, 10 ms each.
        VoiceRig rig (context, testSeed, 480);
        rig.noteOn();
        const auto out = rig.renderMs (1950.0);

        const auto start = (size_t) VoiceRig::samples (20.0);
        // Compared from 20 ms on, past the attack, over exactly 1900 ms; with the square's value
        // frozen, the ratio of the two samples is the fade alone.
        const auto ratio = out[start + (size_t) VoiceRig::samples (1900.0)] / out[start];
        EXPECT_NEAR (ratio, c.expectedAfter1900Ms, 0.005 * c.expectedAfter1900Ms);
    }
}

TEST (VoiceGate, OutputFollowsTheGateAtTheBlockBeat)
{
    struct Case
    {
        const char* name;
        bool tempoSync, hostPlaying;
        double beatPosition, freeBeatPosition, bpm;
        int startSample;
        double expectedBlockBeat;
    };

    // The block beat comes from the host position only when synced and playing, and from the free
    // clock otherwise. The last row starts 100 samples into the buffer, yet its beats still count
    // from the buffer's start.
    const Case cases[] = {
        { "synced and playing: host position", true, true, 7.3, 100.0, 97.0, 0, 7.3 },
        { "synced but stopped: free clock", true, false, 7.3, 100.0, 97.0, 0, 100.0 },
        { "not synced: free clock", false, true, 7.3, -2.6, 140.0, 0, -2.6 },
        { "sub-block after a MIDI event", true, true, 3.05, 0.0, 120.0, 100, 3.05 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto render = [&] (float sway) {
            auto context = steadyLevelContext();
            context.tempoSync = c.tempoSync;
            context.hostPlaying = c.hostPlaying;
            context.beatPosition = c.beatPosition;
            context.freeBeatPosition = c.freeBeatPosition;
            context.bpm = c.bpm;
            context.sway = sway;
            VoiceRig rig (context);
            rig.noteOn();
            rig.renderMs (30.0); // let the attack and the filter settle

            // 4800 samples, 100 ms, past startSample; the voice renders from startSample to the
            // end.
            juce::AudioBuffer<float> buffer (1, 4800 + c.startSample);
            buffer.clear();
            rig.voice->context = rig.context;
            rig.voice->updateEnvelopeParameters();
            rig.voice->renderNextBlock (buffer, c.startSample, 4800);
            return std::vector<float> (buffer.getReadPointer (0) + c.startSample, buffer.getReadPointer (0) + buffer.getNumSamples());
        };

        // At each sample, the ratio of the SWAY 1 render to the SWAY 0 render must equal the
        // smoothed gate at that sample's beat, to within 1e-5.
        const auto gated = render (1.0f);
        const auto open = render (0.0f);
        const auto beatsPerSample = c.bpm / (60.0 * testRate);
        const SwayVoice reference;
        float worst = 0.0f;

        for (size_t i = 0; i < gated.size(); ++i)
        {
            const auto beat = c.expectedBlockBeat + (double) (c.startSample + (int) i) * beatsPerSample;
            const auto expected = reference.smoothedRhythmGate (beat, 1.0f, SwayVoice::gateRampSeconds * c.bpm / 60.0);
            worst = std::max (worst, std::abs (gated[i] / open[i] - expected));
        }

        EXPECT_LT (worst, 1.0e-5f);
    }
}

//==============================================================================
TEST (VoiceLifecycle, AcceptsOnlyItsOwnSound)
{
    // A sound of another type that claims every note and channel, so only the voice's type check
    // can turn it away.
    struct OtherSound : juce::SynthesiserSound
    {
        bool appliesToNote (int) override { return true; }
        bool appliesToChannel (int) override { return true; }
    };

    SwayVoice voice;
    juce::SynthesiserSound::Ptr own = new NightmoorSound();
    juce::SynthesiserSound::Ptr other = new OtherSound();
    EXPECT_TRUE (voice.canPlaySound (own.get()));
    EXPECT_FALSE (voice.canPlaySound (other.get()));
    EXPECT_FALSE (voice.canPlaySound (nullptr));

    for (const auto n : { 0, 60, 127 })
        EXPECT_TRUE (own->appliesToNote (n));

    for (const auto ch : { 1, 10, 16 })
        EXPECT_TRUE (own->appliesToChannel (ch));

    // A synthesiser that only has another sound never starts this voice.
    juce::Synthesiser synth;
    // The synthesiser owns the voice; v is kept to ask whether it started.
    auto* v = synth.addVoice (new SwayVoice());
    dynamic_cast<SwayVoice&> (*v).prepare (testRate);
    synth.addSound (other);
    synth.setCurrentPlaybackSampleRate (testRate);
    synth.noteOn (1, 60, 1.0f);
    EXPECT_FALSE (v->isVoiceActive());
}

TEST (VoiceLifecycle, FreesItselfAfterTheReleaseOrAtOnceWithoutTail)
{
    auto context = steadyLevelContext();
    context.patch.ampReleaseMs = 100.0f;

    {
        SCOPED_TRACE ("with tail-off");
        VoiceRig rig (context);
        rig.noteOn (64);
        rig.renderMs (50.0);
        rig.noteOff (64);
        // 80 ms into a 100 ms release, the voice is still active and audible; 30 ms more ends it.
        const auto during = rig.renderMs (80.0);
        EXPECT_TRUE (rig.voice->isVoiceActive());
        EXPECT_GT (std::abs (during.back()), 0.0f);
        rig.renderMs (30.0);
        EXPECT_FALSE (rig.voice->isVoiceActive());
        // Once freed, the voice reports no note, -1, and no sound.
        EXPECT_EQ (rig.voice->getCurrentlyPlayingNote(), -1);
        EXPECT_EQ (rig.voice->getCurrentlyPlayingSound(), nullptr);
    }

    for (const auto whileReleasing : { false, true })
    {
        SCOPED_TRACE (whileReleasing ? "cut while releasing" : "cut while held");
        VoiceRig rig (context);
        rig.noteOn (64);
        rig.renderMs (50.0);

        if (whileReleasing)
        {
            rig.noteOff (64);
            rig.renderMs (10.0);
        }

        // Without tail-off, the voice stops at once, whether held or already releasing, and later
        // renders add nothing.
        rig.synth.allNotesOff (0, false);
        EXPECT_FALSE (rig.voice->isVoiceActive());
        EXPECT_EQ (rig.voice->getCurrentlyPlayingSound(), nullptr);
        EXPECT_EQ (peakOf (rig.renderMs (20.0), 0, 10000), 0.0f);
    }
}

TEST (VoiceLifecycle, AddsTheSameSamplesIntoEveryChannelAtTheOffset)
{
    VoiceRig rig (VoiceRenderContext {});
    rig.noteOn (50);
    rig.renderMs (20.0);

    // Three channels prefilled with 0.25 show that the voice adds to what is there, only inside
    // its 128 samples from offset 64, and writes the same into every channel.
    juce::AudioBuffer<float> buffer (3, 400);

    for (int ch = 0; ch < 3; ++ch)
        juce::FloatVectorOperations::fill (buffer.getWritePointer (ch), 0.25f, 400);

    rig.voice->renderNextBlock (buffer, 64, 128);

    for (int i = 0; i < 400; ++i)
    {
        const auto inside = i >= 64 && i < 192;

        if (! inside)
        {
            EXPECT_EQ (buffer.getSample (0, i), 0.25f) << i;
        }

        for (int ch = 1; ch < 3; ++ch)
            EXPECT_EQ (buffer.getSample (ch, i), buffer.getSample (0, i)) << i;
    }

    // Inside that range, channel 0 must rise above the prefilled 0.25, so the voice did add sound
    // there.
    EXPECT_GT (peakOf ({ buffer.getReadPointer (0) + 64, buffer.getReadPointer (0) + 192 }, 0, 128), 0.25f + 0.001f);
}

TEST (VoiceDeterminism, SameSeedSameSamplesAndPrepareKeepsTheSeed)
{
    VoiceRenderContext context; // the default patch: noise, burst, detune, vibrato, wobble
    const auto play = [&] (VoiceRig& rig) {
        auto out = renderNote (rig, 200.0, 150.0, 55, 0.8f);
        const auto second = renderNote (rig, 100.0, 150.0, 67, 0.5f);
        out.insert (out.end(), second.begin(), second.end());
        return out;
    };

    VoiceRig first (context, 77);
    VoiceRig second (context, 77);
    VoiceRig other (context, 78);
    const auto a = play (first);
    // The same seed gives the same samples over two notes, and the neighbouring seed must differ.
    EXPECT_EQ (a, play (second));
    EXPECT_NE (a, play (other));

    // Calling prepare again on a voice that has played brings back the seeded start, so the same
    // two notes render `a` again.
    first.voice->prepare (testRate);
    EXPECT_EQ (play (first), a);
}

// However a host cuts the audio into blocks, a note renders the same samples: the voice's
// own chunks, and the envelopes and noise it prepares a chunk ahead, must not show. Wobble
// and gate stay off, as they follow each block's beat position.
TEST (VoiceDeterminism, BlockSizesDoNotChangeTheSamples)
{
    VoiceRenderContext context;
    context.sway = context.age = context.fright = 0.0f;
    auto& p = context.patch;
    p.osc2Waveform = Waveform::saw;
    p.osc2DetuneCents = 700.0f;
    p.hardSync = true;
    p.intervalLevel = 0.2f;
    p.pitchEnvSemitones = 5.0f;
    p.pitchEnvDecayMs = 80.0f;
    p.vibratoDepthSemitones = 0.5f;
    p.vibratoRateHz = 5.0f;
    p.layers[0] = { Waveform::pulse, 0.3f, 12.0f, 5.0f, 0.3f, 300.0f, 0.7f, true };
    p.layers[2] = { Waveform::sine, 0.2f, 19.02f, 0.0f, 0.5f, 0.0f, 0.4f, false };

    const auto play = [&] (int blockSize) {
        VoiceRig rig (context, testSeed, blockSize);
        return renderNote (rig, 300.0, 200.0, 52, 0.9f);
    };

    const auto reference = play (256);
    ASSERT_GT (peakOf (reference, 0, reference.size()), 0.05f);

    // From single samples up to 1000, including sizes on either side of 32; each must match the
    // 256-sample render exactly.
    for (const auto blockSize : { 1, 31, 32, 33, 100, 1000 })
    {
        SCOPED_TRACE (blockSize);
        EXPECT_EQ (play (blockSize), reference);
    }
}

namespace
{
// A chord of numNotes notes through a synthesiser of sixteen seeded voices, as the block
// renderer drives it; every odd note is released after the fourth block, and its release is
// over well before the end.
// Released voices are free again once their tails have ended. The host's blocks hold
// blockSize samples, cut short where the odd notes are released. Every block gets the same
// beat position, so the wobble and the gate, which follow it, can be left out.
std::vector<float> playChord (int numNotes, int numVoices = 16, int firstSeed = 100, int firstNote = 0, int blockSize = 256, bool clockOn = true)
{
    VoiceRenderContext context;

    if (! clockOn)
        context.sway = context.age = context.fright = 0.0f;

    context.patch.layers[0] = { Waveform::pulse, 0.3f, 12.0f, 5.0f, 0.3f, 300.0f, 0.7f, true };
    context.patch.layers[3] = { Waveform::sine, 0.2f, 19.02f, 0.0f, 0.5f, 0.0f, 0.4f, false };
    context.patch.ampReleaseMs = 40.0f;

    // The odd notes are released at sample 1024, after four blocks of 256, and the render runs 24
    // × 256 = 6144 samples.
    constexpr int releaseSample = 1024, numSamples = 24 * 256;
    const juce::MidiBuffer noMidi;

    SwaySynthesiser synth;
    std::vector<SwayVoice*> voices;
    synth.addSound (new NightmoorSound());
    synth.setCurrentPlaybackSampleRate (testRate);

    for (int i = 0; i < numVoices; ++i)
    {
        auto* voice = new SwayVoice();
        voice->setRandomSeed (firstSeed + i);
        voice->prepare (testRate);
        voice->context = context;
        synth.addVoice (voice);
        voices.push_back (voice);
    }

    // Note i is 40 + 3i, so sixteen notes span 40 to 85, and velocity rises by 0.04 per note from
    // 0.3 to 0.9.
    const auto noteOf = [] (int i) { return 40 + 3 * i; };

    for (int i = firstNote; i < firstNote + numNotes; ++i)
        synth.noteOn (1, noteOf (i), 0.3f + 0.04f * (float) i);

    std::vector<float> out;
    juce::AudioBuffer<float> buffer (2, blockSize);

    for (int start = 0; start < numSamples;)
    {
        // A block stops at releaseSample so the note-offs fall on a block boundary: blocks of 100
        // run ten times 100, then 24, up to 1024.
        const auto length = std::min ({ blockSize, numSamples - start, start < releaseSample ? releaseSample - start : numSamples });

        if (start == releaseSample)
            for (int i = firstNote; i < firstNote + numNotes; ++i)
                if (i % 2 == 1)
                    synth.noteOff (1, noteOf (i), 0.0f, true);

        buffer.clear();

        // All voices, free ones included, get the context and an envelope refresh before each
        // block.
        for (auto* voice : voices)
        {
            voice->context = context;
            voice->updateEnvelopeParameters();
        }

        synth.renderNextBlock (buffer, noMidi, 0, length);
        out.insert (out.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + length);
        start += length;
    }

    // By the end only the even notes still sound; the odd ones have run through their 40 ms
    // release and are free.
    for (int i = firstNote; i < firstNote + numNotes; ++i)
        EXPECT_EQ (voices[(size_t) (i - firstNote)]->isVoiceActive(), i % 2 == 0) << i;

    return out;
}

float largestDifference (const std::vector<float>& a, const std::vector<float>& b)
{
    auto worst = 0.0f;

    for (size_t k = 0; k < std::min (a.size(), b.size()); ++k)
        worst = std::max (worst, std::abs (a[k] - b[k]));

    return worst;
}

// The difference between two renders, in dB below the second.
double differenceDb (const std::vector<float>& a, const std::vector<float>& reference)
{
    double error = 0.0, signal = 0.0;

    for (size_t k = 0; k < std::min (a.size(), reference.size()); ++k)
    {
        error += std::pow ((double) a[k] - reference[k], 2.0);
        signal += std::pow ((double) reference[k], 2.0);
    }

    // The tiny term keeps log10 finite when the renders agree exactly, and then the result is -300
    // dB.
    return 10.0 * std::log10 (error / signal + 1.0e-30);
}

// Caps the lane width while it lives.
struct LaneLimitScope
{
    // Sets the shared voiceLaneLimit and restores maxLaneCount when the scope ends, so a failing
    // assertion does not leave later tests with a narrower lane width.
    explicit LaneLimitScope (int limit) { voiceLaneLimit.store (limit); }
    ~LaneLimitScope() { voiceLaneLimit.store (maxLaneCount); }
};
} // namespace

// The synthesiser renders its voices side by side, several to a row of lanes. A chord must
// sound exactly like its notes played one by one and added up: no voice may leak into
// another's lane, an empty lane adds nothing, and voices that end or are released inside a
// row keep their own envelopes. Sizes cover a partly filled row, a full one, and rows beyond
// the first. Up to eight lanes every row gives float rounding only; the sixteen of AVX-512
// fuse multiply-adds, whose rounding the resonant ladder carries on, and are held to 80 dB
// below the signal.
TEST (VoiceSilence, ANoteHeldAtSustainZeroIsSkippedAndTheNextNoteStartsAsIfItHadBeenRendered)
{
    // A pluck that decays to nothing in 40 ms, held for half a second, released, and a second
    // note on the same voice: through the instrument's synthesiser, which skips the silent
    // blocks, and through the framework's, which has the voice render every block.
    VoiceRenderContext context;
    // Sustain 0 with a 40 ms decay, so the note falls silent long before its note-off.
    context.patch.ampSustain = 0.0f;
    context.patch.ampDecayMs = 40.0f;

    const auto play = [&context] (juce::Synthesiser& synth) {
        return test::playOneVoice (synth, context, 5, 48000.0, 200, [&synth] (int block, SwayVoice& voice) {
            // Note-on at block 0, note-off at block 100, and a new note on the same voice at block
            // 110; the check at block 60 finds the key held yet the voice silent.
            if (block == 0)
                synth.noteOn (1, 60, 0.8f);
            if (block == 100)
                synth.noteOff (1, 60, 0.0f, true);
            if (block == 110)
                synth.noteOn (1, 64, 0.8f);

            if (block == 60)
            {
                EXPECT_TRUE (voice.isVoiceActive()) << "the synthesiser still sees the key held";
                EXPECT_TRUE (voice.isHoldingSilence());
            }
        });
    };

    SwaySynthesiser sway;
    juce::Synthesiser plain;
    const auto skipped = play (sway);
    const auto rendered = play (plain);

    // Indices count 240 samples per block; the reference must sound once the second note starts at
    // block 110.
    ASSERT_GT (peakOf (rendered, 110 * 240, 200 * 240), 0.05f);
    // The instrument's synthesiser outputs exact zeros while the note is held in silence, and the
    // two renders agree to the last bit overall, the second note's start included.
    EXPECT_EQ (peakOf (skipped, 20 * 240, 100 * 240), 0.0f);
    EXPECT_EQ (largestDifference (skipped, rendered), 0.0f);
}

namespace
{
// Asks both the instrument's and the framework's rules which voice they would steal.
struct StealChoice : SwaySynthesiser
{
    // Pairs this synthesiser's choice with the base juce::Synthesiser rule, for the same sound,
    // channel 1 and note.
    std::pair<juce::SynthesiserVoice*, juce::SynthesiserVoice*> choices (int note) const
    {
        auto* sound = getSound (0).get();
        return { findVoiceToSteal (sound, 1, note), juce::Synthesiser::findVoiceToSteal (sound, 1, note) };
    }
};
} // namespace

TEST (VoiceStealing, TheVoiceToStealIsTheOneTheFrameworkWouldTake)
{
    // Sixteen notes in every state the rules tell apart: held, released and fading, held by
    // the pedal with the key up, the lowest and the highest, struck at different times.
    StealChoice synth;
    for (int i = 0; i < 16; ++i)
    {
        auto* voice = new SwayVoice();
        voice->prepare (48000.0);
        synth.addVoice (voice);
    }
    synth.addSound (new NightmoorSound());
    synth.setCurrentPlaybackSampleRate (48000.0);

    // A fixed seed makes the forty rounds the same on every run.
    juce::Random random (3);
    juce::AudioBuffer<float> buffer (2, 64);

    for (int round = 0; round < 40; ++round)
    {
        const auto note = 30 + random.nextInt (60);

        // One round in five releases a random key, one moves the pedal, and three start a note.
        switch (random.nextInt (5))
        {
            case 0: synth.noteOff (1, 30 + random.nextInt (60), 0.0f, true); break;
            case 1: synth.handleSustainPedal (1, random.nextBool()); break;
            default: synth.noteOn (1, note, 0.8f); break;
        }

        // A short block between rounds lets envelopes move on, so voices differ in age and release
        // state.
        synth.renderNextBlock (buffer, juce::MidiBuffer(), 0, 64);

        // Each round asks about the note just chosen, another random one, and the outer notes 20
        // and 100.
        for (const auto wanted : { note, 30 + random.nextInt (60), 20, 100 })
        {
            const auto [own, framework] = synth.choices (wanted);
            ASSERT_EQ (own, framework) << "round " << round << ", note " << wanted;
        }
    }
}

TEST (VoiceGroups, AChordSoundsLikeItsNotesPlayedAlone)
{
    // Rows of up to eight lanes, and then the full width; the scope restores the limit after each
    // pass.
    for (const auto limit : { 8, maxLaneCount })
    {
        const LaneLimitScope scope (limit);

        for (const auto numNotes : { 2, 5, 8, 11, 16 })
        {
            SCOPED_TRACE (testing::Message() << numNotes << " notes in rows of up to " << limit);
            const auto chord = playChord (numNotes);
            std::vector<float> sum (chord.size(), 0.0f);

            for (int i = 0; i < numNotes; ++i)
            {
                // The note played alone on one voice, with the seed and note index it had in the
                // chord, so the sum can be compared with the chord.
                const auto alone = playChord (1, 1, 100 + i, i);

                for (size_t k = 0; k < sum.size(); ++k)
                    sum[k] += alone[k];
            }

            ASSERT_GT (peakOf (chord, 0, chord.size()), 0.1f);

            if (limit <= 8)
                EXPECT_LT (largestDifference (chord, sum), 1.0e-5f);
            else
                EXPECT_LT (differenceDb (chord, sum), -80.0);
        }
    }
}

// The loops built for sixteen, eight and four lanes (AVX-512, AVX2, SSE; as many as this
// processor has) play the same chord alike, to the same measures.
TEST (VoiceGroups, EveryLaneWidthSoundsTheSame)
{
    std::vector<float> reference;

    {
        const LaneLimitScope scope (4);
        reference = playChord (13);
    }

    ASSERT_GT (peakOf (reference, 0, reference.size()), 0.1f);

    {
        const LaneLimitScope scope (8);
        EXPECT_LT (largestDifference (playChord (13), reference), 1.0e-5f);
    }

    const LaneLimitScope scope (16);
    EXPECT_LT (differenceDb (playChord (13), reference), -80.0);
}

// Rows of a few voices take several samples into each wide register, and a block whose
// length does not fill the last one takes those samples one by one: the sound must not tell.
TEST (VoiceGroups, BlockSizesDoNotChangeAChord)
{
    for (const auto numNotes : { 3, 6, 12 })
    {
        // With the clock-following macros off, the 256-sample render is the reference that every
        // other block size must match exactly.
        const auto reference = playChord (numNotes, 16, 100, 0, 256, false);
        ASSERT_GT (peakOf (reference, 0, reference.size()), 0.1f);

        for (const auto blockSize : { 1, 7, 33, 100 })
        {
            SCOPED_TRACE (testing::Message() << numNotes << " notes in blocks of " << blockSize);
            EXPECT_EQ (playChord (numNotes, 16, 100, 0, blockSize, false), reference);
        }
    }
}

TEST (VoiceRealtime, PlayingAllocatesNothing)
{
    VoiceRenderContext context;
    context.patch.layers[0] = { Waveform::pulse, 0.3f, 12.0f, 0.0f, 0.3f, 500.0f, 0.5f, true };
    VoiceRig rig (context);
    juce::AudioBuffer<float> buffer (2, 256);
    const juce::MidiBuffer noMidi;

    // Allocations are counted while this object lives, across note-on, note-off, release and an
    // all-notes-off cut.
    const nightmoor::test::AllocationCounter allocations;

    for (int block = 0; block < 40; ++block)
    {
        // Block 2 starts the note, block 20 releases it and block 30 cuts everything, so the forty
        // blocks pass through each state.
        if (block == 2)
            rig.synth.noteOn (1, 60, 0.9f);
        if (block == 20)
            rig.synth.noteOff (1, 60, 0.0f, true);
        if (block == 30)
            rig.synth.allNotesOff (0, false);

        rig.voice->context = context;
        rig.voice->updateEnvelopeParameters();
        rig.synth.renderNextBlock (buffer, noMidi, 0, 256);
    }

    EXPECT_EQ (allocations.count(), 0u);
}
} // namespace nightmoor::dsp

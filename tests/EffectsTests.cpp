/*
 * Tests for the effect chain: EffectSettings::compute, which maps a context's macros, patch fields
 * and a master volume in dB to each stage's parameters, and SwayEffects, which prepares, seeds,
 * processes, resets and exposes its gate envelope and delay length. The helpers build contexts
 * with every macro and effect field at one value, make seeded and prepared chains, fill or noise
 * buffers and compare them exactly. Most audio tests run two chains that differ in one setting, or
 * one chain before and after an event, and require sample-identical or provably bounded output.
 * Settling with silence before a measurement lets ramped settings reach their targets.
 */
#include "dsp/SwayEffects.h"
#include "support/AllocationCounter.h"
#include "support/Measure.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <vector>

using nightmoor::dsp::EffectSettings;
using nightmoor::dsp::SwayEffects;
using nightmoor::dsp::VoiceRenderContext;

namespace
{
// Every macro but SWAY and every effect field of the patch at one value: 0 leaves only the
// stages that always run, so a single effect can be switched on and watched on its own;
// 1 pushes every setting as far as it goes.
VoiceRenderContext uniformContext (float value)
{
    VoiceRenderContext c;
    c.fright = c.neon = c.punch = c.space = c.age = value;
    auto& p = c.patch;
    p.chorusAmount = p.delayMix = p.reverbMix = p.tapeAmount = p.compressorAmount = value;
    p.stereoWidth = p.delayBeats = p.delayFeedback = p.reverbSize = value;
    return c;
}

VoiceRenderContext dryContext() { return uniformContext (0.0f); }
VoiceRenderContext heaviestContext() { return uniformContext (1.0f); }

// Seeds the chain before preparing it. Several tests expect two chains made with the same
// arguments and seed to give sample-identical output, hiss included.
std::unique_ptr<SwayEffects> makeChain (double sampleRate, int blockSize, int channels, juce::int64 seed = 1)
{
    auto chain = std::make_unique<SwayEffects>();
    chain->setRandomSeed (seed);
    chain->prepare (sampleRate, blockSize, channels);
    return chain;
}

// Fills every channel with the same signal, sample i of the whole stream being f (i).
void fill (juce::AudioBuffer<float>& buffer, const std::function<float (int)>& f, int firstIndex = 0)
{
    // firstIndex lets a signal continue across consecutive buffers; the master volume test passes
    // a running index so its sine has no jump between passes.
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            buffer.setSample (c, i, f (firstIndex + i));
}

// Uniform noise in [-amplitude, amplitude), since nextFloat lies in [0, 1). The channels differ
// because the generator keeps advancing, and the same seed always gives the same buffer.
juce::AudioBuffer<float> noiseBuffer (int channels, int samples, float amplitude, juce::int64 seed)
{
    juce::Random random (seed);
    juce::AudioBuffer<float> buffer (channels, samples);

    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < samples; ++i)
            buffer.setSample (c, i, amplitude * (2.0f * random.nextFloat() - 1.0f));

    return buffer;
}

// Runs silence long enough for the chorus to settle on the context's mix.
void settle (SwayEffects& chain, const VoiceRenderContext& context, double sampleRate, int channels)
{
    // One tenth of a second, e.g. 4410 samples at 44.1 kHz, sent in a single call at 0 dB. The
    // call may be longer than the prepared block size, which the chain handles by working in
    // pieces.
    juce::AudioBuffer<float> silence (channels, (int) (0.1 * sampleRate));
    silence.clear();
    chain.process (silence, context, 0.0f);
}

bool allZero (const juce::AudioBuffer<float>& buffer)
{
    // Exact comparison with zero: even a single denormal-sized sample counts as sound. The tail
    // tests rely on this to tell an empty return from a faint one.
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        if (nightmoor::test::peakOf (buffer.getReadPointer (c), buffer.getNumSamples()) != 0.0f)
            return false;

    return true;
}

bool equalSamples (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    // Buffers of different shape are never equal. Otherwise samples are compared with no tolerance
    // at all.
    if (a.getNumChannels() != b.getNumChannels() || a.getNumSamples() != b.getNumSamples())
        return false;

    for (int c = 0; c < a.getNumChannels(); ++c)
        for (int i = 0; i < a.getNumSamples(); ++i)
            if (a.getSample (c, i) != b.getSample (c, i))
                return false;

    return true;
}
} // namespace

TEST (EffectSettings, DefaultPatchAndMacrosGiveTheReferenceSettings)
{
    // A default-constructed context at 0 dB master volume gives the reference values below.
    const auto s = EffectSettings::compute (VoiceRenderContext {}, 0.0f);

    struct Case
    {
        const char* name;
        double actual, expected, tolerance;
    };

    // The tape rows tie together: 2^13.356 is about 10485 levels, and the normaliser is tanh of
    // the drive. The gate row checks the input level 0.78 / gateOpenGain rather than the gain
    // itself.
    const Case cases[] = {
        { "chorus rate", s.chorusRate, 0.288, 1e-6 },
        { "chorus depth", s.chorusDepth, 0.21312, 1e-6 },
        { "chorus centre delay", s.chorusCentreDelayMs, 7.6, 1e-5 },
        { "chorus feedback", s.chorusFeedback, -0.024, 1e-6 },
        { "chorus mix", s.chorusMix, 0.10752, 1e-6 },
        { "delay mix", s.delayMix, 0.134, 1e-6 },
        { "delay feedback", s.delayFeedback, 0.256, 1e-6 },
        { "delay seconds", s.delaySeconds, 0.25, 1e-12 },
        { "reverb wet", s.reverbWet, 0.18, 1e-6 },
        { "reverb wet level", s.reverb.wetLevel, 0.1116, 1e-6 },
        { "reverb dry level", s.reverb.dryLevel, 0.0, 0.0 },
        { "reverb room size", s.reverb.roomSize, 0.454, 1e-6 },
        { "reverb damping", s.reverb.damping, 0.528, 1e-6 },
        { "reverb width", s.reverb.width, 0.646, 1e-6 },
        { "reverb freeze", s.reverb.freezeMode, 0.0, 0.0 },
        { "gate release coefficient", s.gateReleaseCoefficient, 0.00204, 1e-7 },
        { "gate fully open from", 0.78 / s.gateOpenGain, 0.2241, 1e-4 },
        { "compressor threshold", s.compressorThresholdDb, -16.08, 1e-4 },
        { "compressor ratio", s.compressorRatio, 4.088, 1e-5 },
        { "compressor attack", s.compressorAttackMs, 10.2, 1e-5 },
        { "compressor release", s.compressorReleaseMs, 104.0, 1e-4 },
        { "tape bit depth", s.tapeBitDepth, 13.356, 1e-5 },
        { "tape levels", s.tapeLevels, 10485.0, 1.0 },
        { "tape drive", s.tapeDrive, 1.28516, 1e-5 },
        { "tape normaliser", s.tapeNormaliser, std::tanh (1.28516), 1e-5 },
        { "tape hiss", s.tapeHiss, 0.000638, 1e-6 },
        { "stereo width", s.stereoWidth, 1.0045, 1e-6 },
        { "output gain", s.outputGain, 1.0, 0.0 },
    };

    for (const auto& c : cases)
        EXPECT_NEAR (c.actual, c.expected, c.tolerance) << c.name;

    // The default reverb mix is high enough that the reverb runs.
    EXPECT_FALSE (s.reverbSkipped());
}

TEST (EffectSettings, TapeAndMasterVolumeFollowTheirControls)
{
    struct Case
    {
        float tapeAmount, age, punch, fright, outputGainDb;
        float levels, drive, hiss, gain;
    };

    // Levels are 2^bits: 15 bits give 32768, 12 bits give 4096 and 9 bits give 512. Gains are
    // 10^(dB/20), e.g. -6 dB gives 0.501187. -100 dB is the floor that gives exactly zero gain,
    // while -99 dB still gives about 1.12e-5.
    const Case cases[] = {
        // Nothing asked of the tape: still 15 bits and a gentle saturation.
        { 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 32768.0f, 1.12f, 0.0f, 1.0f },
        { 0.0f, 0.0f, 1.0f, 0.0f, -6.0f, 32768.0f, 1.24f, 0.0f, 0.501187f },
        // Fully aged: 9 bits, and the amount never passes 1.
        { 1.0f, 1.0f, 0.0f, 1.0f, 12.0f, 512.0f, 1.46f, 0.006f, 3.981072f },
        { 0.5f, 0.0f, 0.0f, 0.0f, -100.0f, 4096.0f, 1.29f, 0.001125f, 0.0f },
        { 0.0f, 0.0f, 0.0f, 0.0f, -99.0f, 32768.0f, 1.12f, 0.0f, 1.122018e-5f },
    };

    for (const auto& c : cases)
    {
        VoiceRenderContext context;
        context.patch.tapeAmount = c.tapeAmount;
        context.age = c.age;
        context.punch = c.punch;
        context.fright = c.fright;
        const auto s = EffectSettings::compute (context, c.outputGainDb);

        // The tolerances are relative for levels and gain, because those span several orders of
        // magnitude.
        EXPECT_NEAR (s.tapeLevels, c.levels, c.levels * 1e-5f) << c.tapeAmount << " " << c.age;
        EXPECT_NEAR (s.tapeDrive, c.drive, 1e-5f);
        EXPECT_NEAR (s.tapeHiss, c.hiss, 1e-7f);
        EXPECT_NEAR (s.outputGain, c.gain, c.gain * 1e-5f) << c.outputGainDb << " dB";
    }
}

TEST (EffectSettings, NoMacroOrPatchValueDrivesTheFrameworkEffectsOutOfRange)
{
    const float patchValues[] = { -10.0f, 0.0f, 0.5f, 1.0f, 10.0f };

    // The five bits of corner pick each macro at 0 or 1, e.g. corner 5 (binary 00101) sets fright
    // and punch to 1 and the rest to 0. Together with the out-of-range patch values -10 and 10,
    // this makes compute clamp every field whatever it is given.
    for (int corner = 0; corner < 32; ++corner)
    {
        for (const auto value : patchValues)
        {
            auto c = uniformContext (value);
            c.fright = (float) (corner & 1);
            c.neon = (float) ((corner >> 1) & 1);
            c.punch = (float) ((corner >> 2) & 1);
            c.space = (float) ((corner >> 3) & 1);
            c.age = (float) ((corner >> 4) & 1);

            const auto s = EffectSettings::compute (c, 0.0f);
            SCOPED_TRACE (testing::Message() << "corner " << corner << ", patch value " << value);

            struct Range
            {
                const char* name;
                float value, lo, hi;
            };

            // What the framework effects accept, and the bounds of the chain's own stages.
            const Range ranges[] = {
                { "chorus rate", s.chorusRate, 0.001f, 99.9f },
                { "chorus depth", s.chorusDepth, 0.0f, 1.0f },
                { "chorus centre delay", s.chorusCentreDelayMs, 1.0f, 100.0f },
                { "chorus feedback", s.chorusFeedback, -1.0f, 1.0f },
                { "chorus mix", s.chorusMix, 0.0f, 1.0f },
                { "delay mix", s.delayMix, 0.0f, 0.72f },
                { "delay feedback", s.delayFeedback, 0.0f, 0.82f },
                { "delay seconds", (float) s.delaySeconds, 0.001f, 4.0f },
                { "room size", s.reverb.roomSize, 0.0f, 1.0f },
                { "damping", s.reverb.damping, 0.0f, 1.0f },
                { "wet level", s.reverb.wetLevel, 0.0f, 1.0f },
                { "reverb width", s.reverb.width, 0.0f, 1.0f },
                { "compressor ratio", s.compressorRatio, 1.0f, 100.0f },
                { "compressor attack", s.compressorAttackMs, 0.001f, 1000.0f },
                { "compressor release", s.compressorReleaseMs, 0.001f, 1000.0f },
                { "tape levels", s.tapeLevels, 128.0f, 65536.0f },
                { "tape drive", s.tapeDrive, 1.0f, 2.0f },
                { "stereo width", s.stereoWidth, 0.35f, 1.35f },
            };

            for (const auto& r : ranges)
            {
                // Both bounds are inclusive.
                EXPECT_GE (r.value, r.lo) << r.name;
                EXPECT_LE (r.value, r.hi) << r.name;
            }
        }
    }
}

// An impulse comes back once, after exactly the delay time, when nothing else is switched on.
TEST (SwayEffects, EchoArrivesAfterTheDelayTimeInSamples)
{
    struct Case
    {
        const char* name;
        double sampleRate, bpm;
        bool tempoSync;
        float beats;
        int expectedSamples;
    };

    // Half a beat at 120 bpm is 0.25 s, which is 11025 samples at 44.1 kHz. 0.01 beats would be
    // only 220.5 samples, so the expected 2756 shows a floor on the beat value. At 97 bpm, 0.125
    // beats is 3409.8 samples and rounds to 3410. 44104 × 0.0625 s is 2756.5 and rounds up to
    // 2757. 4800 samples at 48 kHz is half a beat at 300 bpm, not the 0.06 s that 500 bpm would
    // give. Four seconds are capped one sample short, at 191999.
    const Case cases[] = {
        { "half a beat at 120 bpm", 44100.0, 120.0, true, 0.5f, 11025 },
        { "same patch without tempo sync", 44100.0, 120.0, false, 0.5f, 12348 },
        { "shortest beat value", 44100.0, 120.0, true, 0.01f, 2756 },
        { "nearest sample", 44100.0, 97.0, true, 0.125f, 3410 },
        { "half a sample rounds up", 44104.0, 120.0, true, 0.125f, 2757 },
        { "tempo above the range", 48000.0, 500.0, true, 0.5f, 4800 },
        { "two beats at 30 bpm, longer than the lines", 48000.0, 30.0, true, 2.0f, 4 * 48000 - 1 },
        { "free time at a low rate", 8000.0, 120.0, false, 2.0f, 4640 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto context = dryContext();
        context.bpm = c.bpm;
        context.tempoSync = c.tempoSync;
        context.patch.delayBeats = c.beats;
        context.patch.delayMix = 0.5f;

        auto chain = makeChain (c.sampleRate, 512, 2);
        // The length in samples is checked directly first, then heard in the output below.
        EXPECT_EQ (chain->delaySamplesFor (EffectSettings::compute (context, 0.0f).delaySeconds), c.expectedSamples);

        settle (*chain, context, c.sampleRate, 2);
        juce::AudioBuffer<float> buffer (2, c.expectedSamples + 100);
        // A single impulse of 0.5 at sample 0. With every other effect at zero, its dry copy stays
        // at sample 0 and nothing but the echo can follow it.
        fill (buffer, [] (int i) { return i == 0 ? 0.5f : 0.0f; });
        chain->process (buffer, context, 0.0f);

        int firstEcho = -1;
        // The search starts after sample 0 because that sample holds the dry impulse.
        for (int i = 1; i < buffer.getNumSamples() && firstEcho < 0; ++i)
            if (buffer.getSample (0, i) != 0.0f)
                firstEcho = i;

        EXPECT_NE (buffer.getSample (0, 0), 0.0f);
        EXPECT_EQ (firstEcho, c.expectedSamples);
        EXPECT_GT (buffer.getSample (0, c.expectedSamples), 0.1f);
        // Both channels got the same impulse, so their echoes must match exactly.
        EXPECT_EQ (buffer.getSample (0, c.expectedSamples), buffer.getSample (1, c.expectedSamples));
    }
}

// The return may only carry what was fed while the reverb was running, and nothing fed
// before it was switched off comes back when it is switched on again.
TEST (SwayEffects, SkippedReverbIsNotFedKeepsNoTailAndHoldsTheGate)
{
    struct Case
    {
        const char* name;
        bool burstBefore;       // reverb running
        bool skipInBetween;     // the middle block has the reverb switched off
        bool burstInBetween;
        bool expectTail;
    };

    const Case cases[] = {
        { "reverb running throughout", true, false, false, true },
        { "burst while skipped", false, true, true, false },
        { "tail left behind when skipped", true, true, false, false },
    };

    constexpr double rate = 44100.0;
    const auto burst = noiseBuffer (2, 4410, 0.5f, 3);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto on = dryContext();
        on.patch.reverbMix = 0.5f;
        auto skipped = dryContext();
        // A mix this small is asserted to count as skipped, so the middle block really runs
        // without the reverb.
        skipped.patch.reverbMix = 0.001f;
        ASSERT_TRUE (EffectSettings::compute (skipped, 0.0f).reverbSkipped());

        auto chain = makeChain (rate, 512, 2);
        // Settled with the reverb on, so every case starts from the same running state.
        settle (*chain, on, rate, 2);

        if (c.burstBefore)
        {
            auto b = burst;
            chain->process (b, on, 0.0f);
        }

        const auto envelopeBefore = chain->getGateEnvelope();
        auto middle = burst;

        if (! c.burstInBetween)
            middle.clear();

        // Depending on the case, the middle block is a burst or silence, and the reverb is either
        // on or skipped.
        chain->process (middle, c.skipInBetween ? skipped : on, 0.0f);

        if (c.skipInBetween)
        {
            // A skipped reverb leaves the gate envelope exactly where it was.
            EXPECT_EQ (chain->getGateEnvelope(), envelopeBefore);
        }

        // Half a second of silence with the reverb on. The dry context has no delay, chorus or
        // hiss, so any nonzero sample here can only come from the reverb.
        juce::AudioBuffer<float> after (2, (int) rate / 2);
        after.clear();
        chain->process (after, on, 0.0f);

        EXPECT_EQ (! allZero (after), c.expectTail);
    }
}

// The reverb's first echo needs over a thousand samples, so right after prepare its return
// must be silent: switching the reverb on may not change the start of the output at all.
TEST (SwayEffects, ReverbReturnStartsSilentAfterPrepare)
{
    // A 1000-sample burst is shorter than the reverb's first echo at each of these rates, so the
    // two outputs must match bit for bit.
    for (const auto rate : { 44100.0, 48000.0, 96000.0 })
    {
        auto reverbOff = dryContext();
        auto reverbOn = dryContext();
        reverbOn.patch.reverbMix = 0.5f;

        auto chainOff = makeChain (rate, 512, 2);
        auto chainOn = makeChain (rate, 512, 2);
        auto withoutReverb = noiseBuffer (2, 1000, 0.5f, 8);
        auto withReverb = withoutReverb;

        chainOff->process (withoutReverb, reverbOff, 0.0f);
        chainOn->process (withReverb, reverbOn, 0.0f);
        EXPECT_TRUE (equalSamples (withoutReverb, withReverb)) << rate;
    }
}

TEST (SwayEffects, GateOpensWithinSamplesAndClosesWithTheSpaceTimeConstant)
{
    struct Case
    {
        float space, punch;
        int timeConstantSamples;
    };

    // The time constants are 556 samples (about 12.6 ms) and 333 samples (about 7.6 ms) at 44.1
    // kHz. The second case checks that punch does not change the release when space is 0.
    const Case cases[] = { { 0.0f, 0.0f, 556 }, { 0.0f, 1.0f, 556 }, { 1.0f, 0.5f, 333 } };
    constexpr double rate = 44100.0;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "space " << c.space << ", punch " << c.punch);
        auto context = dryContext();
        context.patch.reverbMix = 0.3f;
        // A delay of one beat puts the first echo well after the measurement, so only the dry
        // signal drives the gate.
        context.patch.delayBeats = 1.0f; // the first echo comes long after the measurement
        context.space = c.space;
        context.punch = c.punch;
        // With punch 0 this is 0.78 / 4.2, about 0.186; with punch 1 it is 0.78 / 3.0, which is
        // 0.26.
        const auto fullyOpen = 0.78f / (4.2f - 1.2f * c.punch);

        auto chain = makeChain (rate, 512, 2);
        settle (*chain, context, rate, 2);
        // After settling on silence the envelope is exactly zero, so the opening below starts from
        // a closed gate.
        EXPECT_EQ (chain->getGateEnvelope(), 0.0f);

        // A step of 0.5 opens the gate fully within four samples.
        juce::AudioBuffer<float> tone (2, 4);
        fill (tone, [] (int) { return 0.5f; });
        chain->process (tone, context, 0.0f);
        EXPECT_GE (chain->getGateEnvelope(), fullyOpen);

        tone.setSize (2, 2000);
        fill (tone, [] (int) { return 0.5f; });
        chain->process (tone, context, 0.0f);
        // After 2000 samples of a steady 0.5, the envelope has settled on the signal's level.
        const auto held = chain->getGateEnvelope();
        EXPECT_NEAR (held, 0.5f, 1e-3f);

        // Once the dry signal stops the envelope falls by 1/e in one time constant.
        juce::AudioBuffer<float> silence (2, c.timeConstantSamples);
        silence.clear();
        chain->process (silence, context, 0.0f);
        // e^-1 is about 0.368, checked to within 0.01.
        EXPECT_NEAR (chain->getGateEnvelope() / held, std::exp (-1.0f), 0.01f);

        silence.setSize (2, 10 * c.timeConstantSamples);
        silence.clear();
        chain->process (silence, context, 0.0f);
        // Ten more time constants take the envelope to e^-10, about 4.5e-5 of the held level,
        // which is below the 1e-4 bound.
        EXPECT_LT (chain->getGateEnvelope(), 1e-4f * held);
    }
}

// The master volume ramps linearly over 0.03 s. Two chains that differ only in the master
// volume see the same signal before the output stage, so the gain applied can be read back.
TEST (SwayEffects, MasterVolumeRampsLinearlyOverThirtyMilliseconds)
{
    struct Case
    {
        double sampleRate;
        float firstDb, secondDb;
    };

    const Case cases[] = {
        { 44100.0, -6.0f, 0.0f },
        { 48000.0, -6.0f, 6.0f },
        { 96000.0, -100.0f, -6.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.sampleRate << " Hz, " << c.firstDb << " dB then " << c.secondDb << " dB");
        // The ramp lengths are 1323 samples at 44.1 kHz, 1440 at 48 kHz and 2880 at 96 kHz.
        const auto steps = (int) std::floor (0.03 * c.sampleRate);
        const auto firstGain = juce::Decibels::decibelsToGain (c.firstDb);
        const auto secondGain = juce::Decibels::decibelsToGain (c.secondDb);
        // The default context has some hiss (0.000638), so both chains share seed 9 to keep the
        // hiss identical and let the gain be read back.
        const auto context = VoiceRenderContext {};

        auto unity = makeChain (c.sampleRate, 512, 2, 9);
        auto ramped = makeChain (c.sampleRate, 512, 2, 9);
        int index = 0;

        // The first pass ramps from unity to the first volume; the second ramps on from there to
        // the second volume.
        for (const auto& [fromGain, toGain, db] : { std::tuple { 1.0f, firstGain, c.firstDb }, std::tuple { firstGain, secondGain, c.secondDb } })
        {
            juce::AudioBuffer<float> reference (2, 2 * steps);
            fill (reference, [] (int i) { return 0.3f * std::sin (0.05f * (float) i); }, index);
            auto output = reference;
            unity->process (reference, context, 0.0f);
            ramped->process (output, context, db);
            index += reference.getNumSamples();

            int checked = 0;
            for (int i = 0; i < output.getNumSamples(); ++i)
            {
                // The gain at sample i is from + (to − from)(i + 1)/steps, so it reaches the
                // target exactly at sample steps − 1 and holds it afterwards.
                const auto expectedGain = i < steps ? fromGain + (toGain - fromGain) * (float) (i + 1) / (float) steps : toGain;
                // Undoes the unity chain's 0.86 × tanh(1.35 x) output stage to recover the signal
                // before the gain. The ramped output must equal that stage applied to the gained
                // signal.
                const auto before = std::atanh (reference.getSample (0, i) / 0.86f) / 1.35f;
                ASSERT_NEAR (output.getSample (0, i), 0.86f * std::tanh (1.35f * expectedGain * before), 1e-4f) << "sample " << i;
                // Only samples large enough for the gain to show are counted. More than a ramp's
                // worth of them must be checked in each pass.
                checked += std::abs (before) > 0.05f ? 1 : 0;
            }

            EXPECT_GT (checked, steps);
        }
    }
}

TEST (SwayEffects, MonoBufferSoundsTheSameWhateverTheChainWasPreparedFor)
{
    constexpr double rate = 48000.0;
    auto context = dryContext();
    context.patch.reverbMix = 0.5f;
    context.patch.delayMix = 0.3f;
    context.patch.chorusAmount = 0.5f;
    context.age = 0.5f;

    auto monoChain = makeChain (rate, 256, 1);
    auto stereoChain = makeChain (rate, 256, 2);
    auto fromMonoChain = noiseBuffer (1, 2400, 0.5f, 4);
    // The 2400-sample burst is padded with zeros to 24000 samples, so the tails play out in the
    // same buffer.
    fromMonoChain.setSize (1, 24000, true, true);
    auto fromStereoChain = fromMonoChain;

    monoChain->process (fromMonoChain, context, 0.0f);
    stereoChain->process (fromStereoChain, context, 0.0f);

    // A chain prepared for stereo must treat a mono buffer exactly as a mono-prepared chain does.
    EXPECT_TRUE (equalSamples (fromMonoChain, fromStereoChain));
    // The reverb runs in mono: a tail follows the burst before the first echo.
    EXPECT_GT (nightmoor::test::rmsOf (fromMonoChain.getReadPointer (0, 3000), 3000), 1e-4);
    EXPECT_TRUE (nightmoor::test::allFinite (fromMonoChain));
}

TEST (SwayEffects, ResetClearsDelayAndReverbTails)
{
    struct Case
    {
        const char* name;
        float delayMix, reverbMix;
        bool resetAfterBurst;
    };

    const Case cases[] = {
        { "delay tail kept", 0.5f, 0.0f, false },
        { "delay tail reset", 0.5f, 0.0f, true },
        { "reverb tail kept", 0.0f, 0.5f, false },
        { "reverb tail reset", 0.0f, 0.5f, true },
    };

    constexpr double rate = 44100.0;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto context = dryContext();
        context.patch.delayMix = c.delayMix;
        // Feedback of 0.5 keeps the delay repeating, so without a reset something is still heard a
        // second later.
        context.patch.delayFeedback = 0.5f;
        context.patch.reverbMix = c.reverbMix;

        auto chain = makeChain (rate, 512, 2);
        settle (*chain, context, rate, 2);
        auto burst = noiseBuffer (2, 2048, 0.5f, 5);
        chain->process (burst, context, 0.0f);

        if (c.resetAfterBurst)
        {
            // Reset must also close the gate, and afterwards one second of silence must give exact
            // zeros.
            chain->reset();
            EXPECT_EQ (chain->getGateEnvelope(), 0.0f);
        }

        juce::AudioBuffer<float> after (2, (int) rate);
        after.clear();
        chain->process (after, context, 0.0f);
        EXPECT_EQ (allZero (after), c.resetAfterBurst);
    }
}

// Blocks longer than the prepared size run in pieces; the pieces must join up seamlessly.
TEST (SwayEffects, LongBlocksSoundTheSameAsOneBlockOfThePreparedSize)
{
    constexpr double rate = 44100.0;
    constexpr int length = 6000;
    const auto input = noiseBuffer (2, length, 0.7f, 6);

    auto context = VoiceRenderContext {};
    context.space = 0.7f;
    context.neon = 0.8f;
    context.age = 0.6f;
    context.patch.delayBeats = 0.125f;

    const auto render = [&] (int preparedBlockSize, int hostBlockSize)
    {
        // The same seed, 11, in every render, so only the block splitting differs.
        auto chain = makeChain (rate, preparedBlockSize, 2, 11);
        auto output = input;

        for (int start = 0; start < length; start += hostBlockSize)
        {
            const auto n = std::min (hostBlockSize, length - start);
            // A buffer that refers to the output's own samples from start onwards, so processing
            // writes straight into the output.
            juce::AudioBuffer<float> view (output.getArrayOfWritePointers(), 2, start, n);
            chain->process (view, context, -3.0f);
        }

        return output;
    };

    const auto reference = render (length, length);
    EXPECT_GT (nightmoor::test::rmsOf (reference.getReadPointer (0), length), 0.01);

    struct Case
    {
        int preparedBlockSize, hostBlockSize;
    };

    // A prepared size of 1 splits each call into 6000 pieces. Host blocks of 7 end with a single
    // sample, since 6000 is 857 × 7 + 1.
    const Case cases[] = { { 64, length }, { 512, length }, { 1, length }, { 512, 1000 }, { 256, 7 } };

    for (const auto& c : cases)
        EXPECT_TRUE (equalSamples (render (c.preparedBlockSize, c.hostBlockSize), reference))
            << "prepared for " << c.preparedBlockSize << ", blocks of " << c.hostBlockSize;
}

// A slow ramp a few steps high comes out as a staircase of the tape's bit depth (plus what
// the hiss spreads it by), however little tape is asked for.
TEST (SwayEffects, TapeQuantisesToItsBitDepth)
{
    struct Case
    {
        float tapeAmount;
        float levels;
        int minSteps, maxSteps;
    };

    // At 48 kHz, the rate the tape's grain is set for, its steps are exactly 2^bits apart.
    const Case cases[] = { { 0.0f, 32768.0f, 7, 7 }, { 1.0f, 512.0f, 7, 13 } };
    constexpr double rate = 48000.0;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.tapeAmount);
        auto context = dryContext();
        context.patch.tapeAmount = c.tapeAmount;

        auto chain = makeChain (rate, 512, 1);
        settle (*chain, context, rate, 1);

        constexpr int length = 4096;
        juce::AudioBuffer<float> ramp (1, length);
        // The ramp rises linearly from −3.4/levels at sample 0 to +3.4/levels at the last sample.
        fill (ramp, [&] (int i) { return 3.4f / c.levels * (2.0f * (float) i / (float) (length - 1) - 1.0f); });
        chain->process (ramp, context, 0.0f);

        std::vector<float> values (ramp.getReadPointer (0), ramp.getReadPointer (0) + length);
        std::sort (values.begin(), values.end());
        // Sorting and then removing duplicates counts the distinct output values.
        const auto steps = (int) (std::unique (values.begin(), values.end()) - values.begin());
        EXPECT_GE (steps, c.minSteps);
        EXPECT_LE (steps, c.maxSteps);
    }
}

TEST (SwayEffects, TapeHissRepeatsWithAFixedSeed)
{
    // With age and fright at 1 there is hiss, so silence in gives a nonzero, seed-dependent
    // output.
    auto context = dryContext();
    context.age = 1.0f;
    context.fright = 1.0f;

    const auto render = [&] (juce::int64 seed)
    {
        auto chain = makeChain (44100.0, 512, 2, seed);
        juce::AudioBuffer<float> silence (2, 4096);
        silence.clear();
        chain->process (silence, context, 0.0f);
        return silence;
    };

    const auto first = render (21);
    EXPECT_GT (nightmoor::test::rmsOf (first.getReadPointer (0), 4096), 1e-4);
    EXPECT_TRUE (equalSamples (first, render (21)));
    // A different seed must give a different hiss.
    EXPECT_FALSE (equalSamples (first, render (22)));
}

TEST (SwayEffects, ProcessAllocatesNothingWhateverTheBlock)
{
    auto chain = makeChain (48000.0, 512, 2);
    // Sizes of 0, one sample and sizes up to 8192 around the prepared 512, and channel counts up
    // to 4 against the 2 prepared for.
    const int sizes[] = { 0, 1, 7, 768, 769, 8192 };
    const int channelCounts[] = { 1, 2, 4 };

    // Every buffer is built before the counter is constructed, so only allocations made while
    // processing and resetting are counted.
    std::vector<juce::AudioBuffer<float>> buffers;
    for (const auto channels : channelCounts)
        for (const auto size : sizes)
            buffers.push_back (noiseBuffer (channels, size, 2.0f, size + channels));

    auto reverbOn = heaviestContext();
    auto reverbOff = dryContext();
    reverbOff.age = 0.4f;

    const nightmoor::test::AllocationCounter counter;

    for (auto& buffer : buffers)
    {
        // Each buffer goes through twice, alternating between the heaviest settings with +6 dB and
        // a context with the reverb skipped and -12 dB, so switching stages and ramping the volume
        // are covered too.
        chain->process (buffer, reverbOn, 6.0f);
        chain->process (buffer, reverbOff, -12.0f);
    }

    // Reset is counted too, and so is the processing that follows it.
    chain->reset();

    for (auto& buffer : buffers)
        chain->process (buffer, reverbOn, 0.0f);

    EXPECT_EQ (counter.count(), 0u);
}

TEST (SwayEffects, AnyRateBlockAndChannelCountGivesBoundedFiniteOutput)
{
    // Rates from 1 Hz to 192 kHz, including rates far outside normal audio use.
    const double rates[] = { 1.0, 100.0, 8000.0, 44100.0, 192000.0 };
    const int blockSizes[] = { 1, 8192 };
    const int channelCounts[] = { 1, 2, 3 };
    const VoiceRenderContext contexts[] = { dryContext(), VoiceRenderContext {}, heaviestContext() };

    for (const auto rate : rates)
    {
        for (const auto preparedChannels : { 1, 2 })
        {
            // One chain per rate and channel layout is reused across all contexts and sizes, so
            // state carries over from one call to the next.
            auto chain = makeChain (rate, 256, preparedChannels);

            for (const auto& context : contexts)
            {
                for (const auto blockSize : blockSizes)
                {
                    for (const auto channels : channelCounts)
                    {
                        SCOPED_TRACE (testing::Message() << rate << " Hz, prepared for " << preparedChannels << ", " << channels
                                                         << " channels of " << blockSize);
                        // Noise of amplitude 8 at +12 dB. The output must still stay within the
                        // output stage's 0.86 ceiling and contain no infinities, NaNs or
                        // subnormals.
                        auto buffer = noiseBuffer (channels, blockSize, 8.0f, blockSize);
                        chain->process (buffer, context, 12.0f);

                        for (int ch = 0; ch < channels; ++ch)
                        {
                            const auto* x = buffer.getReadPointer (ch);
                            EXPECT_LE (nightmoor::test::peakOf (x, blockSize), 0.86f);

                            for (int i = 0; i < blockSize; ++i)
                                ASSERT_TRUE (std::isfinite (x[i]) && std::fpclassify (x[i]) != FP_SUBNORMAL) << x[i];
                        }
                    }
                }
            }
        }
    }
}

// Hosts normally prepare first, but a chain that never was must still run.
TEST (SwayEffects, UnpreparedChainRunsAsIfPreparedForStereoAt44100)
{
    SwayEffects unprepared;
    unprepared.setRandomSeed (3);
    auto prepared = makeChain (44100.0, 512, 2, 3);

    auto fromUnprepared = noiseBuffer (2, 3000, 0.8f, 12);
    auto fromPrepared = fromUnprepared;
    unprepared.process (fromUnprepared, heaviestContext(), 0.0f);
    prepared->process (fromPrepared, heaviestContext(), 0.0f);

    // The comparison is with a chain prepared for stereo at 44.1 kHz and seeded alike. An
    // unprepared chain's delay is 0.25 s × 44100 = 11025 samples.
    EXPECT_TRUE (equalSamples (fromUnprepared, fromPrepared));
    EXPECT_EQ (unprepared.delaySamplesFor (0.25), 11025);
}

// The delay, the reverb and the compressor rest through a long silence and wake up from rest:
// a burst after their tails have died sounds as it does through a freshly prepared chain.
// The chorus is mixed out and the hiss is off, so that nothing else carries over.
TEST (SwayEffects, StagesThatFallSilentWakeUpFromRest)
{
    // Delay, reverb, compressor and the other macros sit at 0.5, so their stages run and leave
    // tails.
    auto context = uniformContext (0.5f);
    context.neon = context.age = context.fright = 0.0f;
    context.patch.chorusAmount = context.patch.tapeAmount = 0.0f;

    constexpr int blockSize = 256;
    // The burst lasts 9600 samples, 0.2 s at 48 kHz.
    const auto burst = noiseBuffer (2, 48000 / 5, 0.3f, 9);

    // Renders the burst and then a second of whatever follows it, block by block.
    const auto renderBurst = [&] (SwayEffects& chain) {
        std::vector<float> out;
        juce::AudioBuffer<float> block (2, blockSize);

        // 57600 samples, the 0.2 s burst followed by a second, in exactly 225 blocks of 256. Only
        // channel 0 is kept.
        for (int start = 0; start < 6 * 48000 / 5; start += blockSize)
        {
            block.clear();

            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < blockSize && start + i < burst.getNumSamples(); ++i)
                    block.setSample (c, i, burst.getSample (c, start + i));

            chain.process (block, context, 0.0f);
            out.insert (out.end(), block.getReadPointer (0), block.getReadPointer (0) + blockSize);
        }

        return out;
    };

    const auto playSilence = [&] (SwayEffects& chain, double seconds) {
        juce::AudioBuffer<float> silence (2, blockSize);

        // Twenty seconds is 3750 blocks of 256 at 48 kHz.
        for (int b = 0; b < (int) (seconds * 48000.0) / blockSize; ++b)
        {
            silence.clear();
            chain.process (silence, context, 0.0f);
        }
    };

    auto rested = makeChain (48000.0, blockSize, 2);
    // The rested chain hears the burst once, then twenty seconds of silence, then the burst again
    // for comparison.
    renderBurst (*rested);
    playSilence (*rested, 20.0);

    // A chain that has only ever heard silence, long enough for the settings' ramps to end.
    const auto fresh = makeChain (48000.0, blockSize, 2);
    playSilence (*fresh, 1.0);
    const auto expected = renderBurst (*fresh);
    // Both chains were made with the same seed.
    const auto afterRest = renderBurst (*rested);

    // The reference must carry real signal, or the comparison would pass trivially.
    ASSERT_GT (nightmoor::test::rmsOf (expected.data(), (int) expected.size()), 1.0e-2);
    auto worst = 0.0f;
    double squares = 0.0;

    for (size_t i = 0; i < expected.size(); ++i)
    {
        const auto difference = afterRest[i] - expected[i];
        worst = std::max (worst, std::abs (difference));
        squares += (double) difference * difference;
    }

    // The tape's quantiser turns a difference in the last bits into a whole step of 2^-15
    // (about 8e-5 after the gain that follows it), here and there; nothing more may differ.
    EXPECT_LT (worst, 2.5e-4f);
    // The RMS difference must stay far below one quantiser step, so such step flips can only be
    // rare.
    EXPECT_LT (std::sqrt (squares / (double) expected.size()), 1.0e-5);
}

#include "dsp/HalfBandDecimator.h"
#include "dsp/SwaySynth.h"
#include "support/Measure.h"
#include "support/OneVoice.h"
#include "presets/FactoryPresets.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace nightmoor;
using namespace nightmoor::dsp;

// High notes render at twice the host's rate and come back down through a half-band
// filter: what lies in the audible band must pass untouched, what would fold
// back must not, and a note must sound the same whatever rate it was rendered at.
namespace
{
template <typename Decimator>
double sineGainDb (double frequency, double rate, Decimator& decimator)
{
    const int length = 8192;
    std::vector<float> input ((size_t) length), output ((size_t) length / 2, 0.0f);

    for (int i = 0; i < length; ++i)
        input[(size_t) i] = (float) std::sin (juce::MathConstants<double>::twoPi * frequency * i / rate);

    for (int done = 0; done < length; done += 256)
        decimator.process (input.data() + done, 256, false, output.data() + done / 2);

    // Past the filter's start-up, against a sine's RMS of 1 / sqrt 2.
    const auto rms = test::rmsOf (output.data() + 1024, length / 2 - 1024);
    return juce::Decibels::gainToDecibels (rms * std::sqrt (2.0), -200.0);
}
} // namespace

TEST (Oversampling, HalfBandFiltersPassTheAudibleBandAndStopWhatWouldFold)
{
    struct Case
    {
        const char* what;
        bool fromFourTimes; // the filter from four times the rate to twice it
        double frequency, rate, lowestDb, highestDb;
    };

    const Case cases[] = {
        { "1 kHz, from 96 kHz", false, 1000.0, 96000.0, -0.01, 0.01 },
        { "20 kHz, from 88.2 kHz", false, 20000.0, 88200.0, -0.01, 0.01 },
        { "24.2 kHz, from 88.2 kHz (folds to 19.9 kHz)", false, 24200.0, 88200.0, -200.0, -64.0 },
        { "40 kHz, from 96 kHz", false, 40000.0, 96000.0, -200.0, -64.0 },
        // From four times the rate to twice it only what would land below 24 kHz after the
        // second filter has to go.
        { "20 kHz, from 176.4 kHz", true, 20000.0, 176400.0, -0.01, 0.01 },
        { "1 kHz, from 192 kHz", true, 1000.0, 192000.0, -0.01, 0.01 },
        { "80 kHz, from 192 kHz (folds to 16 kHz)", true, 80000.0, 192000.0, -200.0, -70.0 },
        { "72 kHz, from 192 kHz (folds to 24 kHz)", true, 72000.0, 192000.0, -200.0, -70.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        HalfBandDecimator<NarrowHalfBand, 256> narrow;
        HalfBandDecimator<WideHalfBand, 256> wide;
        const auto gain = c.fromFourTimes ? sineGainDb (c.frequency, c.rate, wide) : sineGainDb (c.frequency, c.rate, narrow);
        EXPECT_GE (gain, c.lowestDb);
        EXPECT_LE (gain, c.highestDb);
    }
}

TEST (Oversampling, TheFilterRunsOutAfterItsInputStops)
{
    HalfBandDecimator<NarrowHalfBand, 256> decimator;
    std::vector<float> loud (256, 0.5f), silence (256, 0.0f), out (128, 0.0f);

    decimator.process (loud.data(), 256, false, out.data());
    EXPECT_TRUE (decimator.isRinging());

    std::fill (out.begin(), out.end(), 0.0f);
    decimator.process (silence.data(), 256, true, out.data());
    EXPECT_FALSE (decimator.isRinging());
    EXPECT_GT (test::peakOf (out.data(), 47), 0.1f) << "the tail of the loud part comes out first";
    EXPECT_EQ (test::peakOf (out.data() + 48, 80), 0.0f);
}

namespace
{
// A held note through the instrument's synthesiser, which renders it at the rate it picks
// for the note, or through the framework's plain one, which has every voice render itself
// at the host's rate.
std::vector<float> renderNote (const VoiceRenderContext& context, int note, bool raisedRates, int expectedOversampling)
{
    SwaySynthesiser sway;
    juce::Synthesiser plain;
    juce::Synthesiser& synth = raisedRates ? sway : plain;

    return test::playOneVoice (synth, context, 3, 48000.0, 200, [&] (int block, SwayVoice& voice) {
        if (block == 0)
            synth.noteOn (1, note, 0.8f);

        if (block == 1)
        {
            EXPECT_EQ (voice.getOversampling(), raisedRates ? expectedOversampling : 1);
        }

        if (block == 100)
            synth.noteOff (1, note, 0.0f, true);
    });
}

VoiceRenderContext plainContext()
{
    VoiceRenderContext c;
    auto& p = c.patch;
    p.vibratoDepthSemitones = 0.0f;
    p.transientLevel = 0.0f;
    p.noiseLevel = -0.04f * c.fright - 0.018f * c.age;
    p.ampAttackMs = 5.0f;
    p.ampReleaseMs = 200.0f;
    p.raisedRateFromNote = 72;
    c.sway = 0.0f;
    return c;
}

double rmsDb (const std::vector<float>& x, int from, int length)
{
    return juce::Decibels::gainToDecibels (test::rmsOf (x.data() + from, length), -200.0);
}

// The first sample from which everything stays below -80 dBFS.
int endOf (const std::vector<float>& x)
{
    auto end = (int) x.size();
    while (end > 0 && std::abs (x[(size_t) end - 1]) < 1.0e-4f)
        --end;
    return end;
}
} // namespace

TEST (Oversampling, AHighNoteSoundsTheSameAtTheRateItIsRenderedAt)
{
    struct Case
    {
        const char* what;
        int note, oversampling;
        bool noiseOnly, averagedLadder = false;
    };

    const Case cases[] = {
        { "C5, twice the rate", 72, 2, false },
        { "C7, twice the rate", 96, 2, false },
        { "C7, twice the rate, the ladder's saturator averaged too", 96, 2, false, true },
        { "C7, four times the rate", 96, 4, false, true },
        // Where the filter stays well below the host's half rate, so that only the noise's
        // scaling is measured, not how differently a wide-open filter behaves at each rate.
        { "noise at C5", 72, 2, true },
        { "C4 stays at the host's rate", 60, 1, false },
        { "a patch that does not ask for it stays at the host's rate", 96, 1, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto context = plainContext();
        context.patch.raisedRateFromNote = c.oversampling > 1 || c.note < 72 ? 72 : 128;
        context.patch.fourTimesRateFromNote = c.oversampling > 2 ? 96 : 128;
        context.patch.averageLadderSaturation = c.averagedLadder;

        if (c.noiseOnly)
        {
            context.patch.osc1Level = context.patch.osc2Level = context.patch.subLevel = 0.0f;
            context.patch.noiseLevel = 0.05f; // as loud as the presets' noise, where the saturation is still gentle
        }

        const auto raised = renderNote (context, c.note, true, c.oversampling);
        const auto host = renderNote (context, c.note, false, c.oversampling);

        // Level of the held part, the pitch, and when the release has ended.
        EXPECT_NEAR (rmsDb (raised, 4800, 19200), rmsDb (host, 4800, 19200), c.noiseOnly ? 0.5 : 0.3);

        if (! c.noiseOnly)
        {
            const auto expected = 440.0 * std::pow (2.0, (c.note - 69) / 12.0);
            const auto pitch = test::estimateFrequency (raised.data() + 4800, 19200, 48000.0, 0.7 * expected, 1.4 * expected);
            EXPECT_NEAR (test::centsBetween (pitch, test::estimateFrequency (host.data() + 4800, 19200, 48000.0, 0.7 * expected, 1.4 * expected)), 0.0, 1.0);
            EXPECT_NEAR (endOf (raised), endOf (host), 48 + 30) << "within 1 ms and the filters' delay";
        }
    }
}


TEST (Oversampling, AHardStopEmptiesTheFilterThatBringsHighNotesDown)
{
    // A preset change stops every voice at once (all notes off without tail): nothing of the
    // raised-rate notes, at twice or four times the rate, may come out after it.
    SwaySynthesiser synth;
    synth.addSound (new NightmoorSound());
    std::vector<SwayVoice*> voices;

    for (int v = 0; v < 2; ++v)
    {
        voices.push_back (new SwayVoice());
        voices.back()->prepare (48000.0);
        synth.addVoice (voices.back());
    }

    synth.setCurrentPlaybackSampleRate (48000.0);
    auto context = plainContext();
    context.patch.fourTimesRateFromNote = 96;
    synth.setRenderContext (context);

    juce::AudioBuffer<float> block (1, 256);
    synth.noteOn (1, 84, 0.8f);
    synth.noteOn (1, 96, 0.8f);

    for (int b = 0; b < 20; ++b)
    {
        block.clear();
        synth.renderNextBlock (block, juce::MidiBuffer(), 0, 256);
    }

    ASSERT_EQ (voices[0]->getOversampling() * voices[1]->getOversampling(), 2 * 4);
    ASSERT_GT (test::peakOf (block.getReadPointer (0), 256), 0.01f);

    synth.allNotesOff (0, false);
    block.clear();
    synth.renderNextBlock (block, juce::MidiBuffer(), 0, 256);
    EXPECT_EQ (test::peakOf (block.getReadPointer (0), 256), 0.0f);
}

namespace
{
// A preset's patch at its stored macros, as its voices hear it.
VoiceRenderContext presetContext (const SynthPatch& patch)
{
    VoiceRenderContext c;
    c.patch = patch;
    c.sway = patch.macroSway;
    c.fright = patch.macroFright;
    c.neon = patch.macroNeon;
    c.punch = patch.macroPunch;
    c.space = patch.macroSpace;
    c.age = patch.macroAge;
    return c;
}

// The first 200 ms of a note struck on one voice, everything in the voice on.
std::vector<float> attackOf (const VoiceRenderContext& context, int note, double rate)
{
    SwaySynthesiser synth;
    auto out = test::playOneVoice (synth, context, 7, rate, juce::roundToInt (0.25 * rate / 240.0), [&] (int block, SwayVoice&) {
        if (block == 0)
            synth.noteOn (1, note, 0.8f);
    });
    out.resize ((size_t) (0.2 * rate));
    return out;
}
} // namespace

// A player running up the keyboard must not hear a preset change colour at the key where its
// notes start to render at a higher rate. The higher rate takes away what folded back (so a
// band may lose a few decibels there), but it must not add: a resonant ladder at a bright
// cutoff rings louder at twice the rate than at the host's, and a preset whose voice does
// that renders all its notes at twice the rate. The boundary note, rendered as the preset
// renders it and one rate lower: the share of each band above 1 kHz in the attack may rise
// by at most 3 dB.
TEST (Oversampling, NoPresetBrightensWhereItsNotesRaiseTheirRate)
{
    struct Band
    {
        double lowHz, highHz;
    };

    const Band bands[] = { { 1000.0, 3000.0 }, { 3000.0, 6000.0 }, { 6000.0, 10000.0 }, { 10000.0, 16000.0 } };
    const auto& bank = getFactoryPresets();

    for (const auto& preset : bank)
    {
        const auto& patch = preset.patch;

        for (const auto boundary : { patch.raisedRateFromNote, patch.fourTimesRateFromNote })
        {
            if (boundary <= 0 || boundary > 127)
                continue;

            auto lower = presetContext (patch);
            (boundary == patch.fourTimesRateFromNote ? lower.patch.fourTimesRateFromNote : lower.patch.raisedRateFromNote) = boundary + 1;

            for (const auto rate : { 44100.0, 48000.0 })
            {
                SCOPED_TRACE (preset.name + " at note " + juce::String (boundary) + ", " + juce::String (rate) + " Hz");
                const auto raised = attackOf (presetContext (patch), boundary, rate);
                const auto below = attackOf (lower, boundary, rate);
                const auto share = [rate] (const std::vector<float>& x, const Band& band) {
                    return test::bandLevelDb (x, rate, band.lowHz, band.highHz, 11) - test::bandLevelDb (x, rate, 0.0, 20000.0, 11);
                };

                for (const auto& band : bands)
                    EXPECT_LE (share (raised, band) - share (below, band), 3.0) << band.lowHz << " to " << band.highHz << " Hz";
            }
        }
    }
}

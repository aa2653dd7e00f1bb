#include "dsp/SwaySynth.h"
#include "presets/FactoryPresets.h"
#include "support/Measure.h"
#include "support/ProcessorHarness.h"

#include <gtest/gtest.h>

#include <cmath>
#include <utility>
#include <vector>

using nightmoor::GlideMode;
using nightmoor::SynthPatch;
using nightmoor::Waveform;
using nightmoor::test::largestKink;
using nightmoor::test::rmsOf;
namespace dsp = nightmoor::dsp;

// Glide and mono play, measured on a bare sine: its pitch from one zero crossing to the next,
// its level, its smoothness.
namespace
{
constexpr double rate = 48000.0;

SynthPatch bareSine (float glideMs, GlideMode mode = GlideMode::always, bool mono = false)
{
    SynthPatch p;
    p.osc1Waveform = Waveform::sine;
    p.osc1Level = 0.5f;
    p.osc2Level = p.subLevel = p.noiseLevel = p.intervalLevel = p.transientLevel = 0.0f;
    p.vibratoDepthSemitones = 0.0f;
    p.cutoffHz = 18000.0f;
    p.keyTracking = p.filterEnvAmount = p.resonance = p.drive = 0.0f;
    p.ampAttackMs = 5.0f;
    p.ampDecayMs = 400.0f;
    p.ampSustain = 0.5f;
    p.ampReleaseMs = 60.0f;
    p.velocitySensitivity = 0.0f;
    p.glideMs = glideMs;
    p.glideMode = mode;
    p.mono = mono;
    return p;
}

struct Event
{
    double seconds;
    juce::MidiMessage message;
};

Event on (double seconds, int note) { return { seconds, juce::MidiMessage::noteOn (1, note, 0.8f) }; }
Event off (double seconds, int note) { return { seconds, juce::MidiMessage::noteOff (1, note) }; }
Event pedal (double seconds, int controller, bool down) { return { seconds, juce::MidiMessage::controllerEvent (1, controller, down ? 127 : 0) }; }

// Four voices playing the patch through the synthesiser, in 240-sample blocks, with the
// events placed at their samples. Returns the mono output.
struct Rig
{
    explicit Rig (const SynthPatch& patch)
    {
        context.patch = patch;
        context.sway = context.fright = context.age = 0.0f; // no gate, no wobble

        for (int i = 0; i < 4; ++i)
        {
            auto* voice = new dsp::SwayVoice();
            voice->setRandomSeed (11 + i);
            voice->prepare (rate);
            synth.addVoice (voice);
        }

        synth.addSound (new dsp::NightmoorSound());
        synth.setCurrentPlaybackSampleRate (rate);
    }

    std::vector<float> render (double seconds, const std::vector<Event>& events)
    {
        std::vector<float> out;
        const auto total = (int) std::lround (seconds * rate);
        juce::AudioBuffer<float> buffer (1, 240);

        for (int start = 0; start < total; start += 240)
        {
            const auto n = std::min (240, total - start);
            juce::MidiBuffer midi;

            for (const auto& e : events)
                if (const auto at = (int) std::lround (e.seconds * rate); at >= start && at < start + n)
                    midi.addEvent (e.message, at - start);

            synth.setRenderContext (context);
            buffer.setSize (1, n, false, false, true);
            buffer.clear();
            synth.renderNextBlock (buffer, midi, 0, n);
            out.insert (out.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + n);
            activeAtEnd.push_back (activeVoices());
        }

        return out;
    }

    int activeVoices()
    {
        int active = 0;
        for (int i = 0; i < synth.getNumVoices(); ++i)
            active += synth.getVoice (i)->isVoiceActive() ? 1 : 0;
        return active;
    }

    dsp::SwaySynthesiser synth;
    dsp::VoiceRenderContext context;
    std::vector<int> activeAtEnd; // voices sounding after each block
};

// The pitch (a note number) over time: one reading per cycle, from one rising zero crossing
// to the next, each placed at the middle of its cycle.
std::vector<std::pair<double, double>> pitchTrack (const std::vector<float>& x)
{
    std::vector<std::pair<double, double>> track;
    double lastCrossing = -1.0;

    for (size_t i = 1; i < x.size(); ++i)
    {
        if (x[i - 1] < 0.0f && x[i] >= 0.0f)
        {
            const auto crossing = (double) (i - 1) + x[i - 1] / (x[i - 1] - x[i]);

            if (lastCrossing >= 0.0)
            {
                const auto hz = rate / (crossing - lastCrossing);
                track.emplace_back ((crossing + lastCrossing) * 0.5 / rate, 69.0 + 12.0 * std::log2 (hz / 440.0));
            }

            lastCrossing = crossing;
        }
    }

    return track;
}

// The pitch around a time, the mean of the cycles within 3 ms of it.
double pitchAt (const std::vector<std::pair<double, double>>& track, double seconds)
{
    double sum = 0.0;
    int count = 0;

    for (const auto& [t, pitch] : track)
    {
        if (std::abs (t - seconds) <= 0.003)
        {
            sum += pitch;
            ++count;
        }
    }

    return count > 0 ? sum / count : 0.0;
}

// The level over the 50 ms from a time: long enough for its cycles not to matter.
double levelAt (const std::vector<float>& x, double seconds, double windowSeconds = 0.05)
{
    const auto start = (size_t) std::lround (seconds * rate);
    return rmsOf (x.data() + start, (int) std::lround (windowSeconds * rate));
}

size_t sampleAt (double seconds) { return (size_t) std::lround (seconds * rate); }
} // namespace

TEST (Glide, PitchMovesInAStraightLineInSemitonesAndTakesTheGlideTimeBothWays)
{
    struct Case
    {
        int from, to;
    };

    for (const auto& c : { Case { 57, 69 }, Case { 69, 57 }, Case { 60, 62 } })
    {
        Rig rig (bareSine (200.0f));
        const auto out = rig.render (0.9, { on (0.0, c.from), off (0.3, c.from), on (0.4, c.to), off (0.85, c.to) });
        const auto track = pitchTrack (out);

        // Each note's own detune is a few cents at most.
        EXPECT_NEAR (pitchAt (track, 0.2), c.from, 0.06) << c.from << " to " << c.to;

        for (const auto fraction : { 0.1, 0.25, 0.5, 0.75, 0.9 })
            EXPECT_NEAR (pitchAt (track, 0.4 + 0.2 * fraction), c.from + (c.to - c.from) * fraction, 0.06 + 0.02 * std::abs (c.to - c.from))
                << c.from << " to " << c.to << " at " << fraction;

        EXPECT_NEAR (pitchAt (track, 0.62), c.to, 0.06) << "arrived " << c.from << " to " << c.to;
        EXPECT_NEAR (pitchAt (track, 0.8), c.to, 0.06);
    }
}

TEST (Glide, AfterARestANoteStartsOnItsOwnPitchAndWithoutAGlideTimeNothingGlides)
{
    struct Case
    {
        const char* what;
        float glideMs;
        double gap; // from the first note's release to the second note
        bool glides;
    };

    const Case cases[] = {
        { "within the rest", 200.0f, dsp::SwaySynthesiser::glideRestSeconds - 0.1, true },
        { "after the rest", 200.0f, dsp::SwaySynthesiser::glideRestSeconds + 0.05, false },
        { "no glide time", 0.0f, 0.05, false },
    };

    for (const auto& c : cases)
    {
        Rig rig (bareSine (c.glideMs));
        const auto second = 0.3 + c.gap;
        const auto out = rig.render (second + 0.3, { on (0.0, 57), off (0.3, 57), on (second, 69) });
        const auto track = pitchAt (pitchTrack (out), second + 0.05);

        if (c.glides)
            EXPECT_LT (track, 66.5) << c.what;
        else
            EXPECT_NEAR (track, 69.0, 0.06) << c.what;
    }
}

TEST (Glide, LegatoModeGlidesOnlyWhileAKeyIsHeldAndEachVoiceOfAChordGlides)
{
    {
        // Detached notes: no glide. Overlapping: a glide, and the two notes sound together.
        Rig rig (bareSine (200.0f, GlideMode::legato));
        const auto out = rig.render (1.0, { on (0.0, 57), off (0.3, 57), on (0.35, 69), off (0.6, 69) });
        EXPECT_NEAR (pitchAt (pitchTrack (out), 0.4), 69.0, 0.06);
    }

    {
        Rig rig (bareSine (100.0f, GlideMode::always));
        rig.render (0.2, { on (0.0, 60) });
        rig.render (0.2, { on (0.0, 67) });
        EXPECT_EQ (rig.activeVoices(), 2) << "a polyphonic glide keeps every note";
    }
}

TEST (Mono, ANewKeyTakesTheVoiceOverLegatoAndLettingGoReturnsToTheHeldKey)
{
    Rig rig (bareSine (80.0f, GlideMode::legato, true));
    const auto out = rig.render (1.6, { on (0.0, 57), on (0.5, 64), off (0.9, 64), off (1.3, 57) });
    const auto track = pitchTrack (out);

    EXPECT_NEAR (pitchAt (track, 0.45), 57.0, 0.06);
    EXPECT_NEAR (pitchAt (track, 0.5 + 0.04), 60.5, 0.4) << "half way through the glide up";
    EXPECT_NEAR (pitchAt (track, 0.8), 64.0, 0.06);
    EXPECT_NEAR (pitchAt (track, 0.9 + 0.04), 60.5, 0.4) << "half way back down";
    EXPECT_NEAR (pitchAt (track, 1.2), 57.0, 0.06);

    for (size_t block = 0; block < rig.activeAtEnd.size() * 1300 / 1600; ++block)
        EXPECT_LE (rig.activeAtEnd[block], 1) << "one note at a time, block " << block;

    // The envelope holds its sustain through both takeovers: no new attack, no dip.
    for (const auto at : { 0.5, 0.9 })
    {
        EXPECT_NEAR (levelAt (out, at - 0.05), levelAt (out, at), 0.02 * levelAt (out, at - 0.05)) << at;
        EXPECT_LT (largestKink (out, sampleAt (at) - 480, sampleAt (at) + 480), 1.5f * largestKink (out, sampleAt (at) - 4800, sampleAt (at) - 480)) << at;
    }

    EXPECT_LT (levelAt (out, 1.5), 1.0e-4) << "letting go of the last key releases the note";
}

TEST (Mono, TheFiltersKeyTrackingFollowsTheGlide)
{
    // A dark saw whose cutoff tracks the key fully: while the pitch glides an octave up the
    // filter keeps the same harmonics, so the level moves smoothly instead of stepping up the
    // moment the new key takes over.
    auto patch = bareSine (400.0f, GlideMode::always, true);
    patch.osc1Waveform = Waveform::saw;
    patch.cutoffHz = 200.0f;
    patch.keyTracking = 1.0f;
    Rig rig (patch);
    rig.context.neon = 0.2f;
    const auto out = rig.render (1.2, { on (0.0, 48), on (0.6, 60) });

    const auto before = levelAt (out, 0.58, 0.02), after = levelAt (out, 0.6, 0.02);
    EXPECT_NEAR (after, before, 0.05 * before);
    EXPECT_NEAR (pitchAt (pitchTrack (out), 0.8), 54.0, 0.5) << "half way";
}

TEST (Mono, AChordPlaysItsNewestNoteAndANoteAfterTheReleaseStartsAfreshWithoutAClick)
{
    Rig rig (bareSine (0.0f, GlideMode::legato, true));
    const auto out = rig.render (1.2, { on (0.0, 60), on (0.0, 64), on (0.0, 67), off (0.4, 60), off (0.4, 64), off (0.4, 67), on (0.42, 72) });

    EXPECT_NEAR (pitchAt (pitchTrack (out), 0.3), 67.0, 0.06);
    EXPECT_NEAR (pitchAt (pitchTrack (out), 0.6), 72.0, 0.06);
    EXPECT_EQ (rig.activeAtEnd.back(), 1);

    // The release before it fades out over a few milliseconds while the new note attacks: no
    // sharper than the new note itself once the fade is over.
    EXPECT_LT (largestKink (out, sampleAt (0.41), sampleAt (0.43)), 1.5f * largestKink (out, sampleAt (0.43), sampleAt (0.45)));
}

TEST (Mono, TheSustainPedalHoldsTheLineAndNewKeysStillTakeItOver)
{
    struct Case
    {
        const char* what;
        int controller;
    };

    for (const auto& c : { Case { "sustain", 64 }, Case { "sostenuto", 66 } })
    {
        // The pedal goes down with the first key held, the key goes up; a new key takes the
        // sustained note over legato and, let go, leaves it sounding until the pedal goes up.
        Rig rig (bareSine (80.0f, GlideMode::always, true));
        const auto out = rig.render (1.6, { on (0.0, 57), pedal (0.1, c.controller, true), off (0.2, 57), on (0.5, 64), off (0.7, 64),
                                            pedal (1.2, c.controller, false) });
        const auto track = pitchTrack (out);

        EXPECT_NEAR (pitchAt (track, 0.4), 57.0, 0.06) << c.what << ": held by the pedal";
        EXPECT_NEAR (pitchAt (track, 0.65), 64.0, 0.06) << c.what;
        EXPECT_NEAR (pitchAt (track, 1.1), 64.0, 0.06) << c.what << ": still held after its key went up";
        EXPECT_NEAR (levelAt (out, 0.45), levelAt (out, 0.5), 0.02 * levelAt (out, 0.45)) << c.what << ": no new attack";
        EXPECT_GT (levelAt (out, 1.1), 0.05) << c.what;
        EXPECT_LT (levelAt (out, 1.5), 1.0e-4) << c.what << ": released with the pedal";

        for (const auto active : rig.activeAtEnd)
            EXPECT_LE (active, 1) << c.what;
    }
}

TEST (GlidePresets, OnlyTheTwoPresetsThatPromiseAGlideHaveOneAndTheHauntedLeadIsMono)
{
    const auto& bank = nightmoor::getFactoryPresets();

    for (size_t i = 0; i < bank.size(); ++i)
    {
        const auto& patch = bank[i].patch;
        const auto promised = bank[i].tags.contains ("glide");
        EXPECT_EQ (patch.glideMs > 0.0f, promised) << bank[i].name;
        EXPECT_EQ (patch.glideMode, GlideMode::always) << bank[i].name;
        EXPECT_EQ (patch.mono, bank[i].name == "Haunted Lead") << bank[i].name;
    }

    // A chord: three voices on the whistle, one on the lead (its newest note).
    for (const auto& [preset, voices] : { std::pair { 1, 3 }, std::pair { 19, 1 } })
    {
        nightmoor::test::ProcessorHarness h;
        h.processor->setCurrentProgram (preset);
        h.renderBlock();

        juce::MidiBuffer chord;
        for (const auto note : { 60, 64, 67 })
            chord.addEvent (juce::MidiMessage::noteOn (1, note, 0.8f), 0);

        h.renderSeconds (0.2, chord);
        EXPECT_EQ (h.activeVoices(), voices) << bank[(size_t) preset].name;
    }
}

// sound-check: plays every factory preset the way a musician does and listens for clicks.
// For each preset, through the whole processor at 48 kHz with a fixed seed:
//   note, chord          a C3 and a four-note chord held 2 s at the preset's own macros,
//   note/chord SWAY 100  the same with the rhythm gate at its deepest,
//   release              the 1.5 s after those keys go up,
//   steal                twenty held notes 60 ms apart (the last four steal a voice),
//   change               the next preset chosen while a chord sounds.
//
// The detector looks at the second difference of the output (x[n] - 2x[n-1] + x[n-2]: a
// high-pass that leaves a step of any size as a spike but hardly sees a dark, smooth sound),
// as its energy in 1 ms windows every 0.5 ms. A window's score is how far, in dB, its energy
// stands above the local background: the loudest of the windows 3 to 30 ms before it, or of
// those 3 to 30 ms after it, whichever is higher. A sound getting louder or quieter is no
// click, nor are the sharp edges a low note's waveform brings once a period (the neighbours
// have them too); a burst that stands above everything on both sides is.
//   held and release     the highest score (note-on attacks are left out: 20 ms from each);
//   steal                the highest score at a stealing note-on (its first 10 ms) less the
//                        highest at an ordinary one: what a steal adds to a note's attack;
//   change               the highest score in the 40 ms after the change (the fade, the cut
//                        and the new preset's first, idle moments).
// A case clicks when its figure is above the threshold (--threshold, 8 dB by default).
//
//   sound-check [--presets 5,13,27] [--threshold DB] [--markdown]
// Exits with 1 when any case clicks, or when the steal run does not keep sixteen notes (one
// for a mono patch, whose every note there takes the one voice over).
//
//   sound-check --aliasing [--seconds 1.5] [--lines N] [--seed N] [--presets ...] [--markdown]
// Instead of clicks, how much of each preset's C4, C5, C6 and C7, played through the whole
// instrument from the note-on for the given time, is folded back from above half the sample
// rate, at 44.1 and 48 kHz (Aliasing.h says how it is measured), as a lower bound and a
// central estimate. Exits with 1 when a tonal preset's central estimate folds more than
// -60 dB at C4, -55 dB at C5, -50 dB at C6 or -40 dB at C7; the presets made of noise or a
// sweep (Falling Star Sweep, Fog Machine, Grave Door Opens, Thunder Alley, Howling Tape) are
// shown but not held to it. --lines lists where each figure comes from; --seed renders both
// rates with another seed (4242 by default), whose detune, noise and hiss differ.

#include "Aliasing.h"

#include "presets/FactoryPresets.h"
#include "processor/Parameters.h"
#include "processor/PluginProcessor.h"

#include <juce_events/juce_events.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iostream>
#include <optional>
#include <vector>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 128;
constexpr juce::int64 seed = 4242;
constexpr int window = 48; // 1 ms
constexpr int hop = 24;

// After a preset change's fade, the output's peak may stand this far above the new preset's
// own peak at rest (its hiss) before it counts as something of the old sound left behind.
constexpr double afterChangeLimit = 6.0;

int samples (double seconds) { return (int) std::lround (seconds * sampleRate); }

struct Event
{
    int sample;
    juce::MidiMessage message;
};

// One render: the events at their samples, plus an optional preset change before a block.
struct Take
{
    std::vector<float> left;
    int activeVoicesAtEnd = 0;
};

Take render (int preset, std::optional<float> sway, const std::vector<Event>& events, int length,
             std::optional<std::pair<int, int>> changeAt = {})
{
    NightmoorSwayAudioProcessor processor;
    processor.setRandomSeed (seed);
    processor.setPlayConfigDetails (0, 2, sampleRate, blockSize);
    processor.prepareToPlay (sampleRate, blockSize);
    processor.setCurrentProgram (preset);

    if (sway.has_value())
        nightmoor::setParameterPlainValue (processor.apvts, nightmoor::ParamID::sway, *sway);

    Take take;
    juce::AudioBuffer<float> block (2, blockSize);

    for (int start = 0; start < length; start += blockSize)
    {
        if (changeAt.has_value() && changeAt->first >= start && changeAt->first < start + blockSize)
            processor.chooseFactoryPreset (changeAt->second);

        juce::MidiBuffer midi;
        for (const auto& e : events)
            if (e.sample >= start && e.sample < start + blockSize)
                midi.addEvent (e.message, e.sample - start);

        processor.processBlock (block, midi);
        take.left.insert (take.left.end(), block.getReadPointer (0), block.getReadPointer (0) + blockSize);
    }

    for (int i = 0; i < processor.synth.getNumVoices(); ++i)
        take.activeVoicesAtEnd += processor.synth.getVoice (i)->isVoiceActive() ? 1 : 0;

    return take;
}

// Energy of a signal in each 1 ms window, one every 0.5 ms.
std::vector<double> windowedEnergy (const std::vector<float>& y)
{
    std::vector<double> energy;

    for (size_t start = 2; start + window <= y.size(); start += hop)
    {
        double sum = 0.0;
        for (size_t i = start; i < start + window; ++i)
            sum += (double) y[i] * y[i];
        energy.push_back (sum / window + 1.0e-24);
    }

    return energy;
}

// Energy of the second difference in each window.
std::vector<double> highFrequencyEnergy (const std::vector<float>& x)
{
    std::vector<float> d (x.size(), 0.0f);
    for (size_t i = 2; i < x.size(); ++i)
        d[i] = x[i] - 2.0f * x[i - 1] + x[i - 2];
    return windowedEnergy (d);
}

int windowAt (int sample) { return std::max (0, (sample - 2) / hop); }

double loudestOf (const std::vector<double>& energy, int from, int to)
{
    from = std::clamp (from, 0, (int) energy.size());
    to = std::clamp (to, 0, (int) energy.size());
    return to > from ? *std::max_element (energy.begin() + from, energy.begin() + to) : 0.0;
}

struct Background
{
    bool before = true, after = true;
};

// How far window w stands above its surroundings, in dB.
double scoreAt (const std::vector<double>& energy, int w, Background sides = {})
{
    const auto near = 6, far = 60; // 3 and 30 ms in half-millisecond hops
    const auto before = sides.before ? loudestOf (energy, w - far, w - near) : 0.0;
    const auto after = sides.after ? loudestOf (energy, w + near, w + far) : 0.0;
    const auto background = std::max (before, after);
    return background > 0.0 ? 10.0 * std::log10 (energy[(size_t) w] / background) : 0.0;
}

// The highest score between two samples, skipping the windows that start within
// `skip` samples after any of the given note-ons.
double highestScore (const std::vector<double>& energy, int from, int to, const std::vector<int>& noteOns = {},
                     int skip = 0, Background sides = {})
{
    double highest = -100.0;

    for (int w = windowAt (from); w < std::min (windowAt (to), (int) energy.size()); ++w)
    {
        const auto start = 2 + w * hop;
        const auto inAttack = std::any_of (noteOns.begin(), noteOns.end(), [&] (int on) { return start + window > on && start < on + skip; });

        if (! inAttack)
            highest = std::max (highest, scoreAt (energy, w, sides));
    }

    return highest;
}

juce::MidiMessage on (int note) { return juce::MidiMessage::noteOn (1, note, 100.0f / 127.0f); }
juce::MidiMessage off (int note) { return juce::MidiMessage::noteOff (1, note); }

struct Row
{
    int preset;
    double held[4]; // note, chord, note at SWAY 100, chord at SWAY 100
    double release, steal, change, afterChange;
    int stealVoices;
};

Row check (int preset)
{
    const auto begin = samples (0.05), keyUp = samples (2.05), length = samples (3.6);
    const auto attack = samples (0.02);
    Row row { preset, {}, -100.0, 0.0, 0.0, 0.0, 0 };

    // Held notes and chords, and their releases.
    const std::vector<std::vector<int>> voicings { { 48 }, { 48, 51, 55, 58 } };

    for (int s = 0; s < 2; ++s)
    {
        for (size_t v = 0; v < voicings.size(); ++v)
        {
            std::vector<Event> events;
            for (auto note : voicings[v])
            {
                events.push_back ({ begin, on (note) });
                events.push_back ({ keyUp, off (note) });
            }

            const auto take = render (preset, s == 0 ? std::nullopt : std::optional<float> (100.0f), events, length);
            const auto energy = highFrequencyEnergy (take.left);
            row.held[s * 2 + (int) v] = highestScore (energy, begin, keyUp, { begin }, attack);
            row.release = std::max (row.release, highestScore (energy, keyUp, length - samples (0.05)));
        }
    }

    // Twenty notes 60 ms apart, all held: the last four take voices that are still sounding.
    {
        std::vector<Event> events;
        std::vector<int> onsets;

        for (int i = 0; i < 20; ++i)
        {
            onsets.push_back (begin + i * samples (0.06));
            events.push_back ({ onsets.back(), on (36 + 2 * i) });
        }

        const auto take = render (preset, std::nullopt, events, onsets.back() + samples (0.5));
        const auto energy = highFrequencyEnergy (take.left);
        double ordinary = -100.0, stealing = -100.0;

        for (int i = 0; i < 20; ++i)
        {
            const auto score = highestScore (energy, onsets[(size_t) i] - window, onsets[(size_t) i] + samples (0.01), {}, 0, { true, false });
            (i < 16 ? ordinary : stealing) = std::max (i < 16 ? ordinary : stealing, score);
        }

        row.steal = stealing - ordinary;
        row.stealVoices = take.activeVoicesAtEnd;
    }

    // The next preset chosen while a chord from C3 to C7 sounds: high notes render at raised
    // rates on some patches, and the cut has to leave nothing of them behind.
    {
        std::vector<Event> events;
        for (int note = 48; note <= 96; note += 4)
            events.push_back ({ begin, on (note) });

        const auto changeAt = samples (1.0) / blockSize * blockSize;
        const auto bankSize = (int) nightmoor::getFactoryPresets().size();
        const auto next = (preset + 1) % bankSize;
        const auto take = render (preset, std::nullopt, events, changeAt + samples (0.6), std::make_pair (changeAt, next));
        const auto energy = highFrequencyEnergy (take.left);
        row.change = highestScore (energy, changeAt, changeAt + samples (0.04));

        // After the fade, the new preset at rest: its own hiss, no burst and no echo of one.
        const auto rest = render (next, std::nullopt, {}, samples (0.6));
        const auto peakOf = [] (const std::vector<float>& x, int from, int to) {
            float peak = 1.0e-9f;
            for (auto i = from; i < to; ++i)
                peak = std::max (peak, std::abs (x[(size_t) i]));
            return peak;
        };
        const auto fadeEnd = changeAt + samples (0.009);
        row.afterChange = 20.0 * std::log10 (peakOf (take.left, fadeEnd, (int) take.left.size()) / peakOf (rest.left, samples (0.1), (int) rest.left.size()));
    }

    return row;
}

constexpr int registers[] = { 60, 72, 84, 96 }; // C4 to C7
constexpr double rates[] = { 44100.0, 48000.0 };

bool isTonal (int preset)
{
    static const juce::StringArray noiseAndSweeps { "Falling Star Sweep", "Fog Machine", "Grave Door Opens", "Thunder Alley", "Howling Tape" };
    return ! noiseAndSweeps.contains (nightmoor::getFactoryPresets()[(size_t) preset].name);
}

// The largest fold allowed at a note: C5 lies between C4's and C6's.
double foldLimit (int note)
{
    if (note >= 96)
        return -40.0;
    if (note >= 84)
        return -50.0;
    if (note >= 72)
        return -55.0;
    return -60.0;
}

juce::String decibels (double db)
{
    return db <= -99.5 ? juce::String ("<-99") : juce::String (juce::roundToInt (db));
}

int reportAliasing (const std::vector<int>& presets, bool markdown, double seconds, int lines, juce::int64 renderSeed)
{
    if (markdown)
        std::printf ("| preset | name | 44.1 kHz C4 | C5 | C6 | C7 | 48 kHz C4 | C5 | C6 | C7 |\n|--:|:--|--:|--:|--:|--:|--:|--:|--:|--:|\n");
    else
        std::printf ("%-3s %-24s %-32s %-32s (dB of the sound folded back, lower bound/central estimate;\n"
                     "%62s central at most -60 C4, -55 C5, -50 C6, -40 C7 for tonal presets)\n",
                     "#", "name", "44.1 kHz: C4 / C5 / C6 / C7", "48 kHz: C4 / C5 / C6 / C7", "");

    int failures = 0;

    for (const auto preset : presets)
    {
        const auto tonal = isTonal (preset);
        juce::String line, where;
        bool ok = true;

        for (const auto rate : rates)
        {
            for (const auto note : registers)
            {
                const auto folded = nightmoor::soundcheck::measureFoldedEnergy ({ preset, note, rate, 4.0, seconds, lines, renderSeed });
                ok = ok && ! (tonal && folded.centralDb > foldLimit (note));
                const auto cell = decibels (folded.lowerDb) + "/" + decibels (folded.centralDb);
                line << (markdown ? " | " + cell : cell.paddedLeft (' ', 8));

                for (const auto& l : folded.strongest)
                    where << juce::String::formatted ("      %4.1f kHz C%d: %6.0f Hz at %4.2f s, %6.1f dB against %6.1f dB%s: %6.1f dB of the run\n", rate / 1000.0,
                                                      note / 12 - 1, l.hz, l.seconds, l.lowerRateDb, l.referenceDb,
                                                      l.referenceSounds ? " (sounds there)" : "", l.excessDb);
            }

            if (! markdown)
                line << "   ";
        }

        failures += ok ? 0 : 1;
        const auto name = nightmoor::getFactoryPresets()[(size_t) preset].name + (tonal ? "" : " (noise/sweep)");

        if (markdown)
            std::printf ("| %d | %s%s |\n", preset, name.toRawUTF8(), line.toRawUTF8());
        else
            std::printf ("%-3d %-24s %s%s\n%s", preset, name.toRawUTF8(), line.toRawUTF8(), ok ? "" : "<- folds", where.toRawUTF8());

        std::fflush (stdout);
    }

    return failures == 0 ? 0 : 1;
}

std::vector<int> parsePresets (const juce::String& list)
{
    std::vector<int> presets;
    for (const auto& item : juce::StringArray::fromTokens (list, ",", ""))
        presets.push_back (item.getIntValue());
    return presets;
}
} // namespace

int main (int argc, char* argv[])
{
    juce::ScopedJuceInitialiser_GUI juce;
    const auto bankSize = (int) nightmoor::getFactoryPresets().size();
    std::vector<int> presets;
    double threshold = 8.0;
    bool markdown = false, aliasing = false;
    double seconds = 1.5;
    int lines = 0;
    auto aliasingSeed = seed;

    for (int i = 1; i < argc; ++i)
    {
        const juce::String arg (argv[i]);
        const auto hasValue = i + 1 < argc;

        if (arg == "--presets" && hasValue)
            presets = parsePresets (argv[++i]);
        else if (arg == "--threshold" && hasValue)
            threshold = juce::String (argv[++i]).getDoubleValue();
        else if (arg == "--markdown")
            markdown = true;
        else if (arg == "--aliasing")
            aliasing = true;
        else if (arg == "--seconds" && hasValue)
            seconds = juce::String (argv[++i]).getDoubleValue();
        else if (arg == "--lines" && hasValue)
            lines = juce::String (argv[++i]).getIntValue();
        else if (arg == "--seed" && hasValue)
            aliasingSeed = juce::String (argv[++i]).getLargeIntValue();
        else
        {
            std::cerr << "usage: sound-check [--aliasing [--seconds S] [--lines N] [--seed N]] [--presets 5,13,27] [--threshold DB] [--markdown]\n";
            return 2;
        }
    }

    if (presets.empty())
        for (int i = 0; i < bankSize; ++i)
            presets.push_back (i);

    for (const auto preset : presets)
    {
        if (! juce::isPositiveAndBelow (preset, bankSize))
        {
            std::cerr << "no preset " << preset << "\n";
            return 2;
        }
    }

    if (aliasing)
        return reportAliasing (presets, markdown, seconds, lines, aliasingSeed);

    const char* header[] = { "preset", "name", "note", "chord", "note SWAY 100", "chord SWAY 100", "release", "steal", "voices", "change", "after change" };
    if (markdown)
        std::printf ("| %s | %s | %s | %s | %s | %s | %s | %s | %s | %s | %s |\n|--:|:--|--:|--:|--:|--:|--:|--:|--:|--:|--:|\n",
                     header[0], header[1], header[2], header[3], header[4], header[5], header[6], header[7], header[8], header[9], header[10]);
    else
        std::printf ("%-3s %-24s %7s %7s %14s %15s %8s %7s %7s %7s %13s   (dB; threshold %.1f dB, after change at most %.1f dB)\n",
                     "#", header[1], header[2], header[3], header[4], header[5], header[6], header[7], header[8], header[9], header[10], threshold, afterChangeLimit);

    int failures = 0;

    for (const auto preset : presets)
    {
        const auto row = check (preset);
        const auto name = nightmoor::getFactoryPresets()[(size_t) preset].name;
        const double figures[] = { row.held[0], row.held[1], row.held[2], row.held[3], row.release, row.steal, row.change };
        const auto clicks = std::count_if (std::begin (figures), std::end (figures), [&] (double f) { return f > threshold; });
        const auto ok = clicks == 0 && row.stealVoices == (nightmoor::getFactoryPresets()[(size_t) preset].patch.mono ? 1 : 16)
                        && row.afterChange <= afterChangeLimit;
        failures += ok ? 0 : 1;

        if (markdown)
            std::printf ("| %d | %s | %.1f | %.1f | %.1f | %.1f | %.1f | %.1f | %d | %.1f | %.1f |\n", preset, name.toRawUTF8(),
                         figures[0], figures[1], figures[2], figures[3], figures[4], figures[5], row.stealVoices, figures[6], row.afterChange);
        else
            std::printf ("%-3d %-24s %7.1f %7.1f %14.1f %15.1f %8.1f %7.1f %7d %7.1f %13.1f%s\n", preset, name.toRawUTF8(),
                         figures[0], figures[1], figures[2], figures[3], figures[4], figures[5], row.stealVoices, figures[6], row.afterChange,
                         ok ? "" : "   <- click");

        std::fflush (stdout);
    }

    return failures == 0 ? 0 : 1;
}

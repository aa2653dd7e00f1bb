// The whole instrument, preset by preset: the processor renders held chords at 48 kHz in
// 256-sample blocks (voices, effects, meter, everything a host pays for), and the table
// shows how much faster than real time that is and what share of one core it takes. A chord
// of 0 keys is the idle cost: the instrument loaded and running with nothing played.
//
//   nightmoor_instrument_bench [--seconds S] [--rounds N] [--voices 0,1,4,16] [--presets 0,5,7]
//                              [--rate HZ] [--block N]
//
// With --storm S it plays S seconds of the worst a player or host can throw at it instead: a
// preset change every two seconds, bursts of 24 notes in one block four times a second, the
// pedal and the wheel, and reports the slowest blocks against their real-time budget.

#include "presets/FactoryPresets.h"
#include "processor/PluginProcessor.h"

#include <juce_events/juce_events.h>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <cstdio>
#include <ctime>
#include <map>
#include <vector>

namespace
{
struct Config
{
    double seconds = 3.0;  // timed audio per run
    double warmUp = 0.5;   // rendered before the clock starts: attacks over, tails building
    int rounds = 3;        // runs per preset and chord size; the median is shown
    std::vector<int> voices { 0, 1, 4, 16 };
    std::vector<int> presets;
    double sampleRate = 48000.0;
    int blockSize = 256;
    double stormSeconds = 0.0;
};

// Keys from the middle of the keyboard outwards, as the LV2 comparison plays them.
constexpr int chordNotes[16] = { 60, 64, 67, 55, 72, 52, 76, 48, 79, 43, 84, 40, 88, 36, 91, 96 };

double threadCpuSeconds()
{
    timespec t {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
    return (double) t.tv_sec + (double) t.tv_nsec * 1.0e-9;
}

struct Run
{
    double cpuSeconds = 0.0;
    int voicesAtEnd = 0;
};

Run renderHeldChord (const Config& config, int presetIndex, int voices)
{
    NightmoorSwayAudioProcessor processor;
    processor.chooseFactoryPreset (presetIndex);
    processor.setRandomSeed (1);
    processor.setPlayConfigDetails (0, 2, config.sampleRate, config.blockSize);
    processor.prepareToPlay (config.sampleRate, config.blockSize);

    juce::AudioBuffer<float> buffer (2, config.blockSize);
    juce::MidiBuffer chord, none;
    for (int v = 0; v < voices; ++v)
        chord.addEvent (juce::MidiMessage::noteOn (1, chordNotes[v], (juce::uint8) 100), 0);

    const auto blocksFor = [&] (double seconds) { return (int) (seconds * config.sampleRate / config.blockSize); };

    processor.processBlock (buffer, chord);
    for (int b = 1; b < blocksFor (config.warmUp); ++b)
        processor.processBlock (buffer, none);

    Run run;
    const auto start = threadCpuSeconds();
    for (int b = 0; b < blocksFor (config.seconds); ++b)
        processor.processBlock (buffer, none);
    run.cpuSeconds = threadCpuSeconds() - start;

    for (int i = 0; i < processor.synth.getNumVoices(); ++i)
        run.voicesAtEnd += processor.synth.getVoice (i)->isVoiceActive() ? 1 : 0;

    processor.releaseResources();
    return run;
}

// Processor time of every block of the storm, in microseconds: on a shared machine the wall
// time would also count the moments the thread was not running.
std::vector<double> renderStorm (const Config& config)
{
    NightmoorSwayAudioProcessor processor;
    processor.setRandomSeed (1);
    processor.setPlayConfigDetails (0, 2, config.sampleRate, config.blockSize);
    processor.prepareToPlay (config.sampleRate, config.blockSize);

    const auto bankSize = (int) nightmoor::getFactoryPresets().size();
    const auto blockSeconds = config.blockSize / config.sampleRate;
    const auto numBlocks = (int) (config.stormSeconds / blockSeconds);
    const auto blocksPer = [blockSeconds] (double seconds) { return std::max (1, (int) (seconds / blockSeconds)); };

    juce::Random random (7);
    juce::AudioBuffer<float> buffer (2, config.blockSize);
    std::vector<int> sounding;
    std::vector<double> times;
    times.reserve ((size_t) numBlocks);

    for (int b = 0; b < numBlocks; ++b)
    {
        if (b % blocksPer (2.0) == 0)
            processor.setCurrentProgram ((b / blocksPer (2.0)) % bankSize);

        juce::MidiBuffer midi;

        if (b % blocksPer (0.25) == 0)
        {
            for (int i = 0; i < 24; ++i)
            {
                const auto note = 24 + random.nextInt (84);
                midi.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) (30 + random.nextInt (98))), random.nextInt (config.blockSize));
                sounding.push_back (note);
            }
        }
        else if (b % blocksPer (0.25) == blocksPer (0.12))
        {
            for (const auto note : sounding)
                midi.addEvent (juce::MidiMessage::noteOff (1, note), random.nextInt (config.blockSize));

            sounding.clear();
        }

        if (b % blocksPer (1.5) == 0)
            midi.addEvent (juce::MidiMessage::controllerEvent (1, 64, (b / blocksPer (1.5)) % 2 == 0 ? 127 : 0), 0);

        midi.addEvent (juce::MidiMessage::pitchWheel (1, 8192 + (int) (4000.0 * std::sin (b * 0.05))), 0);

        const auto start = threadCpuSeconds();
        processor.processBlock (buffer, midi);
        times.push_back (1.0e6 * (threadCpuSeconds() - start));
    }

    processor.releaseResources();
    return times;
}

int reportStorm (const Config& config)
{
    auto times = renderStorm (config);
    const auto budget = 1.0e6 * config.blockSize / config.sampleRate;
    const auto total = std::accumulate (times.begin(), times.end(), 0.0);
    std::sort (times.begin(), times.end());
    const auto at = [&times] (double fraction) { return times[std::min (times.size() - 1, (size_t) (fraction * (double) times.size()))]; };

    std::printf ("Nightmoor Sway, storm: %.0f s at %.0f Hz in %d-sample blocks (%.0f us each), preset changes, note bursts, pedal, wheel\n",
                 config.stormSeconds, config.sampleRate, config.blockSize, budget);
    std::printf ("share of one core %.2f%%; blocks, in %% of their budget: median %.1f, p99 %.1f, p99.9 %.1f, worst %.1f\n",
                 100.0 * total / (budget * (double) times.size()), 100.0 * at (0.5) / budget, 100.0 * at (0.99) / budget,
                 100.0 * at (0.999) / budget, 100.0 * times.back() / budget);
    return 0;
}

std::vector<int> parseList (const char* text)
{
    std::vector<int> values;
    for (const auto& token : juce::StringArray::fromTokens (text, ",", {}))
        values.push_back (token.getIntValue());
    return values;
}

bool parseArguments (int argc, char** argv, Config& config)
{
    for (int i = 1; i < argc; ++i)
    {
        const juce::String arg (argv[i]);
        const char* value = i + 1 < argc ? argv[i + 1] : nullptr;

        if (value == nullptr)
            return false;

        if (arg == "--seconds")
            config.seconds = std::max (0.1, atof (value));
        else if (arg == "--rounds")
            config.rounds = std::max (1, atoi (value));
        else if (arg == "--voices")
            config.voices = parseList (value);
        else if (arg == "--presets")
            config.presets = parseList (value);
        else if (arg == "--rate")
            config.sampleRate = std::max (8000.0, atof (value));
        else if (arg == "--block")
            config.blockSize = std::max (1, atoi (value));
        else if (arg == "--storm")
            config.stormSeconds = std::max (1.0, atof (value));
        else
            return false;

        ++i;
    }

    const auto bankSize = (int) nightmoor::getFactoryPresets().size();
    const auto outside = [bankSize] (int p) { return p < 0 || p >= bankSize; };
    const auto badVoices = [] (int v) { return v < 0 || v > 16; };
    return std::none_of (config.presets.begin(), config.presets.end(), outside)
           && ! config.voices.empty() && std::none_of (config.voices.begin(), config.voices.end(), badVoices);
}

double median (std::vector<double> values)
{
    std::sort (values.begin(), values.end());
    const auto n = values.size();
    return n % 2 == 1 ? values[n / 2] : 0.5 * (values[n / 2 - 1] + values[n / 2]);
}
} // namespace

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juceInit;
    Config config;

    if (! parseArguments (argc, argv, config))
    {
        std::fprintf (stderr, "usage: nightmoor_instrument_bench [--seconds S] [--rounds N] [--voices 0,1,4,16] [--presets 0,5] [--rate HZ] [--block N] [--storm S]\n");
        return 2;
    }

    if (config.stormSeconds > 0.0)
        return reportStorm (config);

    const auto& bank = nightmoor::getFactoryPresets();

    if (config.presets.empty())
        for (int i = 0; i < (int) bank.size(); ++i)
            config.presets.push_back (i);

    // Rounds go over every preset in turn, so a busy moment on a shared machine spreads
    // over all of them instead of spoiling one.
    std::map<std::pair<int, int>, std::vector<double>> cpu;
    std::map<std::pair<int, int>, int> voicesAtEnd;

    for (int round = 0; round < config.rounds; ++round)
        for (const auto preset : config.presets)
            for (const auto voices : config.voices)
            {
                const auto run = renderHeldChord (config, preset, voices);
                cpu[{ preset, voices }].push_back (run.cpuSeconds);
                voicesAtEnd[{ preset, voices }] = run.voicesAtEnd;
            }

    std::printf ("Nightmoor Sway, whole processor: %.0f Hz, %d-sample blocks, chords held %.1f s after %.1f s, median of %d rounds\n",
                 config.sampleRate, config.blockSize, config.seconds, config.warmUp, config.rounds);
    std::printf ("RTF = audio time / CPU time; CPU = share of one core at real time; voices = still sounding at the end\n\n");
    std::printf ("%3s  %-24s %-5s", "", "", "");
    for (const auto voices : config.voices)
        std::printf (" | %24s", (juce::String (voices) + (voices == 1 ? " key held" : " keys held")).toRawUTF8());
    std::printf ("\n%3s  %-24s %-5s", "#", "preset", "kind");
    for (size_t i = 0; i < config.voices.size(); ++i)
        std::printf (" | %7s %8s %6s", "RTF", "CPU", "voices");
    std::printf ("\n");

    std::map<int, std::pair<double, int>> heaviest; // voices -> (CPU share, preset)

    for (const auto preset : config.presets)
    {
        std::printf ("%3d  %-24s %-5s", preset, bank[(size_t) preset].name.toRawUTF8(), bank[(size_t) preset].category.toRawUTF8());

        for (const auto voices : config.voices)
        {
            const auto share = median (cpu[{ preset, voices }]) / config.seconds;
            std::printf (" | %7.1f %7.2f%% %6d", 1.0 / share, 100.0 * share, voicesAtEnd[{ preset, voices }]);

            if (share > heaviest[voices].first)
                heaviest[voices] = { share, preset };
        }

        std::printf ("\n");
    }

    std::printf ("\n");
    for (const auto& [voices, worst] : heaviest)
        std::printf ("heaviest with %2d key%s held: %s (%.2f%% of a core, %.1fx real time)\n", voices, voices == 1 ? "" : "s",
                     bank[(size_t) worst.second].name.toRawUTF8(), 100.0 * worst.first, 1.0 / worst.first);

    return 0;
}

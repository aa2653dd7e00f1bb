/*
 * Turns the renderer's arguments into a CommandLine, loads the score it names, renders it to a
 * stereo WAV file and reports the outcome as an exit status. run sets the order: parseCommandLine
 * fills the settings, help and the preset list end early, loadScore reads the MIDI file or builds
 * a demo phrase from the preset's category, and renderToWavFile streams blocks through a Levels
 * accumulator and an optional Progress line into a temporary file. Each step reports failure as a
 * juce::Result whose message goes to the error stream, and the first failure stops the rest.
 */
#include "CommandLine.h"

#include "presets/FactoryPresets.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <ostream>

namespace nightmoor::render
{
namespace
{
juce::String quoted (const juce::String& text) { return "'" + text + "'"; }

// Accepts only text that strtod consumes in full after trimming: "12abc" leaves end short of the
// string's end and fails, as do an empty string, an out-of-range value that sets errno, and inf or
// nan, which strtod parses but isfinite rejects.
std::optional<double> parseNumber (const juce::String& text)
{
    const auto s = text.trim().toStdString();
    char* end = nullptr;
    // Cleared first because strtod sets errno on a range error but never resets it, so a stale
    // value would fail good input.
    errno = 0;
    const auto value = std::strtod (s.c_str(), &end);

    if (s.empty() || end != s.c_str() + s.size() || errno != 0 || ! std::isfinite (value))
        return std::nullopt;

    return value;
}

// Same whole-string rule for base-10 integers: "1.5" stops at the dot and fails, and a value
// beyond long long sets errno and fails rather than being clamped.
std::optional<juce::int64> parseWholeNumber (const juce::String& text)
{
    const auto s = text.trim().toStdString();
    char* end = nullptr;
    errno = 0;
    const auto value = std::strtoll (s.c_str(), &end, 10);

    if (s.empty() || end != s.c_str() + s.size() || errno != 0)
        return std::nullopt;

    return (juce::int64) value;
}

// One row per option that takes a number: its flag, the closed range it allows, whether it must be
// whole, and a captureless lambda that stores the checked value.
struct NumericOption
{
    const char* name;
    double minimum, maximum;
    bool whole;
    void (*apply) (CommandLine&, double);
};

// The six macro flags fill settings.macros indices 0 to 5 in this order; parseCommandLine
// recognises and applies a numeric option by searching this table for its name.
const NumericOption numericOptions[] = {
    { "--sway", 0.0, 100.0, false, [] (CommandLine& c, double v) { c.settings.macros[0] = (float) v; } },
    { "--fright", 0.0, 100.0, false, [] (CommandLine& c, double v) { c.settings.macros[1] = (float) v; } },
    { "--neon", 0.0, 100.0, false, [] (CommandLine& c, double v) { c.settings.macros[2] = (float) v; } },
    { "--punch", 0.0, 100.0, false, [] (CommandLine& c, double v) { c.settings.macros[3] = (float) v; } },
    { "--space", 0.0, 100.0, false, [] (CommandLine& c, double v) { c.settings.macros[4] = (float) v; } },
    { "--age", 0.0, 100.0, false, [] (CommandLine& c, double v) { c.settings.macros[5] = (float) v; } },
    { "--volume", -24.0, 12.0, false, [] (CommandLine& c, double v) { c.settings.volumeDb = (float) v; } },
    { "--tempo", 30.0, 300.0, false, [] (CommandLine& c, double v) { c.tempo = v; } },
    { "--rate", 8000.0, 192000.0, false, [] (CommandLine& c, double v) { c.settings.sampleRate = v; } },
    { "--block", 1.0, 8192.0, true, [] (CommandLine& c, double v) { c.settings.blockSize = (int) v; } },
    { "--tail", 0.0, 60.0, false, [] (CommandLine& c, double v) { c.settings.tailSeconds = v; } },
    { "--length", 0.001, 3600.0, false, [] (CommandLine& c, double v) { c.settings.lengthSeconds = v; } },
    { "--bits", 16.0, 32.0, true, [] (CommandLine& c, double v) { c.bitsPerSample = (int) v; } },
};

// Checks run in order: parse, wholeness, range, then the --bits special case. For "--block 2.5"
// the wholeness check fails first; for "--bits 20" the range 16 to 32 passes and the last check
// rejects it. Only a value passing every check reaches apply.
juce::Result applyNumber (const NumericOption& option, const juce::String& text, CommandLine& commandLine)
{
    const auto value = parseNumber (text);
    const juce::String name (option.name);

    if (! value.has_value())
        return juce::Result::fail (name + " expects a number, got " + quoted (text));

    if (option.whole && *value != std::floor (*value))
        return juce::Result::fail (name + " expects a whole number, got " + quoted (text));

    if (*value < option.minimum || *value > option.maximum)
        return juce::Result::fail (name + " must be from " + juce::String (option.minimum) + " to "
                                   + juce::String (option.maximum) + ", got " + text.trim());

    if (name == "--bits" && *value != 16.0 && *value != 24.0 && *value != 32.0)
        return juce::Result::fail ("--bits must be 16, 24 or 32, got " + text.trim());

    option.apply (commandLine, *value);
    return juce::Result::ok();
}

juce::Result applyPreset (const juce::String& text, CommandLine& commandLine)
{
    const auto& bank = getFactoryPresets();
    const auto count = (int) bank.size();

    // Trimmed text made only of digits is an index; anything else, "-1" included, is looked up as
    // a name.
    if (text.trim().containsOnly ("0123456789") && text.trim().isNotEmpty())
    {
        const auto index = parseWholeNumber (text);

        // Digits can still fail to parse when they overflow long long; with N presets in the bank,
        // N itself is rejected, and no negative index can arrive because the text holds only
        // digits.
        if (! index.has_value() || *index >= count)
            return juce::Result::fail ("--preset number must be from 0 to " + juce::String (count - 1) + ", got " + text.trim());

        commandLine.settings.presetIndex = (int) *index;
        return juce::Result::ok();
    }

    // Names match case-insensitively after trimming, and the first matching preset wins.
    for (int i = 0; i < count; ++i)
    {
        if (bank[(size_t) i].name.equalsIgnoreCase (text.trim()))
        {
            commandLine.settings.presetIndex = i;
            return juce::Result::ok();
        }
    }

    return juce::Result::fail ("unknown preset " + quoted (text) + " (--list-presets shows the names)");
}

// Zero gain prints "-inf" instead of reaching gainToDecibels; positive gains print with one
// decimal, so 0.5 prints "-6.0 dBFS".
juce::String decibels (double gain)
{
    return gain > 0.0 ? juce::String (juce::Decibels::gainToDecibels (gain), 1) + " dBFS" : "-inf dBFS";
}

// Accumulates peak and mean square over every sample of every channel, so RMS is taken over all
// channels together.
struct Levels
{
    void add (const juce::AudioBuffer<float>& block)
    {
        for (int c = 0; c < block.getNumChannels(); ++c)
        {
            const auto* x = block.getReadPointer (c);

            for (int i = 0; i < block.getNumSamples(); ++i)
            {
                peak = std::max (peak, (double) std::abs (x[i]));
                sumOfSquares += (double) x[i] * x[i];
            }
        }

        // Counts samples across channels: a stereo block of 256 samples adds 512.
        values += (juce::int64) block.getNumChannels() * block.getNumSamples();
    }

    // Returns 0 before any block is added, which prints as -inf instead of dividing by zero.
    double rms() const { return values > 0 ? std::sqrt (sumOfSquares / (double) values) : 0.0; }

    double peak = 0.0, sumOfSquares = 0.0;
    juce::int64 values = 0;
};

// Shown only when a render takes longer than a moment, updated a few times a second.
class Progress
{
public:
    explicit Progress (std::ostream& stream) : err (stream) {}

    void update (double fraction)
    {
        const auto now = juce::Time::getMillisecondCounterHiRes();

        // Nothing prints in the first 1.5 seconds after construction; after that, updates print at
        // most every 250 ms, except that a fraction of 1.0 skips the throttle so the line ends at
        // 100 %.
        if (now - start < 1500.0 || (now - lastShown < 250.0 && fraction < 1.0))
            return;

        // The carriage return rewrites the same terminal line, and the percentage is truncated, so
        // 0.999 shows 99 %.
        err << "\rnightmoor-render: rendering " << (int) (fraction * 100.0) << " %" << std::flush;
        lastShown = now;
        shown = true;
    }

    ~Progress()
    {
        // Ends the rewritten line only if something was printed, so a quick render leaves the
        // error stream untouched.
        if (shown)
            err << "\n";
    }

private:
    std::ostream& err;
    // Set when the Progress is constructed, which run does just before rendering starts.
    const double start = juce::Time::getMillisecondCounterHiRes();
    double lastShown = 0.0;
    bool shown = false;
};

// Renders into a hidden file next to the output and moves it over the output only once it
// is complete, so a failed or interrupted render never leaves half a file under the name.
juce::Result renderToWavFile (const CommandLine& commandLine, const Score& score, Levels& levels, Progress* progress)
{
    const auto& output = commandLine.output;
    const auto cannotWrite = "cannot write " + quoted (output.getFullPathName()) + ": ";

    // These checks run before anything is created on disk, so a wrong path gets a specific
    // message.
    if (output.isDirectory())
        return juce::Result::fail (cannotWrite + "it is a folder");

    if (! output.getParentDirectory().isDirectory())
        return juce::Result::fail (cannotWrite + "the folder " + quoted (output.getParentDirectory().getFullPathName()) + " does not exist");

    // The temporary file is named after the output; on any early return, its destructor deletes
    // the temporary file.
    juce::TemporaryFile temporary (output, juce::TemporaryFile::useHiddenFile);
    auto stream = std::make_unique<juce::FileOutputStream> (temporary.getFile());

    if (! stream->openedOk())
        return juce::Result::fail (cannotWrite + stream->getStatus().getErrorMessage());

    const auto& settings = commandLine.settings;
    // Always two channels. Until the release below, the unique_ptr still owns the stream, so the
    // early return on a null writer frees it.
    std::unique_ptr<juce::AudioFormatWriter> writer (juce::WavAudioFormat().createWriterFor (stream.get(), settings.sampleRate, 2,
                                                                                            commandLine.bitsPerSample, {}, 0));
    if (writer == nullptr)
        return juce::Result::fail (cannotWrite + "no " + juce::String (commandLine.bitsPerSample) + "-bit WAV format at "
                                   + juce::String (settings.sampleRate) + " Hz");

    stream.release(); // the writer owns it now

    // renderScore hands each finished block to the first callback, which adds it to the levels and
    // returns the writer's success; the second callback passes progress on and does nothing when
    // quiet.
    const auto rendered = renderScore (
        settings, score,
        [&] (const juce::AudioBuffer<float>& block)
        {
            levels.add (block);
            return writer->writeFromAudioSampleBuffer (block, 0, block.getNumSamples());
        },
        [progress] (double fraction)
        {
            if (progress != nullptr)
                progress->update (fraction);
        });

    // Must come before the size check below, since the file's contents are complete only once the
    // writer is gone.
    writer.reset(); // completes the header and closes the file

    // The minimum is the audio payload alone, samples times 2 channels times bytes per sample:
    // 48000 samples at 24 bits need 288000 bytes. A shorter file means data was lost even if every
    // write reported success.
    const auto bytesOfAudio = renderLengthInSamples (settings, score) * 2 * (commandLine.bitsPerSample / 8);

    if (! rendered || temporary.getFile().getSize() < bytesOfAudio)
        return juce::Result::fail (cannotWrite + "the disk refused the data");

    // Only this step touches the output's own name.
    if (! temporary.overwriteTargetFileWithTemporary())
        return juce::Result::fail (cannotWrite + "the finished file could not be moved into place");

    return juce::Result::ok();
}

void listPresets (std::ostream& out)
{
    const auto& bank = getFactoryPresets();

    // Index right-aligned to two columns and the name padded to 26 characters, so the categories
    // line up.
    for (size_t i = 0; i < bank.size(); ++i)
        out << juce::String (i).paddedLeft (' ', 2) << "  " << bank[i].name.paddedRight (' ', 26) << bank[i].category << "\n";
}
} // namespace

// Walks the arguments once, left to right. A "--name=value" argument carries its value inline;
// otherwise the value is the next argument, consumed by advancing i. A repeated option overwrites
// the earlier value, and the first failing argument ends parsing with its message.
juce::Result parseCommandLine (const juce::StringArray& args, CommandLine& commandLine)
{
    const auto here = juce::File::getCurrentWorkingDirectory();

    for (int i = 0; i < args.size(); ++i)
    {
        auto option = args[i];
        std::optional<juce::String> inlineValue;

        // Only long options split at '=': "-o=x" stays whole and is rejected as an unknown option,
        // while "--tail=" gives an empty inline value that fails as needing a value.
        if (option.startsWith ("--") && option.containsChar ('='))
        {
            inlineValue = option.fromFirstOccurrenceOf ("=", false, false);
            option = option.upToFirstOccurrenceOf ("=", false, false);
        }

        const auto takeValue = [&]() -> std::optional<juce::String>
        {
            if (inlineValue.has_value())
                return inlineValue;

            if (i + 1 < args.size())
                return args[++i];

            return std::nullopt;
        };

        // Sets the field even when an inline value was given; the failed result then stops parsing
        // anyway.
        const auto flag = [&] (bool& field)
        {
            field = true;
            return inlineValue.has_value() ? juce::Result::fail (option + " takes no value") : juce::Result::ok();
        };

        auto result = juce::Result::ok();

        if (option == "-h" || option == "--help")
            result = flag (commandLine.showHelp);
        else if (option == "--list-presets")
            result = flag (commandLine.listPresets);
        else if (option == "-q" || option == "--quiet")
            result = flag (commandLine.quiet);
        else if (option == "-o" || option == "--output" || option == "-p" || option == "--preset" || option == "--seed"
                 || std::any_of (std::begin (numericOptions), std::end (numericOptions), [&] (const NumericOption& o) { return option == o.name; }))
        {
            const auto value = takeValue();

            // A following option is not refused here: in "-o --tail 5", "--tail" becomes the
            // output name.
            if (! value.has_value() || value->trim().isEmpty())
                return juce::Result::fail (option + " needs a value");

            if (option == "-o" || option == "--output")
                commandLine.output = here.getChildFile (*value);
            else if (option == "-p" || option == "--preset")
                result = applyPreset (*value, commandLine);
            else if (option == "--seed")
            {
                const auto seed = parseWholeNumber (*value);
                result = seed.has_value() ? juce::Result::ok() : juce::Result::fail ("--seed expects a whole number, got " + quoted (*value));
                // On failure the seed becomes 0, but the failed result ends parsing before that
                // value can be used.
                commandLine.settings.seed = seed.value_or (0);
            }
            else
            {
                for (const auto& numeric : numericOptions)
                    if (option == numeric.name)
                        result = applyNumber (numeric, *value, commandLine);
            }
        }
        else if (option.startsWith ("-") && option.length() > 1)
            return juce::Result::fail ("unknown option " + quoted (option));
        else if (commandLine.midiFile != juce::File())
            return juce::Result::fail ("more than one MIDI file given (" + quoted (commandLine.midiFile.getFullPathName()) + " and " + quoted (option) + ")");
        else
            commandLine.midiFile = here.getChildFile (option);

        if (result.failed())
            return result;
    }

    // Output is required only when something will be rendered, so "--help" or "--list-presets"
    // alone succeeds.
    if (! commandLine.showHelp && ! commandLine.listPresets && commandLine.output == juce::File())
        return juce::Result::fail ("no output file given (-o FILE.wav)");

    return juce::Result::ok();
}

juce::Result loadScore (const CommandLine& commandLine, Score& score)
{
    if (commandLine.midiFile != juce::File())
        return loadMidiFile (commandLine.midiFile, commandLine.tempo, score);

    // presetIndex indexes the bank directly here, relying on applyPreset's range check.
    score = demoPhrase (getFactoryPresets()[(size_t) commandLine.settings.presetIndex].category, commandLine.tempo);
    return juce::Result::ok();
}

juce::String usage()
{
    return "Usage: nightmoor-render [options] [FILE.mid] -o OUT.wav\n"
           "\n"
           "Plays a standard MIDI file (every track, every channel) through Nightmoor Sway and writes\n"
           "a stereo WAV file. Without a MIDI file it plays a short demo phrase that suits the\n"
           "preset's category (Bass, Lead, Pad, Stab, Bell, FX). The file's Program Change\n"
           "messages switch presets (0-33) at their time, as a keyboard does live.\n"
           "\n"
           "  -o, --output FILE    the WAV file to write (required)\n"
           "  -p, --preset P       factory preset to start with, by number (0-33) or by name [0]\n"
           "      --sway, --fright, --neon, --punch, --space, --age PERCENT\n"
           "                       macro positions 0-100 [the preset's]\n"
           "      --volume DB      master volume, -24 to 12 [0]\n"
           "      --tempo BPM      30-300; plays the MIDI file's beats at this tempo [the file's, else 120]\n"
           "      --rate HZ        sample rate, 8000-192000 [48000]\n"
           "      --block N        samples per processing block, 1-8192 [256]\n"
           "      --tail SECONDS   rendered after the last MIDI event, 0-60 [3]\n"
           "      --length SECONDS render exactly this long instead (notes past it are cut)\n"
           "      --seed N         random seed: the same seed gives the same audio [1]\n"
           "      --bits B         16 or 24 (integer) or 32 (float) [24]\n"
           "  -q, --quiet          no progress and no summary\n"
           "      --list-presets   print the factory presets and exit\n"
           "  -h, --help           print this text and exit\n"
           "\n"
           "Exit status: 0 written, 1 the MIDI file could not be read or the WAV file not\n"
           "written, 2 a bad command line. The WAV file is written under a hidden temporary\n"
           "name and moved into place when complete.\n";
}

// Help and the preset list return before any score is loaded. A bad command line returns
// exitBadArguments before any file is read, and load or write failures share exitFailed.
int run (const juce::StringArray& args, std::ostream& out, std::ostream& err)
{
    CommandLine commandLine;

    if (const auto parsed = parseCommandLine (args, commandLine); parsed.failed())
    {
        err << "nightmoor-render: " << parsed.getErrorMessage() << "\nTry 'nightmoor-render --help'.\n";
        return exitBadArguments;
    }

    if (commandLine.showHelp)
    {
        out << usage();
        return exitSuccess;
    }

    if (commandLine.listPresets)
    {
        listPresets (out);
        return exitSuccess;
    }

    Score score;
    Levels levels;
    auto result = loadScore (commandLine, score);

    if (result.wasOk())
    {
        // The Progress lives only for the render, so its destructor ends its line before the
        // summary or the error below is printed.
        std::optional<Progress> progress;

        if (! commandLine.quiet)
            progress.emplace (err);

        result = renderToWavFile (commandLine, score, levels, progress.has_value() ? &*progress : nullptr);
    }

    if (result.failed())
    {
        err << "nightmoor-render: " << result.getErrorMessage() << "\n";
        return exitFailed;
    }

    if (! commandLine.quiet)
    {
        const auto& settings = commandLine.settings;
        // Reports the planned render length from the settings and score, not a count of the
        // samples written.
        const auto seconds = (double) renderLengthInSamples (settings, score) / settings.sampleRate;
        const auto format = commandLine.bitsPerSample == 32 ? juce::String ("32-bit float") : juce::String (commandLine.bitsPerSample) + "-bit";

        out << "wrote " << commandLine.output.getFullPathName() << ": " << juce::String (seconds, 3) << " s, "
            << juce::String (settings.sampleRate, 0) << " Hz, stereo, " << format << ", peak " << decibels (levels.peak)
            << ", RMS " << decibels (levels.rms()) << ", preset " << settings.presetIndex << " \""
            << getFactoryPresets()[(size_t) settings.presetIndex].name << "\"\n";
    }

    return exitSuccess;
}
} // namespace nightmoor::render

/*
 * Tests the render tool through run(), which takes the arguments and two output streams and
 * returns an exit code, so each test can check standard output, standard error and the exit code.
 * The tests cover parsing every option and its default, refusing bad arguments with a message
 * naming the problem, failing on unusable input or output files without creating or replacing any
 * file, writing a WAV file that matches the summary line printed for it, and printing help and the
 * preset list. TemporaryFolder gives each test an empty directory whose listing shows any file
 * left behind. The last test starts the built binary as a child process to check the exit codes
 * the operating system sees.
 */
#include "CommandLine.h"
#include "presets/FactoryPresets.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#include <sstream>

using namespace nightmoor::render;

namespace
{
struct TemporaryFolder
{
    // getNonexistentChildFile picks a name not yet in use, so the test never starts in a folder
    // left by another run.
    TemporaryFolder()
        : folder (juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("nightmoor-render-test", {}, false))
    {
        folder.createDirectory();
    }

    ~TemporaryFolder() { folder.deleteRecursively(); }

    // Every entry, hidden ones (such as a temporary render) included.
    juce::StringArray contents() const
    {
        juce::StringArray names;
        // Not recursive; files and folders both count, with every name matched by "*".
        for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findFilesAndDirectories))
            names.add (entry.getFile().getFileName());
        // Sorted case-sensitively, so two listings can be compared regardless of the order the
        // iterator returns.
        names.sort (false);
        return names;
    }

    juce::String path (const juce::String& name) const { return folder.getChildFile (name).getFullPathName(); }

    juce::File folder;
};

struct Outcome
{
    int exitCode;
    std::string out, err;
};

Outcome runTool (const juce::StringArray& args)
{
    std::ostringstream out, err;
    // Captures everything the tool prints, for checking after run returns.
    const auto code = run (args, out, err);
    return { code, out.str(), err.str() };
}

void writeMidiFile (const juce::File& file, const juce::MidiFile& midi)
{
    // Removes any earlier file, so the stream starts on an empty one.
    file.deleteFile();
    juce::FileOutputStream stream (file);
    // Inside a void helper, ASSERT only returns from the helper, and the calling test goes on.
    ASSERT_TRUE (stream.openedOk());
    ASSERT_TRUE (midi.writeTo (stream));
}

juce::MidiFile midiWithoutNotes()
{
    // A tempo and a volume controller but no notes, for the "contains no notes" case.
    juce::MidiMessageSequence track;
    track.addEvent (juce::MidiMessage::tempoMetaEvent (500000), 0.0);
    track.addEvent (juce::MidiMessage::controllerEvent (1, 7, 100), 10.0);
    juce::MidiFile midi;
    midi.setTicksPerQuarterNote (480);
    midi.addTrack (track);
    return midi;
}

double decibelsFrom (const std::string& text, const std::string& label)
{
    const auto at = text.find (label);
    // Reads the number right after the label; with text such as "peak -3.2 dBFS", stod stops at
    // the first character that is not part of the number. If the label is missing the result is
    // NaN, and EXPECT_NEAR then fails.
    return at == std::string::npos ? std::nan ("") : std::stod (text.substr (at + label.size()));
}
} // namespace

TEST (RenderCommandLine, ReadsEveryOptionAndDefaultsTheRest)
{
    CommandLine defaults;
    // Only the output is given; every other setting keeps its default.
    ASSERT_TRUE (parseCommandLine ({ "-o", "x.wav" }, defaults).wasOk());
    EXPECT_EQ (defaults.settings.presetIndex, 0);
    EXPECT_EQ (defaults.settings.sampleRate, 48000.0);
    EXPECT_EQ (defaults.settings.blockSize, 256);
    EXPECT_EQ (defaults.settings.tailSeconds, 3.0);
    EXPECT_EQ (defaults.settings.seed, 1);
    EXPECT_EQ (defaults.bitsPerSample, 24);
    EXPECT_FALSE (defaults.settings.lengthSeconds.has_value());
    EXPECT_FALSE (defaults.settings.volumeDb.has_value());
    EXPECT_FALSE (defaults.tempo.has_value());
    EXPECT_EQ (defaults.midiFile, juce::File());
    for (const auto& macro : defaults.settings.macros)
        EXPECT_FALSE (macro.has_value());

    CommandLine all;
    const auto here = juce::File::getCurrentWorkingDirectory();
    // The preset name is matched regardless of letter case, "--fright=20" tests the name=value
    // form, and the six macros appear in the order of settings.macros, so index i gets 10 × (i +
    // 1).
    ASSERT_TRUE (parseCommandLine ({ "song.mid", "-o", "out.wav", "--preset", "crypt PAD", "--sway", "10", "--fright=20",
                                     "--neon", "30", "--punch", "40", "--space", "50", "--age", "60", "--volume", "-6.5",
                                     "--tempo", "96", "--rate", "44100", "--block", "100", "--tail", "1.5", "--length", "4",
                                     "--seed", "-42", "--bits", "32", "-q" },
                                   all)
                     .wasOk());

    const auto& bank = nightmoor::getFactoryPresets();
    EXPECT_EQ (bank[(size_t) all.settings.presetIndex].name, "Crypt Pad");
    for (size_t i = 0; i < 6; ++i)
        EXPECT_EQ (all.settings.macros[i], 10.0f * (float) (i + 1)) << i;
    EXPECT_EQ (all.settings.volumeDb, -6.5f);
    EXPECT_EQ (all.tempo, 96.0);
    EXPECT_EQ (all.settings.sampleRate, 44100.0);
    EXPECT_EQ (all.settings.blockSize, 100);
    EXPECT_EQ (all.settings.tailSeconds, 1.5);
    EXPECT_EQ (all.settings.lengthSeconds, 4.0);
    EXPECT_EQ (all.settings.seed, -42);
    EXPECT_EQ (all.bitsPerSample, 32);
    EXPECT_TRUE (all.quiet);
    // Relative paths are resolved against the current working directory.
    EXPECT_EQ (all.midiFile, here.getChildFile ("song.mid"));
    EXPECT_EQ (all.output, here.getChildFile ("out.wav"));

    CommandLine byNumber;
    // The short form of --preset takes a preset number, and --output= uses the equals form; no
    // MIDI file is needed.
    ASSERT_TRUE (parseCommandLine ({ "-p", "33", "--output=y.wav" }, byNumber).wasOk());
    EXPECT_EQ (byNumber.settings.presetIndex, 33);
}

TEST (RenderCommandLine, RefusesBadArgumentsByNameWithoutWritingAnything)
{
    TemporaryFolder temporary;
    const auto out = temporary.path ("out.wav");

    const struct
    {
        juce::StringArray args;
        std::string message;
    } cases[] = {
        { { "--rate", "5", "-o", out }, "--rate must be from 8000 to 192000, got 5" },
        { { "--sway", "100.5", "-o", out }, "--sway must be from 0 to 100, got 100.5" },
        { { "--age", "-1", "-o", out }, "--age must be from 0 to 100, got -1" },
        { { "--volume", "-30", "-o", out }, "--volume must be from -24 to 12, got -30" },
        { { "--tempo", "abc", "-o", out }, "--tempo expects a number, got 'abc'" },
        { { "--tempo", "nan", "-o", out }, "--tempo expects a number, got 'nan'" },
        { { "--tail", "1e999", "-o", out }, "--tail expects a number" },
        { { "--block", "2.5", "-o", out }, "--block expects a whole number, got '2.5'" },
        { { "--block", "0", "-o", out }, "--block must be from 1 to 8192, got 0" },
        { { "--bits", "20", "-o", out }, "--bits must be 16, 24 or 32, got 20" },
        { { "--seed", "1.5", "-o", out }, "--seed expects a whole number, got '1.5'" },
        { { "--preset", "34", "-o", out }, "--preset number must be from 0 to 33, got 34" },
        { { "--preset", "Nope Bass", "-o", out }, "unknown preset 'Nope Bass'" },
        { { "-o", out, "--tail" }, "--tail needs a value" },
        { { "-o", out, "--frobnicate" }, "unknown option '--frobnicate'" },
        { { "a.mid", "b.mid", "-o", out }, "more than one MIDI file given" },
        { { "--quiet=yes", "-o", out }, "--quiet takes no value" },
        { {}, "no output file given" },
    };

    for (const auto& c : cases)
    {
        const auto outcome = runTool (c.args);
        EXPECT_EQ (outcome.exitCode, exitBadArguments) << c.message;
        EXPECT_NE (outcome.err.find (c.message), std::string::npos) << outcome.err;
        // A refused command line prints nothing to standard output.
        EXPECT_TRUE (outcome.out.empty()) << outcome.out;
    }

    // No case, not even one with a valid output path, may leave a file in the folder.
    EXPECT_TRUE (temporary.contents().isEmpty()) << temporary.contents().joinIntoString (", ");
}

TEST (RenderCommandLine, FailsOnUnusableFilesAndNeverLeavesAPartialFile)
{
    TemporaryFolder temporary;
    const auto out = temporary.path ("out.wav");
    const auto garbage = temporary.folder.getChildFile ("garbage.mid");
    garbage.replaceWithText ("MThd but not really a MIDI file");
    writeMidiFile (temporary.folder.getChildFile ("silent.mid"), midiWithoutNotes());
    temporary.folder.getChildFile ("folder.mid").createDirectory();

    // A file from an earlier render that a failed one must leave alone.
    const auto existing = temporary.folder.getChildFile ("existing.wav");
    existing.replaceWithText ("an earlier render");

    const struct
    {
        juce::StringArray args;
        std::string message;
    } cases[] = {
        { { temporary.path ("none.mid"), "-o", out }, "no such file" },
        { { garbage.getFullPathName(), "-o", out }, "is not a standard MIDI file" },
        { { garbage.getFullPathName(), "-o", existing.getFullPathName() }, "is not a standard MIDI file" },
        { { temporary.path ("silent.mid"), "-o", out }, "contains no notes" },
        { { temporary.path ("folder.mid"), "-o", out }, "it is a folder" },
        { { "-o", temporary.path ("missing/out.wav") }, "does not exist" },
        { { "-o", temporary.folder.getFullPathName() }, "it is a folder" },
        { { "-o", "/proc/nightmoor-render-test.wav" }, "cannot write '/proc/nightmoor-render-test.wav'" },
    };

    // The listing already holds the four files set up above, and it must be the same afterwards.
    const auto before = temporary.contents();

    for (const auto& c : cases)
    {
        const auto outcome = runTool (c.args);
        EXPECT_EQ (outcome.exitCode, exitFailed) << c.message;
        EXPECT_NE (outcome.err.find (c.message), std::string::npos) << outcome.err;
        EXPECT_TRUE (outcome.out.empty()) << outcome.out;
    }

    // Hidden temporary files included: nothing new, nothing replaced.
    EXPECT_EQ (temporary.contents(), before);
    // A failed render leaves an existing output file's contents untouched.
    EXPECT_EQ (existing.loadFileAsString(), "an earlier render");
}

TEST (RenderCommandLine, WritesTheWavFileItSummarises)
{
    TemporaryFolder temporary;
    const auto output = temporary.folder.getChildFile ("take.wav");
    // An existing file at the output path must be replaced by the render.
    output.replaceWithText ("replaced by the render");

    for (const int bits : { 16, 24, 32 })
    {
        // Preset 5 for 0.5 s at 44100 Hz gives 22050 samples.
        const auto outcome = runTool ({ "--preset", "5", "--length", "0.5", "--rate", "44100", "--bits", juce::String (bits),
                                        "-o", output.getFullPathName() });
        ASSERT_EQ (outcome.exitCode, exitSuccess) << outcome.err;

        const auto format = bits == 32 ? std::string ("32-bit float") : std::to_string (bits) + "-bit";
        const auto expectedStart = "wrote " + output.getFullPathName().toStdString() + ": 0.500 s, 44100 Hz, stereo, " + format + ", peak ";
        // rfind with position 0 checks that the output starts with this text.
        EXPECT_EQ (outcome.out.rfind (expectedStart, 0), 0u) << outcome.out;
        EXPECT_NE (outcome.out.find (", preset 5 \"Night Drive Bass\"\n"), std::string::npos) << outcome.out;

        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (new juce::FileInputStream (output), true));
        ASSERT_NE (reader, nullptr);
        EXPECT_EQ (reader->sampleRate, 44100.0);
        EXPECT_EQ (reader->numChannels, 2u);
        EXPECT_EQ (reader->bitsPerSample, (unsigned int) bits);
        EXPECT_EQ (reader->usesFloatingPointData, bits == 32);
        ASSERT_EQ (reader->lengthInSamples, 22050);

        juce::AudioBuffer<float> audio (2, 22050);
        reader->read (&audio, 0, 22050, 0, true, true);
        double sum = 0.0;
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 22050; ++i)
                sum += (double) audio.getSample (c, i) * audio.getSample (c, i);

        // Peak and RMS are measured in dB from the file as written, so they include the rounding
        // to the chosen bit depth; the printed figures must agree within 0.06 dB.
        const auto peak = juce::Decibels::gainToDecibels (std::max (audio.getMagnitude (0, 0, 22050), audio.getMagnitude (1, 0, 22050)));
        const auto rms = juce::Decibels::gainToDecibels (std::sqrt (sum / (2.0 * 22050)));
        EXPECT_GT (rms, -40.0);
        EXPECT_NEAR (decibelsFrom (outcome.out, "peak "), peak, 0.06);
        EXPECT_NEAR (decibelsFrom (outcome.out, "RMS "), rms, 0.06);
    }

    // The hidden temporary file went away with the move.
    EXPECT_EQ (temporary.contents(), juce::StringArray ("take.wav"));
}

TEST (RenderCommandLine, HelpAndPresetListGoToStandardOutput)
{
    const auto help = runTool ({ "--help" });
    EXPECT_EQ (help.exitCode, exitSuccess);
    // Help goes to standard output, exactly as usage() returns it.
    EXPECT_EQ (help.out, usage().toStdString());

    const auto list = runTool ({ "--list-presets" });
    EXPECT_EQ (list.exitCode, exitSuccess);
    const auto lines = juce::StringArray::fromLines (juce::String (list.out).trimEnd());
    const auto& bank = nightmoor::getFactoryPresets();
    ASSERT_EQ (lines.size(), (int) bank.size());
    for (int i = 0; i < lines.size(); ++i)
    {
        // Each line starts with the preset's index, two spaces and its name, and ends with its
        // category.
        EXPECT_TRUE (lines[i].trim().startsWith (juce::String (i) + "  " + bank[(size_t) i].name)) << lines[i];
        EXPECT_TRUE (lines[i].endsWith (bank[(size_t) i].category)) << lines[i];
    }
}

TEST (RenderProgram, RunsFromTheCommandLineWithItsExitCodes)
{
    TemporaryFolder temporary;
    const auto output = temporary.folder.getChildFile ("tiny.wav");

    juce::ChildProcess bad;
    // NIGHTMOOR_RENDER_BINARY is the path of the built tool; its output is read before waiting,
    // and ChildProcess reports the exit code unsigned, so the expected code is cast to match.
    ASSERT_TRUE (bad.start (juce::StringArray { NIGHTMOOR_RENDER_BINARY, "--preset", "bogus", "-o", output.getFullPathName() }));
    EXPECT_TRUE (bad.readAllProcessOutput().contains ("unknown preset 'bogus'"));
    ASSERT_TRUE (bad.waitForProcessToFinish (20000));
    EXPECT_EQ (bad.getExitCode(), (juce::uint32) exitBadArguments);

    juce::ChildProcess good;
    ASSERT_TRUE (good.start (juce::StringArray { NIGHTMOOR_RENDER_BINARY, "-q", "--length", "0.2", "-o", output.getFullPathName() }));
    // With -q a successful render prints nothing at all.
    EXPECT_EQ (good.readAllProcessOutput(), "");
    ASSERT_TRUE (good.waitForProcessToFinish (20000));
    EXPECT_EQ (good.getExitCode(), (juce::uint32) exitSuccess);
    EXPECT_GT (output.getSize(), 0);
}

#pragma once

#include "OfflineRender.h"
#include "Score.h"

#include <iosfwd>

namespace nightmoor::render
{
struct CommandLine
{
    RenderSettings settings;
    std::optional<double> tempo;   // replaces the MIDI file's tempo (the demo phrase: 120 without it)
    juce::File midiFile;           // none: the preset category's demo phrase
    juce::File output;
    int bitsPerSample = 24;        // 16, 24, or 32 for 32-bit float
    bool quiet = false;
    bool showHelp = false;
    bool listPresets = false;
};

// Reads the arguments (without the program's name). A failure names the argument at fault.
juce::Result parseCommandLine (const juce::StringArray& args, CommandLine& commandLine);

// The MIDI file, or the demo phrase of the chosen preset's category.
juce::Result loadScore (const CommandLine& commandLine, Score& score);

juce::String usage();

enum ExitCode
{
    exitSuccess = 0,
    exitFailed = 1,      // the MIDI file could not be read or the WAV file not written
    exitBadArguments = 2
};

// The whole program. The one-line summary goes to out; progress, errors and help texts
// asked for by mistake go to err.
int run (const juce::StringArray& args, std::ostream& out, std::ostream& err);
} // namespace nightmoor::render

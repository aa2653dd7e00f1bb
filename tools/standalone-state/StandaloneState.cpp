// standalone-state SETTINGS_FILE [name=value ...]
//
// Writes the standalone app's settings file with the state of a fresh Nightmoor Sway in which
// each name=value is applied first: a parameter ID takes a value in its own units
// (ui_size=125, theme=1), "preset" chooses a factory preset by its bank index (preset=1), and
// any other name is stored as an editor bookkeeping property (nsLaunchCount=1, nsTourSeen=1). The app reads it at start-up from
// ~/.config/Nightmoor Sway.settings.

#include "processor/Parameters.h"
#include "processor/PluginProcessor.h"

#include <juce_events/juce_events.h>

#include <iostream>

int main (int argc, char** argv)
{
    if (argc < 2)
    {
        std::cerr << "usage: standalone-state SETTINGS_FILE [name=value ...]\n";
        return 2;
    }

    juce::ScopedJuceInitialiser_GUI juce;
    NightmoorSwayAudioProcessor processor;

    for (int i = 2; i < argc; ++i)
    {
        const juce::String assignment (argv[i]);
        const auto name = assignment.upToFirstOccurrenceOf ("=", false, false).trim();
        const auto value = assignment.fromFirstOccurrenceOf ("=", false, false).trim();

        if (name.isEmpty() || ! assignment.containsChar ('='))
        {
            std::cerr << "not name=value: " << assignment << "\n";
            return 2;
        }

        if (name == "preset")
            processor.chooseFactoryPreset (value.getIntValue());
        else if (processor.apvts.getParameter (name) != nullptr)
            nightmoor::setParameterPlainValue (processor.apvts, name, value.getFloatValue());
        else
            processor.apvts.state.setProperty (name, value.getIntValue(), nullptr);
    }

    juce::MemoryBlock state;
    processor.getStateInformation (state);

    juce::PropertiesFile::Options options;
    options.applicationName = "Nightmoor Sway";
    juce::PropertiesFile settings (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]), options);
    settings.setValue ("filterState", state.toBase64Encoding());

    if (! settings.save())
    {
        std::cerr << "could not write " << argv[1] << "\n";
        return 1;
    }

    return 0;
}

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

// The whole suite runs inside one JUCE GUI initialisation, so components, timers and the
// message manager behave as they do in a host.
int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);
    juce::ScopedJuceInitialiser_GUI juceInit;
    return RUN_ALL_TESTS();
}

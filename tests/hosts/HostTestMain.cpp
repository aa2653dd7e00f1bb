#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <X11/Xlib.h>

#include <atomic>

namespace
{
std::atomic<int> xErrors { 0 };

// Xlib's default handler ends the process on any protocol error. Hosts install their own
// and carry on, as JUCE does in a stand-alone application; so does this one, and says so.
int countXError (Display*, XErrorEvent* event)
{
    if (xErrors++ == 0)
        std::fprintf (stderr, "host: X protocol error %d (request %d) ignored\n", (int) event->error_code, (int) event->request_code);

    return 0;
}
} // namespace

// A plug-in host's process: Xlib set up for the plug-in's own GUI thread before anything
// talks to the display, and one JUCE GUI initialisation around every test.
int main (int argc, char** argv)
{
    XInitThreads();
    XSetErrorHandler (countXError);

    ::testing::InitGoogleTest (&argc, argv);
    juce::ScopedJuceInitialiser_GUI juceInit;
    return RUN_ALL_TESTS();
}

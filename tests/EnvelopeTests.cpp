/*
 * Checks that Envelope reproduces juce::ADSR exactly under one scripted sequence of notes,
 * parameter changes and a rate change. play replays the script in time order. Before each run of
 * samples, every due event goes to the framework envelope and to two Envelope copies, one stepped
 * per sample and one filled by render. The outputs and the run indices where the framework goes
 * idle are then compared without tolerance.
 */
#include "dsp/Envelope.h"

#include <gtest/gtest.h>

#include <vector>

using nightmoor::dsp::Envelope;

namespace
{
struct Event
{
    int at;
    // what decides which fields count: newParameters only for parameters, newRate only for rate.
    enum { on, off, parameters, rate, run } what;
    juce::ADSR::Parameters newParameters {};
    double newRate = 0.0;
};

// Notes struck and released at odd moments (in the attack, the decay, the sustain, the release
// and after the end), with times and levels changed while they play, including zero times and
// sustain at 0 and 1, and a change of rate.
std::vector<Event> script()
{
    using P = juce::ADSR::Parameters;
    // Must stay sorted by at, because play stops at the first event still in the future; the offs
    // at 14000 and 14001 give a repeated noteOff.
    return {
        { 0, Event::parameters, P { 0.01f, 0.05f, 0.5f, 0.1f } },
        { 10, Event::on },
        { 300, Event::parameters, P { 0.02f, 0.03f, 0.7f, 0.2f } },
        { 2000, Event::off },
        { 2500, Event::parameters, P { 0.0f, 0.02f, 0.0f, 0.05f } },
        { 3000, Event::on },
        { 6000, Event::off },
        { 9000, Event::parameters, P { 0.005f, 0.0f, 1.0f, 0.0f } },
        { 9100, Event::on },
        { 9900, Event::parameters, P { 0.005f, 0.04f, 0.2f, 0.03f } },
        { 10500, Event::off },
        { 10600, Event::on },
        { 12000, Event::rate, {}, 96000.0 },
        { 12001, Event::parameters, P { 0.003f, 0.01f, 0.3f, 0.08f } },
        { 14000, Event::off },
        { 14001, Event::off },
    };
}

template <typename Apply>
void play (Apply&& apply, int length, int runLength)
{
    const auto events = script();
    size_t next = 0;

    // Events take effect only at run starts: with runLength 7 the noteOn at 10 lands at start 14,
    // and with 256 at start 256, so each run length plays a slightly different pattern, though all
    // three envelopes see the same one.
    for (int start = 0; start < length; start += runLength)
    {
        // Uses <= so that events at a run's start, including those at 0, come before that run's
        // samples.
        while (next < events.size() && events[next].at <= start)
            apply (events[next++]);

        apply (Event { start, Event::run });
    }
}
} // namespace

// Value for value what the framework's ADSR gives, whether stepped one sample at a time or
// rendered in runs.
TEST (Envelope, GivesTheFrameworkEnvelopesValues)
{
    constexpr int length = 24000;

    for (const auto runLength : { 1, 7, 32, 256 })
    {
        SCOPED_TRACE (runLength);
        juce::ADSR framework;
        Envelope own, stepped;
        std::vector<float> expected, rendered, steppedOut;
        std::vector<int> expectedEnds, renderedEnds;

        for (auto* e : { &own, &stepped })
            e->setSampleRate (48000.0);

        framework.setSampleRate (48000.0);

        play (
            [&] (const Event& e) {
                switch (e.what)
                {
                    case Event::on:
                        framework.noteOn();
                        own.noteOn();
                        stepped.noteOn();
                        break;
                    case Event::off:
                        framework.noteOff();
                        own.noteOff();
                        stepped.noteOff();
                        break;
                    case Event::parameters:
                        framework.setParameters (e.newParameters);
                        own.setParameters (e.newParameters);
                        stepped.setParameters (e.newParameters);
                        break;
                    case Event::rate:
                        framework.setSampleRate (e.newRate);
                        own.setSampleRate (e.newRate);
                        stepped.setSampleRate (e.newRate);
                        break;
                    case Event::run:
                    {
                        // Stays -1 if the framework envelope is active after every sample of the
                        // run; otherwise it is the index of the first sample after which it
                        // reports inactive.
                        int end = -1;
                        for (int k = 0; k < runLength; ++k)
                        {
                            expected.push_back (framework.getNextSample());
                            steppedOut.push_back (stepped.getNextSample());
                            if (end < 0 && ! framework.isActive())
                                end = k;
                        }

                        expectedEnds.push_back (end);
                        // Grows rendered by one run so render writes straight into the new tail.
                        rendered.resize (rendered.size() + (size_t) runLength);
                        renderedEnds.push_back (own.render (rendered.data() + rendered.size() - (size_t) runLength, runLength));
                        EXPECT_EQ (own.isActive(), framework.isActive());
                        break;
                    }
                }
            },
            length, runLength);

        // Exact equality with no tolerance.
        EXPECT_EQ (steppedOut, expected);
        EXPECT_EQ (rendered, expected);
        EXPECT_EQ (renderedEnds, expectedEnds);
    }
}

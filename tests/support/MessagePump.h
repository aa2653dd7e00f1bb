#pragma once

#include <juce_events/juce_events.h>

namespace juce
{
// JUCE's own step of the message loop on Linux; the suite is built without modal loops, so
// this is the way to let posted messages, async calls and timers run.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace nightmoor::test
{
// Delivers every message that is waiting, then keeps delivering for the given time.
inline void pumpMessages (int milliseconds = 0)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) milliseconds;

    for (;;)
    {
        while (juce::dispatchNextMessageOnSystemQueue (true))
        {
        }

        if (juce::Time::getMillisecondCounter() >= end)
            return;

        juce::Thread::sleep (1);
    }
}
} // namespace nightmoor::test

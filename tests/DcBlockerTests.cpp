#include "dsp/DcBlocker.h"
#include "support/Measure.h"
#include "support/ProcessorHarness.h"

#include <gtest/gtest.h>

#include <numeric>

TEST (DcBlocker, RemovesAnOffsetAndLeavesTheLowestNotesAlone)
{
    constexpr double rate = 48000.0;
    nightmoor::dsp::DcBlocker blocker;
    blocker.prepare (rate);

    // A 40 Hz bass fundamental riding on a 0.3 offset, one second.
    juce::AudioBuffer<float> buffer (2, 48000);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            buffer.setSample (c, i, 0.3f + 0.5f * (float) std::sin (juce::MathConstants<double>::twoPi * 40.0 * i / rate));

    // The same with the left channel silent: it is left alone, and the right one filtered
    // as before.
    juce::AudioBuffer<float> rightOnly (buffer);
    rightOnly.clear (0, 0, rightOnly.getNumSamples());
    nightmoor::dsp::DcBlocker rightBlocker;
    rightBlocker.prepare (rate);

    blocker.process (buffer);
    rightBlocker.process (rightOnly);

    for (int i = 0; i < buffer.getNumSamples(); ++i)
    {
        ASSERT_EQ (rightOnly.getSample (0, i), 0.0f);
        ASSERT_EQ (rightOnly.getSample (1, i), buffer.getSample (1, i));
    }

    const auto* out = buffer.getReadPointer (1);
    const auto tail = 24000; // the last half second (20 whole cycles), after the offset has gone
    const auto mean = std::accumulate (out + tail, out + 48000, 0.0) / (48000 - tail);
    EXPECT_LT (std::abs (mean), 2.0e-3);
    EXPECT_NEAR (nightmoor::test::rmsOf (out + tail, 48000 - tail), 0.5 / std::sqrt (2.0), 0.5 / std::sqrt (2.0) * 0.01);
}

TEST (DcBlocker, TheInstrumentsOutputCarriesNoOffset)
{
    // The falling sweep's voices leave an offset that echo and reverb feedback used to build
    // up to about -17 dBFS at the output.
    nightmoor::test::ProcessorHarness h;
    h.processor->setCurrentProgram (3);
    h.renderBlock();

    juce::MidiBuffer chord;
    chord.addEvent (juce::MidiMessage::noteOn (1, 48, 0.9f), 0);
    chord.addEvent (juce::MidiMessage::noteOn (1, 55, 0.9f), 0);
    const auto out = h.renderSeconds (4.0, chord);

    const auto from = out.begin() + 48000;
    const auto mean = std::accumulate (from, out.end(), 0.0) / (double) std::distance (from, out.end());
    EXPECT_LT (std::abs (mean), 0.005) << juce::Decibels::gainToDecibels (std::abs (mean));
}

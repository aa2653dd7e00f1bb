/*
 * Stress tests that run the processor from two threads at once. A lambda thread renders blocks
 * while the test thread edits programs, parameters, state and the MIDI-learn map. Shared
 * std::atomic flags carry results back, and the test reads them only after it clears running and
 * joins the thread. The first test then renders ten more seconds to check that every voice is
 * freed. The second checks the learn map after every edit and the knob values at the end.
 */
#include "processor/Parameters.h"
#include "support/Measure.h"
#include "support/ProcessorHarness.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace ParamID = nightmoor::ParamID;

// One thread renders blocks with MIDI while this one changes programs, moves parameters,
// saves and restores state. Run under ThreadSanitizer to see races; here it also checks
// that nothing goes wrong audibly: no NaN, no overshoot, no note left hanging.
TEST (Concurrency, PresetLoadsParametersAndStateWhileRendering)
{
    nightmoor::test::ProcessorHarness h (48000.0, 128);
    auto& processor = *h.processor;
    // running ends the render loop. badOutput and blocksRendered carry results from the audio
    // thread, which only records them; the test checks them after the join.
    std::atomic<bool> running { true };
    std::atomic<bool> badOutput { false };
    std::atomic<int> blocksRendered { 0 };

    std::thread audio ([&]
    {
        juce::AudioBuffer<float> buffer (2, 128);
        juce::Random random (11);
        // Holds one note per slot, with 0 for an empty slot. block % 8 revisits each slot every
        // eight blocks, so a slot's old note is released just before its new one and at most eight
        // notes are held.
        int held[8] {};

        // The thread renders at least 200 blocks even if the main loop ends first, which the
        // EXPECT_GE of 200 below depends on.
        for (int block = 0; running.load() || block < 200; ++block)
        {
            juce::MidiBuffer midi;
            const auto slot = block % 8;

            if (held[slot] != 0)
                midi.addEvent (juce::MidiMessage::noteOff (1, held[slot]), random.nextInt (128));

            // nextInt (70) gives 0 to 69, so notes run from 30 to 99 and are never 0, which keeps
            // 0 free to mean an empty slot.
            held[slot] = 30 + random.nextInt (70);
            midi.addEvent (juce::MidiMessage::noteOn (1, held[slot], 0.8f), random.nextInt (128));

            processor.processBlock (buffer, midi);

            // getMagnitude (0, 128) is the peak over both channels of the whole block.
            if (! nightmoor::test::allFinite (buffer) || buffer.getMagnitude (0, 128) > 0.86f)
                badOutput = true;

            ++blocksRendered;
        }

        // Releases every held note in one last block, so the voice count checked after the join
        // can reach zero.
        juce::MidiBuffer releaseAll;
        for (int note : held)
            if (note != 0)
                releaseAll.addEvent (juce::MidiMessage::noteOff (1, note), 0);
        processor.processBlock (buffer, releaseAll);
    });

    juce::Random random (5);
    juce::MemoryBlock saved;

    for (int i = 0; i < 1500; ++i)
    {
        switch (i % 6)
        {
            case 0: processor.setCurrentProgram (random.nextInt (34)); break;
            case 1: processor.loadNextFactoryPreset(); break;
            case 2: nightmoor::setParameterPlainValue (processor.apvts, ParamID::neon, random.nextFloat() * 100.0f); break;
            // Within each cycle of six, step 3 comes before step 4, so saved is filled before the
            // first restore reads it.
            case 3: processor.getStateInformation (saved); break;
            case 4: processor.setStateInformation (saved.getData(), (int) saved.getSize()); break;
            case 5: nightmoor::setParameterPlainValue (processor.apvts, ParamID::outputGain, random.nextFloat() * 36.0f - 24.0f); break;
        }

        (void) processor.meter.leftLevelDb.load (std::memory_order_acquire);
        (void) processor.getCurrentProgram();
    }

    // The flag is cleared and the thread joined before any result is read.
    running = false;
    audio.join();

    EXPECT_FALSE (badOutput.load());
    EXPECT_GE (blocksRendered.load(), 200);

    // Every key was let go of: the voices must all be free once their releases are over.
    h.renderSeconds (10.0);
    EXPECT_EQ (h.activeVoices(), 0);
}

// Controllers stream into a rendering thread while this one learns, forgets, undoes, publishes,
// saves and restores: the map stays whole (no controller on two knobs, none reserved) and the
// knobs stay within their ranges.
TEST (Concurrency, MidiLearnWhileControllersStreamIn)
{
    nightmoor::test::ProcessorHarness h (48000.0, 64);
    auto& processor = *h.processor;
    auto& learning = processor.midiLearn;
    std::atomic<bool> running { true };
    std::atomic<bool> badOutput { false };

    std::thread audio ([&]
    {
        juce::AudioBuffer<float> buffer (2, 64);
        juce::Random random (3);

        // Unlike the first test, there is no minimum block count here: the thread stops as soon as
        // running is cleared.
        while (running.load())
        {
            juce::MidiBuffer midi;

            // Sends four controller messages per block, on controllers 1 to 8 with values 0 to
            // 127, at random offsets inside the 64-sample block.
            for (int i = 0; i < 4; ++i)
                midi.addEvent (juce::MidiMessage::controllerEvent (1, 1 + random.nextInt (8), random.nextInt (128)), random.nextInt (64));

            processor.processBlock (buffer, midi);

            if (! nightmoor::test::allFinite (buffer))
                badOutput = true;
        }
    });

    juce::Random random (8);
    juce::MemoryBlock saved;

    for (int i = 0; i < 3000; ++i)
    {
        const auto knob = random.nextInt (nightmoor::MidiLearn::numKnobs);

        switch (i % 7)
        {
            case 0: processor.learnMidiController (knob); break;
            case 1: processor.forgetMidiController (knob); break;
            // Uses controllers 1 to 8, the same ones the audio thread sends, so assigned
            // controllers also receive traffic.
            case 2: learning.setController (knob, 1 + random.nextInt (8)); break;
            case 3: processor.history.manager.undo(); break;
            case 4: processor.getStateInformation (saved); break;
            case 5: processor.setStateInformation (saved.getData(), (int) saved.getSize()); break;
            default: learning.publish(); break;
        }

        ASSERT_TRUE (nightmoor::test::isWholeMap (learning.getMap())) << "step " << i;

        // A 1 ms pause every 50 steps lets the render thread run between bursts of edits.
        if (i % 50 == 0)
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }

    running = false;
    audio.join();
    learning.publish();

    EXPECT_FALSE (badOutput.load());

    for (int knob = 0; knob < nightmoor::MidiLearn::numKnobs; ++knob)
    {
        auto* parameter = processor.apvts.getParameter (*nightmoor::MidiLearn::knobIds()[(size_t) knob]);
        EXPECT_TRUE (parameter->getValue() >= 0.0f && parameter->getValue() <= 1.0f);
        // Exact equality: what the learn object reports for each knob must be the parameter's
        // current value converted to its plain range.
        EXPECT_EQ (learning.valueFor (knob), parameter->convertFrom0to1 (parameter->getValue()));
    }
}

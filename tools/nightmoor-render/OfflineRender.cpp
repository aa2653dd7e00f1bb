/*
 * Plays a Score through a fresh processor offline. renderScore sets the processor up from
 * RenderSettings (preset, macros, volume, seed), attaches a ScorePlayHead driven by the score's
 * tempo map, then walks the timeline block by block: it fills each block's MidiBuffer from the
 * time-sorted events and hands every processed block to a sink. renderLengthInSamples decides
 * where that walk stops. renderToBuffer is a sink that joins the blocks into one buffer of exactly
 * that length.
 */
#include "OfflineRender.h"

#include "processor/Parameters.h"
#include "processor/PluginProcessor.h"

#include <cmath>

namespace nightmoor::render
{
namespace
{
// Index i of RenderSettings::macros goes to macroIds[i], so the two must keep the same six entries
// in the same order.
const juce::String* const macroIds[] = { &ParamID::sway, &ParamID::fright, &ParamID::neon,
                                         &ParamID::punch, &ParamID::space, &ParamID::age };
} // namespace

ScorePlayHead::ScorePlayHead (const TempoMap& map, double rate) : tempo (map), sampleRate (rate) {}

juce::Optional<juce::AudioPlayHead::PositionInfo> ScorePlayHead::getPosition() const
{
    // The transport time is the block's first sample. For example, sample 96000 at 48 kHz is 2 s,
    // which at 120 bpm is beat 4.
    const auto seconds = (double) samplePosition / sampleRate;
    const auto beat = tempo.beatAtSeconds (seconds);

    PositionInfo info;
    info.setBpm (tempo.bpmAtSeconds (seconds));
    info.setTimeSignature (TimeSignature { 4, 4 });
    info.setTimeInSamples (samplePosition);
    info.setTimeInSeconds (seconds);
    info.setPpqPosition (beat);
    // Bars are always four beats from beat 0, so beat 5.5 gives floor(1.375) × 4 = 4.
    info.setPpqPositionOfLastBarStart (std::floor (beat / 4.0) * 4.0);
    info.setIsPlaying (true);
    return info;
}

juce::int64 renderLengthInSamples (const RenderSettings& settings, const Score& score)
{
    // An explicit length wins; otherwise the render runs to the last event plus the tail. For
    // example, 4.5 s + 3 s = 7.5 s, which is 360000 samples at 48 kHz. A negative length becomes
    // 0, and then no block is rendered.
    const auto seconds = settings.lengthSeconds.value_or (score.endSeconds + settings.tailSeconds);
    return (juce::int64) std::llround (std::max (0.0, seconds) * settings.sampleRate);
}

bool renderScore (const RenderSettings& settings, const Score& score,
                  const std::function<bool (const juce::AudioBuffer<float>&)>& sink,
                  const std::function<void (double)>& progress)
{
    NightmoorSwayAudioProcessor processor;
    processor.chooseFactoryPreset (settings.presetIndex);

    for (size_t i = 0; i < settings.macros.size(); ++i)
        if (settings.macros[i].has_value())
            setParameterPlainValue (processor.apvts, *macroIds[i], *settings.macros[i]);

    if (settings.volumeDb.has_value())
        setParameterPlainValue (processor.apvts, ParamID::outputGain, *settings.volumeDb);

    // The seed is taken when the voices are built, so it goes in before prepareToPlay.
    ScorePlayHead playHead (score.tempo, settings.sampleRate);
    processor.setRandomSeed (settings.seed);
    processor.setPlayHead (&playHead);
    processor.setNonRealtime (true);
    processor.setPlayConfigDetails (0, 2, settings.sampleRate, settings.blockSize);
    processor.prepareToPlay (settings.sampleRate, settings.blockSize);

    const auto total = renderLengthInSamples (settings, score);
    juce::AudioBuffer<float> buffer (2, settings.blockSize);
    juce::MidiBuffer midi;
    // Kept across blocks: events are sorted by time, so each block resumes where the previous one
    // stopped.
    size_t nextEvent = 0;

    for (juce::int64 position = 0; position < total;)
    {
        // Only the last block is short. With 360000 samples and blocks of 256 there are 1406 full
        // blocks, and then one block of 64.
        const auto numSamples = (int) std::min ((juce::int64) settings.blockSize, total - position);
        midi.clear();

        for (; nextEvent < score.events.size(); ++nextEvent)
        {
            const auto& event = score.events[nextEvent];
            const auto eventSample = (juce::int64) std::llround (event.seconds * settings.sampleRate);

            // For example, with the block at 256..511, an event at sample 600 stops the scan here
            // and lands in the next block at offset 88.
            if (eventSample >= position + numSamples)
                break;

            // An event that rounds to before the block's start is placed at offset 0 rather than
            // dropped.
            midi.addEvent (event.message, (int) std::max ((juce::int64) 0, eventSample - position));
        }

        // Set before processBlock so getPosition reports this block's start.
        playHead.setSamplePosition (position);
        buffer.setSize (2, numSamples, false, false, true);
        processor.processBlock (buffer, midi);
        position += numSamples;

        if (! sink (buffer))
            return false;

        if (progress)
            progress ((double) position / (double) total);
    }

    processor.releaseResources();
    return true;
}

juce::AudioBuffer<float> renderToBuffer (const RenderSettings& settings, const Score& score)
{
    // Sized with the same length as renderScore, so the blocks fill it exactly and written ends at
    // its last sample.
    juce::AudioBuffer<float> result (2, (int) renderLengthInSamples (settings, score));
    int written = 0;

    renderScore (settings, score, [&] (const juce::AudioBuffer<float>& block)
                 {
                     for (int c = 0; c < 2; ++c)
                         result.copyFrom (c, written, block, c, 0, block.getNumSamples());

                     written += block.getNumSamples();
                     return true;
                 });

    return result;
}
} // namespace nightmoor::render

#pragma once

#include "Score.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <functional>
#include <optional>

namespace nightmoor::render
{
struct RenderSettings
{
    int presetIndex = 0;
    std::array<std::optional<float>, 6> macros {}; // percent, SWAY FRIGHT NEON PUNCH SPACE AGE; unset keeps the preset's
    std::optional<float> volumeDb;
    double sampleRate = 48000.0;
    int blockSize = 256;
    double tailSeconds = 3.0;
    std::optional<double> lengthSeconds; // replaces "last event + tail"
    juce::int64 seed = 1;
};

// A transport that is always playing the score, in 4/4 from beat 0 at 0 s.
class ScorePlayHead : public juce::AudioPlayHead
{
public:
    ScorePlayHead (const TempoMap& map, double rate);

    void setSamplePosition (juce::int64 position) noexcept { samplePosition = position; }
    juce::Optional<PositionInfo> getPosition() const override;

private:
    const TempoMap& tempo;
    double sampleRate;
    juce::int64 samplePosition = 0;
};

juce::int64 renderLengthInSamples (const RenderSettings& settings, const Score& score);

// Plays the score through a fresh instrument, as a host would: the preset chosen, the
// macros and the master volume set, the seed fixed before the instrument is prepared, MIDI
// placed at its sample inside each block and a playing transport at the score's tempo.
// Every rendered stereo block goes to the sink; a sink that returns false stops the render
// (and the function returns false). Progress is reported as a fraction after every block.
bool renderScore (const RenderSettings& settings, const Score& score,
                  const std::function<bool (const juce::AudioBuffer<float>&)>& sink,
                  const std::function<void (double)>& progress = {});

// The whole render in one buffer.
juce::AudioBuffer<float> renderToBuffer (const RenderSettings& settings, const Score& score);
} // namespace nightmoor::render

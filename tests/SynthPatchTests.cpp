/*
 * Pins down the defaults of SynthPatch and of dsp::VoiceRenderContext, so that a changed default
 * fails here before it changes how every sound starts. The patch's stored macro positions and the
 * context's own macro fields hold different numbers. Of the context's patch, only the cutoff and
 * oscillator 1's shape are checked.
 */
#include "dsp/SwaySynth.h"

#include <gtest/gtest.h>

namespace nightmoor
{
TEST (SynthPatch, DefaultPatchShapesLayersAndMacroPositions)
{
    const SynthPatch patch;
    EXPECT_EQ (patch.osc1Waveform, Waveform::saw);
    EXPECT_EQ (patch.osc2Waveform, Waveform::pulse);
    EXPECT_EQ (patch.subWaveform, Waveform::square);

    for (const auto& layer : patch.layers)
    {
        EXPECT_EQ (layer.waveform, Waveform::sine);
        EXPECT_EQ (layer.level, 0.0f);
        EXPECT_EQ (layer.pulseWidth, 0.5f);
        EXPECT_EQ (layer.decayMs, 0.0f);
        EXPECT_EQ (layer.crush, 0.0f);
        EXPECT_FALSE (layer.ringByOsc1);
    }

    // The six macros go into an array in the same order as the expected values, so the index
    // streamed on a failure names the macro that moved.
    const float macros[] = { patch.macroSway, patch.macroFright, patch.macroNeon, patch.macroPunch, patch.macroSpace, patch.macroAge };
    const float expected[] = { 0.52f, 0.18f, 0.35f, 0.68f, 0.12f, 0.22f };

    for (size_t i = 0; i < 6; ++i)
        EXPECT_EQ (macros[i], expected[i]) << i;
}

TEST (SynthPatch, RenderContextDefaults)
{
    const dsp::VoiceRenderContext context;
    EXPECT_EQ (context.patch.cutoffHz, 1200.0f);
    EXPECT_EQ (context.patch.osc1Waveform, Waveform::saw);

    const float macros[] = { context.sway, context.fright, context.neon, context.punch, context.space, context.age };
    const float expected[] = { 0.5f, 0.2f, 0.4f, 0.6f, 0.2f, 0.2f };

    for (size_t i = 0; i < 6; ++i)
        EXPECT_EQ (macros[i], expected[i]) << i;

    EXPECT_EQ (context.bpm, 120.0);
    EXPECT_EQ (context.beatPosition, 0.0);
    EXPECT_EQ (context.freeBeatPosition, 0.0);
    EXPECT_FALSE (context.hostPlaying);
    EXPECT_TRUE (context.tempoSync);
}
} // namespace nightmoor

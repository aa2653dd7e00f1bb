#include "ui/OutputMeter.h"

#include "ui/Fonts.h"
#include "ui/Palette.h"

namespace nightmoor::ui
{
void OutputMeter::paint (juce::Graphics& g)
{
    const auto& theme = palette (dark);
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();

    g.setColour (theme.meterBackground);
    g.fillRoundedRectangle (0.0f, 0.0f, w, h, 4.0f);
    g.setColour (theme.meterOutline);
    g.drawRoundedRectangle (0.5f, 0.5f, juce::jmax (w - 1.0f, 0.0f), juce::jmax (h - 1.0f, 0.0f), 4.0f, 1.0f);

    // The bars share the width unevenly: the left one takes 42 %, the gap a quarter of the rest.
    const auto barsWidth = juce::jmax (w - 14.0f, 0.0f);
    const auto barHeight = juce::jmax (h - 18.0f, 0.0f);
    const auto leftWidth = 0.42f * barsWidth;
    const auto rest = barsWidth - leftWidth;
    const auto gap = 0.24f * rest;
    const auto rightWidth = rest - gap;
    const auto rightX = 7.0f + leftWidth + gap;

    const auto drawBar = [&] (juce::Rectangle<float> bar, float levelDb, bool clipped)
    {
        g.setColour (theme.meterTrack);
        g.fillRoundedRectangle (bar, 2.0f);

        const auto fraction = juce::jlimit (0.0f, 1.0f, (levelDb + 60.0f) / 60.0f);
        const auto empty = bar.getHeight() * (1.0f - fraction);
        g.setColour (levelDb > -6.0f || clipped ? theme.meterLevelHot : theme.meterLevel);
        g.fillRoundedRectangle (bar.withTrimmedTop (empty), 2.0f);

        // A bar squeezed to nothing in either direction gets no ticks either.
        if (! bar.isEmpty())
        {
            // Marks every 10 dB, from -10 down to -50.
            g.setColour (theme.meterTicks);
            for (int k = 1; k <= 5; ++k)
                g.fillRect (bar.getX(), (float) juce::roundToInt (bar.getY() + bar.getHeight() * (float) k / 6.0f),
                            bar.getWidth(), 1.0f);
        }
    };

    drawBar ({ 7.0f, 9.0f, leftWidth, barHeight }, leftLevelDb, leftClip);
    drawBar ({ rightX, 9.0f, rightWidth, barHeight }, rightLevelDb, rightClip);

    g.setColour (theme.meterLabels);
    g.setFont (makeFont (10.0f, true));
    // The letters sit in the 9-pixel strip between the bars and the bottom edge, so that
    // they are never cut off by the meter's own bounds.
    const auto labelY = barHeight + 9.0f;
    g.drawText ("L", juce::Rectangle<float> (7.0f, labelY, leftWidth, 9.0f), juce::Justification::centred, true);
    g.drawText ("R", juce::Rectangle<float> (rightX, labelY, rightWidth, 9.0f), juce::Justification::centred, true);
}
} // namespace nightmoor::ui

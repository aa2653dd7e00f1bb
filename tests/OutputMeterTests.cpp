#include "support/PixelProbe.h"
#include "ui/OutputMeter.h"
#include "ui/Palette.h"

using namespace nightmoor::test;
using nightmoor::ui::OutputMeter;
using nightmoor::ui::palette;

namespace
{
const auto backdrop = juce::Colour (0xff101010);

// At the design size 48 x 158 both bars run from y = 9 to 149; the left one spans
// x = 7 .. 21.3, the right one x = 26.0 .. 41.0. Ticks sit on rows 32, 56, 79, 102 and 126.
constexpr int designWidth = 48, designHeight = 158;
constexpr int leftX = 14, rightX = 33;

juce::Image renderMeter (bool dark, float leftDb, float rightDb, bool leftClip, bool rightClip,
                         int width = designWidth, int height = designHeight)
{
    OutputMeter meter;
    meter.dark = dark;
    meter.leftLevelDb = leftDb;
    meter.rightLevelDb = rightDb;
    meter.leftClip = leftClip;
    meter.rightClip = rightClip;
    return renderComponent (meter, width, height, backdrop);
}
} // namespace

TEST (OutputMeter, StartsEmptyWithNoClip)
{
    const OutputMeter meter;
    EXPECT_TRUE (meter.dark);
    EXPECT_EQ (meter.leftLevelDb, -90.0f);
    EXPECT_EQ (meter.rightLevelDb, -90.0f);
    EXPECT_FALSE (meter.leftClip);
    EXPECT_FALSE (meter.rightClip);
}

TEST (OutputMeter, BarFillHeightAndColourFollowLevelAndClip)
{
    enum Fill { none, normal, hot };

    struct Case
    {
        float levelDb;
        bool clip;
        int y;       // a row inside the bar
        Fill fill;
    };

    const Case cases[] = {
        { -90.0f, false, 146, none },   // start-up: empty
        { -60.0f, false, 146, none },   // the scale's floor
        { -6.0f, false, 100, normal },  // exactly -6 dB is not hot yet
        { -6.0f, false, 20, none },     // the top 10 % stays empty
        { -5.9f, false, 100, hot },
        { 0.0f, false, 10, hot },       // full
        { 6.0f, false, 10, hot },       // and no further
        { -50.0f, false, 140, normal }, // a sixth of the bar, from the bottom
        { -50.0f, false, 120, none },
        { -50.0f, true, 140, hot },     // clip turns even a low level hot
        { -90.0f, true, 140, none },    // but an empty bar stays empty
    };

    for (const auto dark : { true, false })
    {
        const auto& theme = palette (dark);

        for (const auto& c : cases)
        {
            SCOPED_TRACE (juce::String (dark ? "dark, " : "light, ") + juce::String (c.levelDb) + " dB"
                          + (c.clip ? ", clipped" : "") + ", row " + juce::String (c.y));

            auto expected = composite (backdrop, { theme.meterBackground, theme.meterTrack });
            if (c.fill != none)
                expected = expected.overlaidWith (c.fill == hot ? theme.meterLevelHot : theme.meterLevel);

            // Each channel on its own, with the other one silent and unclipped.
            const auto leftLit = renderMeter (dark, c.levelDb, -90.0f, c.clip, false);
            EXPECT_TRUE (pixelIs (leftLit, leftX, c.y, expected));
            EXPECT_TRUE (pixelIs (leftLit, rightX, c.y, composite (backdrop, { theme.meterBackground, theme.meterTrack })));

            const auto rightLit = renderMeter (dark, -90.0f, c.levelDb, false, c.clip);
            EXPECT_TRUE (pixelIs (rightLit, rightX, c.y, expected));
            EXPECT_TRUE (pixelIs (rightLit, leftX, c.y, composite (backdrop, { theme.meterBackground, theme.meterTrack })));
        }
    }
}

TEST (OutputMeter, BodyOutlineTicksAndLabels)
{
    for (const auto dark : { true, false })
    {
        const auto& theme = palette (dark);
        const auto image = renderMeter (dark, -3.0f, -30.0f, false, false);
        SCOPED_TRACE (dark ? "dark" : "light");

        EXPECT_TRUE (pixelIs (image, 23, 80, composite (backdrop, { theme.meterBackground })));                     // between the bars
        EXPECT_TRUE (pixelIs (image, 24, 0, composite (backdrop, { theme.meterBackground, theme.meterOutline })));  // top edge
        EXPECT_TRUE (pixelIs (image, 0, 80, composite (backdrop, { theme.meterBackground, theme.meterOutline })));  // left edge

        for (const auto tickRow : { 32, 56, 79, 102, 126 })
        {
            EXPECT_TRUE (pixelIs (image, leftX, tickRow,
                                  composite (backdrop, { theme.meterBackground, theme.meterTrack, theme.meterLevelHot, theme.meterTicks })))
                << "row " << tickRow;
            EXPECT_TRUE (pixelIs (image, leftX, tickRow + 2,
                                  composite (backdrop, { theme.meterBackground, theme.meterTrack, theme.meterLevelHot })))
                << "row " << tickRow + 2;
        }

        // L under the left bar, R under the right one.
        const auto labelColour = composite (backdrop, { theme.meterBackground, theme.meterLabels });
        EXPECT_GT (countPixelsNear (image, { 7, 149, 15, 9 }, labelColour, 40), 2);
        EXPECT_GT (countPixelsNear (image, { 26, 149, 15, 9 }, labelColour, 40), 2);
        EXPECT_EQ (countPixelsNear (image, { 7, 9, 35, 140 }, labelColour, 40), 0);
    }
}

TEST (OutputMeter, LabelsAreDrawnInsideTheMeter)
{
    // Painted without clipping onto a taller picture, nothing may land below the meter.
    for (const auto height : { 158, 237, 316, 40 })
    {
        OutputMeter meter;
        meter.setSize (designWidth, height);
        juce::Image image (juce::Image::ARGB, designWidth, height + 16, true);
        {
            juce::Graphics g (image);
            g.fillAll (backdrop);
            meter.paint (g);
        }

        const auto& theme = palette (true);
        const auto strip = juce::Rectangle<int> (0, height - 9, designWidth, 9);
        EXPECT_GT (countPixelsNear (image, strip, composite (backdrop, { theme.meterBackground, theme.meterLabels }), 40), 2)
            << "height " << height;
        EXPECT_EQ (countPixelsNear (image, { 0, height, designWidth, 16 }, backdrop, 0), designWidth * 16)
            << "height " << height;
    }
}

TEST (OutputMeter, TooSmallMeterDrawsNoBars)
{
    // Too narrow (< 14) or too low (< 18) for bars: what is drawn must not depend on the levels.
    const juce::Point<int> sizes[] = { { 12, 40 }, { 40, 16 }, { 30, 10 }, { 6, 6 }, { 0, 0 } };

    for (const auto size : sizes)
    {
        const auto& theme = palette (true);
        const auto silent = renderMeter (true, -90.0f, -90.0f, false, false, size.x, size.y);
        const auto loud = renderMeter (true, 0.0f, 0.0f, true, true, size.x, size.y);
        SCOPED_TRACE (juce::String (size.x) + " x " + juce::String (size.y));

        EXPECT_TRUE (imagesEqual (silent, loud));
        EXPECT_EQ (countPixelsNear (loud, loud.getBounds(), composite (backdrop, { theme.meterBackground, theme.meterLevelHot }), 40), 0);
        EXPECT_EQ (countPixelsNear (loud, loud.getBounds(), composite (backdrop, { theme.meterBackground, theme.meterTicks }), 1), 0);
    }
}

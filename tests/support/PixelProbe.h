#pragma once

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdlib>
#include <initializer_list>

// Helpers for checking drawing on pixels: components are painted onto an opaque backdrop,
// and expected colours are built by compositing the palette colours over that backdrop.
namespace nightmoor::test
{
// Paints a component (with its children) at the given size over an opaque backdrop.
inline juce::Image renderComponent (juce::Component& component, int width, int height,
                                    juce::Colour backdrop = juce::Colours::black)
{
    component.setBounds (0, 0, width, height);
    juce::Image image (juce::Image::ARGB, juce::jmax (width, 1), juce::jmax (height, 1), true);
    juce::Graphics g (image);
    g.fillAll (backdrop);
    component.paintEntireComponent (g, false);
    return image;
}

// The colour seen where the given layers are painted over the backdrop, bottom layer first.
inline juce::Colour composite (juce::Colour backdrop, std::initializer_list<juce::Colour> layers)
{
    for (auto layer : layers)
        backdrop = backdrop.overlaidWith (layer);
    return backdrop;
}

inline int channelDistance (juce::Colour a, juce::Colour b)
{
    return juce::jmax (std::abs ((int) a.getRed() - (int) b.getRed()),
                       std::abs ((int) a.getGreen() - (int) b.getGreen()),
                       std::abs ((int) a.getBlue() - (int) b.getBlue()),
                       std::abs ((int) a.getAlpha() - (int) b.getAlpha()));
}

// Antialiasing and 8-bit blending leave a few levels of slack.
constexpr int colourTolerance = 6;

inline ::testing::AssertionResult pixelIs (const juce::Image& image, int x, int y, juce::Colour expected,
                                           int tolerance = colourTolerance)
{
    const auto actual = image.getPixelAt (x, y);

    if (channelDistance (actual, expected) <= tolerance)
        return ::testing::AssertionSuccess();

    return ::testing::AssertionFailure() << "pixel (" << x << ", " << y << ") is #" << actual.toDisplayString (true)
                                         << ", expected #" << expected.toDisplayString (true);
}

inline ::testing::AssertionResult pixelIsNot (const juce::Image& image, int x, int y, juce::Colour unwanted,
                                              int minimumDistance = 24)
{
    const auto actual = image.getPixelAt (x, y);

    if (channelDistance (actual, unwanted) >= minimumDistance)
        return ::testing::AssertionSuccess();

    return ::testing::AssertionFailure() << "pixel (" << x << ", " << y << ") is #" << actual.toDisplayString (true)
                                         << ", too close to #" << unwanted.toDisplayString (true);
}

// How many pixels inside the area lie within tolerance of the colour.
inline int countPixelsNear (const juce::Image& image, juce::Rectangle<int> area, juce::Colour colour,
                            int tolerance = colourTolerance)
{
    int count = 0;
    area = area.getIntersection (image.getBounds());

    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (channelDistance (image.getPixelAt (x, y), colour) <= tolerance)
                ++count;

    return count;
}

inline bool imagesEqual (const juce::Image& a, const juce::Image& b)
{
    if (a.getBounds() != b.getBounds())
        return false;

    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                return false;

    return true;
}
} // namespace nightmoor::test

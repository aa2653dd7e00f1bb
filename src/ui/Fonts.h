#pragma once

#include <juce_graphics/juce_graphics.h>

namespace nightmoor::ui
{
// The default sans-serif typeface at a height in pixels, bold or plain. The only place that
// knows how the JUCE version in use spells a font and measures text.
inline juce::Font makeFont (float height, bool bold)
{
    const auto style = bold ? juce::Font::bold : juce::Font::plain;
#if JUCE_MAJOR_VERSION >= 8
    return juce::Font (juce::FontOptions (height, style));
#else
    return juce::Font (height, style);
#endif
}

// The width of a single line of text in a font.
inline float textWidth (const juce::Font& font, const juce::String& text)
{
#if JUCE_MAJOR_VERSION >= 8
    return juce::GlyphArrangement::getStringWidth (font, text);
#else
    return font.getStringWidthFloat (text);
#endif
}
} // namespace nightmoor::ui

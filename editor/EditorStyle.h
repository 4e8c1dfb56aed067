#pragma once

#include <juce_graphics/juce_graphics.h>

// The editor's palette and font factory, shared by everything it draws.
namespace EditorStyle
{
inline const juce::Colour panelBlack{0xff000000};
inline const juce::Colour buttonBlack{0xff020304};
inline const juce::Colour accentGold{0xffd5bf7a};
inline const juce::Colour accentSand{0xffd9c186};
inline const juce::Colour accentCyan{0xff0095bf};
inline const juce::Colour labelBlue{0xff86c1d9};
inline const juce::Colour textCream{0xfff6f1e2};
inline const juce::Colour listenRed{0xff8f2f2f};
inline const juce::Colour cellInkBlack{0xff090b0f};
inline const juce::Colour cellText{0xfff1ead7};

// Every font in the editor is the default sans-serif face (Inter once registered) with only a height
// and a weight, so the call sites stay the same when fonts are built from FontOptions (JUCE 8).
inline juce::Font makeFont (float height, bool bold = false)
{
    const int style = bold ? juce::Font::bold : juce::Font::plain;
#if JUCE_MAJOR_VERSION >= 8
    return juce::Font (juce::FontOptions (height, style));
#else
    return juce::Font (height, style);
#endif
}

// Loads the embedded Inter faces once per process and makes them the default sans-serif face; when
// they cannot serve, the platform's sans-serif face stays.
void registerEmbeddedFonts();

// Makes `regular` and `bold` the default sans-serif face (plain and bold text) when they are Inter's
// Regular and Bold and text then really resolves to them. Returns whether it did; otherwise nothing
// changes.
bool useInterFaces (juce::Typeface::Ptr regular, juce::Typeface::Ptr bold);
} // namespace EditorStyle

// The palette as the design fixes it, written out here rather than read from the constants the code
// draws with, so that a changed constant is caught. The paint tests build their expected colours from
// the constants and would follow it.
#include "EditorStyle.h"

#include <gtest/gtest.h>

TEST (EditorStyle, PaletteHoldsTheDesignedColours)
{
    const struct
    {
        const char* name;
        juce::Colour colour;
        juce::uint32 argb;
    } palette[] = {
        {"panelBlack", EditorStyle::panelBlack, 0xFF000000},
        {"buttonBlack", EditorStyle::buttonBlack, 0xFF020304},
        {"accentGold", EditorStyle::accentGold, 0xFFD5BF7A},
        {"accentSand", EditorStyle::accentSand, 0xFFD9C186},
        {"accentCyan", EditorStyle::accentCyan, 0xFF0095BF},
        {"labelBlue", EditorStyle::labelBlue, 0xFF86C1D9},
        {"textCream", EditorStyle::textCream, 0xFFF6F1E2},
        {"listenRed", EditorStyle::listenRed, 0xFF8F2F2F},
        {"cellInkBlack", EditorStyle::cellInkBlack, 0xFF090B0F},
        {"cellText", EditorStyle::cellText, 0xFFF1EAD7},
    };
    for (const auto& entry : palette)
        EXPECT_EQ (entry.colour.getARGB(), entry.argb) << entry.name;
}

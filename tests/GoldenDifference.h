#pragma once

#include <juce_graphics/juce_graphics.h>

#include <algorithm>
#include <cstdlib>

// How far a painted image is from its golden copy. Small differences in anti-aliasing are tolerated; a
// moved or missing control is not.
struct GoldenDifference
{
    double mean = 0.0; // per channel, 0..255
    int farOff = 0;    // pixels with a channel more than 24 away

    bool acceptable() const { return mean < 0.5 && farOff < 100; }

    // Against a golden image painted on Linux by a Windows build: JUCE draws the same glyphs from GDI's
    // outlines there, not FreeType's, so the edges of the text differ in a few hundred pixels.
    bool acceptableAcrossFontRasterisers() const { return mean < 0.5 && farOff < 600; }

    static GoldenDifference between (const juce::Image& actual, const juce::Image& expected)
    {
        GoldenDifference d;
        double total = 0.0;
        for (int y = 0; y < actual.getHeight(); ++y)
            for (int x = 0; x < actual.getWidth(); ++x)
            {
                const auto a = actual.getPixelAt (x, y), e = expected.getPixelAt (x, y);
                const int dr = std::abs (a.getRed() - e.getRed()),
                          dg = std::abs (a.getGreen() - e.getGreen());
                const int db = std::abs (a.getBlue() - e.getBlue());
                total += dr + dg + db;
                d.farOff += std::max ({dr, dg, db}) > 24 ? 1 : 0;
            }
        d.mean = total / (3.0 * actual.getWidth() * actual.getHeight());
        return d;
    }
};

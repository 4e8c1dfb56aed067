#pragma once

#include <juce_graphics/juce_graphics.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

// How far a painted image is from its golden copy. Small differences in anti-aliasing are tolerated; a
// moved or missing control is not, and neither is one changed glyph: the far-off pixels of a changed
// digit are few over the whole image but all in one place, so they are also counted in every square of
// `tileSize` pixels (the squares overlap by half, so that a glyph on a border lies whole in one of them).
struct GoldenDifference
{
    static constexpr int tileSize = 16;

    double mean = 0.0;    // per channel, 0..255
    int farOff = 0;       // pixels with a channel more than 24 away
    int farOffInTile = 0; // the most of them in any one square

    bool acceptable() const { return mean < 0.5 && farOff < 100 && farOffInTile < 16; }

    // Against a golden image painted on Linux by a Windows build: JUCE draws the same glyphs from GDI's
    // outlines there, not FreeType's, so the edges of the text differ in a few hundred pixels.
    bool acceptableAcrossFontRasterisers() const { return mean < 0.5 && farOff < 600; }

    static GoldenDifference between (const juce::Image& actual, const juce::Image& expected)
    {
        GoldenDifference d;
        const int w = actual.getWidth(), h = actual.getHeight();
        // Far-off pixels summed over the rectangle above and left of each pixel, for the squares' counts.
        std::vector<int> sums ((size_t)((w + 1) * (h + 1)), 0);
        const auto sum = [&] (int x, int y) -> int& { return sums[(size_t)(y * (w + 1) + x)]; };
        double total = 0.0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
            {
                const auto a = actual.getPixelAt (x, y), e = expected.getPixelAt (x, y);
                const int dr = std::abs (a.getRed() - e.getRed()),
                          dg = std::abs (a.getGreen() - e.getGreen());
                const int db = std::abs (a.getBlue() - e.getBlue());
                total += dr + dg + db;
                const int far = std::max ({dr, dg, db}) > 24 ? 1 : 0;
                d.farOff += far;
                sum (x + 1, y + 1) = far + sum (x, y + 1) + sum (x + 1, y) - sum (x, y);
            }
        d.mean = total / (3.0 * w * h);

        const int step = tileSize / 2;
        for (int y = 0; y < h; y += step)
            for (int x = 0; x < w; x += step)
            {
                const int right = std::min (w, x + tileSize), bottom = std::min (h, y + tileSize);
                d.farOffInTile = std::max (d.farOffInTile, sum (right, bottom) - sum (x, bottom) -
                                                               sum (right, y) + sum (x, y));
            }
        return d;
    }
};

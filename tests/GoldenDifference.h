#pragma once

#include <juce_graphics/juce_graphics.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <vector>

// How far a painted image is from its golden copy. Small differences in anti-aliasing are tolerated; a
// moved or missing control is not, and neither is one changed glyph: the far-off pixels of a changed
// digit are few over the whole image but all in one place, so they are also counted in every square of
// `tileSize` pixels (the squares overlap by half, so that a glyph on a border lies whole in one of them).
//
// Another font rasteriser (JUCE draws glyphs from GDI's outlines on Windows, FreeType's on Linux) puts
// the edges of every glyph elsewhere by a fraction of a pixel: a few hundred pixels far off, up to 46 in
// one square, more than one changed digit gives. Such an edge pixel still lies between its counterpart
// and a neighbour of it across the edge (left, right, above or below); a pixel of a stroke that the other
// glyph does not have lies far outside all of them. How far beyond farOffLevel it lies outside their
// range (either image taken as the other, in the worst channel) is its `unexplained` level, summed in the
// same squares.
struct GoldenDifference
{
    static constexpr int tileSize = 16;
    static constexpr int farOffLevel = 24;

    double mean = 0.0;    // per channel, 0..255
    int farOff = 0;       // pixels with a channel more than farOffLevel away
    int farOffInTile = 0; // the most of them in any one square
    // Summed over the image and, at most, over one square: how far beyond farOffLevel each pixel lies
    // outside the range of its counterpart and the counterpart's four neighbours, either way round.
    int unexplained = 0;
    int unexplainedInTile = 0;

    bool acceptable() const { return mean < 0.5 && farOff < 100 && farOffInTile < 16; }

    // Against a golden image painted on Linux by a Windows build. Measured under Wine: the text's edges
    // leave at most 32 unexplained in one square; one stepper digit changed (6 -> 5, the closest pair)
    // leaves 98, other changed figures 490 or more, an enabled SAVE 3500.
    static constexpr int unexplainedInTileLimit = 60;
    bool acceptableAcrossFontRasterisers() const
    {
        return mean < 0.5 && farOff < 600 && unexplainedInTile < unexplainedInTileLimit;
    }

    static GoldenDifference between (const juce::Image& actual, const juce::Image& expected)
    {
        GoldenDifference d;
        const int w = actual.getWidth(), h = actual.getHeight();
        const auto a = channels (actual), e = channels (expected);
        const auto at = [w] (const std::vector<Rgb>& image, int x, int y) -> const Rgb&
        { return image[(size_t)(y * w + x)]; };

        // How far `p` lies outside what `other` has at (x, y) and beside it, in its worst channel.
        const auto outside = [&] (const Rgb& p, const std::vector<Rgb>& other, int x, int y)
        {
            Rgb lo = at (other, x, y), hi = lo;
            const std::array<juce::Point<int>, 4> beside{{{x - 1, y}, {x + 1, y}, {x, y - 1}, {x, y + 1}}};
            for (const auto n : beside)
                if (n.x >= 0 && n.x < w && n.y >= 0 && n.y < h)
                    for (size_t c = 0; c < 3; ++c)
                    {
                        lo[c] = std::min (lo[c], at (other, n.x, n.y)[c]);
                        hi[c] = std::max (hi[c], at (other, n.x, n.y)[c]);
                    }
            int most = 0;
            for (size_t c = 0; c < 3; ++c)
                most = std::max ({most, lo[c] - p[c], p[c] - hi[c]});
            return most;
        };

        // Each figure summed over the rectangle above and left of each pixel, for the squares' counts.
        SummedArea far (w, h), unexplainedSums (w, h);
        double total = 0.0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
            {
                const auto& pa = at (a, x, y);
                const auto& pe = at (e, x, y);
                int most = 0;
                for (size_t c = 0; c < 3; ++c)
                {
                    const int diff = std::abs (pa[c] - pe[c]);
                    total += diff;
                    most = std::max (most, diff);
                }
                const int isFar = most > farOffLevel ? 1 : 0;
                // A pixel within farOffLevel of its counterpart is within it of the range around it.
                const int odd =
                    isFar == 0
                        ? 0
                        : std::max (0, std::max (outside (pa, e, x, y), outside (pe, a, x, y)) - farOffLevel);
                d.farOff += isFar;
                d.unexplained += odd;
                far.add (x, y, isFar);
                unexplainedSums.add (x, y, odd);
            }
        d.mean = total / (3.0 * w * h);
        d.farOffInTile = far.mostInAnyTile();
        d.unexplainedInTile = unexplainedSums.mostInAnyTile();
        return d;
    }

private:
    using Rgb = std::array<int, 3>;

    static std::vector<Rgb> channels (const juce::Image& image)
    {
        std::vector<Rgb> out;
        out.reserve ((size_t)(image.getWidth() * image.getHeight()));
        const juce::Image::BitmapData data (image, juce::Image::BitmapData::readOnly);
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
            {
                const auto c = data.getPixelColour (x, y);
                out.push_back ({c.getRed(), c.getGreen(), c.getBlue()});
            }
        return out;
    }

    struct SummedArea
    {
        SummedArea (int width, int height)
            : w (width)
            , h (height)
            , sums ((size_t)((width + 1) * (height + 1)), 0)
        {
        }

        // Called in reading order, so that the sums above and to the left are already there.
        void add (int x, int y, int value)
        {
            sum (x + 1, y + 1) = value + sum (x, y + 1) + sum (x + 1, y) - sum (x, y);
        }

        int mostInAnyTile()
        {
            int most = 0;
            const int step = tileSize / 2;
            for (int y = 0; y < h; y += step)
                for (int x = 0; x < w; x += step)
                {
                    const int right = std::min (w, x + tileSize), bottom = std::min (h, y + tileSize);
                    most =
                        std::max (most, sum (right, bottom) - sum (x, bottom) - sum (right, y) + sum (x, y));
                }
            return most;
        }

        int& sum (int x, int y) { return sums[(size_t)(y * (w + 1) + x)]; }

        int w, h;
        std::vector<int> sums;
    };
};

// Where a take is cut before a second hit: the search over block maxima and the running index finds the
// same frame as looking at every neighbourhood of the window, for windows short and long, near the take's
// start and across the ring's wrap, with ties.
#include "SplitPointSearch.h"

#include <gtest/gtest.h>

#include <random>

namespace
{
// Every neighbourhood of the window before `position` (cut off at the window's edges), the quietest and
// earliest of equals.
int quietestByScan (const std::vector<float>& levels, juce::int64 takeStart, int position, int window,
                    int half)
{
    const int w = std::min (window, position);
    if (w <= 0)
        return position;
    const int first = position - w;
    int best = position;
    float bestValue = std::numeric_limits<float>::max();
    for (int k = first; k < position; ++k)
    {
        float m = 0.0f;
        for (int i = std::max (first, k - half); i <= std::min (k + half, position - 1); ++i)
            m = std::max (m, levels[(size_t)(takeStart + i)]);
        if (m < bestValue)
        {
            bestValue = m;
            best = k;
        }
    }
    return best;
}
} // namespace

TEST (SplitPointSearch, FindsTheFrameAScanOfEveryNeighbourhoodFinds)
{
    struct Case
    {
        int window, halfWidth;
    };
    // Windows of 12 ms at 44.1 and 192 kHz with their third-of-a-millisecond neighbourhoods, and windows
    // too short for the index (a very low rate), where the search looks at every neighbourhood itself.
    for (const auto c : {Case{529, 15}, Case{2304, 67}, Case{40, 15}, Case{7, 3}})
    {
        CaptureRing ring;
        ring.prepare (1, 8192);
        QuietestPointIndex index;
        index.prepare (ring.getCapacity(), c.halfWidth);
        SplitPointSearch search (ring, index);
        search.setWindow (c.window);

        std::mt19937 rng ((unsigned)c.window);
        std::vector<float> levels;
        float value = 0.5f;
        const int total = 3 * (int)ring.getCapacity(); // wraps the ring
        for (int p = 0; p < total; ++p)
        {
            // Flat stretches and repeated values, so that neighbourhood maxima often tie.
            if (rng() % 50 == 0)
                value = (float)(rng() % 20) / 20.0f;
            const float level = rng() % 9 == 0 ? (float)(rng() % 20) / 20.0f : value;
            levels.push_back (level);
            *ring.sampleToWrite (0) = level;
            index.push (ring.getWritePosition(), level);
            ring.commitFrame (level);

            if (p % 211 != 0 || p < 4 * c.window)
                continue;
            // A take that began somewhere in the last few windows, searched before its newest frames (the
            // index knows a neighbourhood once its last frame is in).
            const int recorded = 1 + (int)(rng() % (unsigned)(3 * c.window));
            const juce::int64 takeStart = p + 1 - recorded;
            const int position = std::max (0, recorded - c.halfWidth - (int)(rng() % 3));
            EXPECT_EQ (search.quietestFrameBefore (takeStart, position, recorded),
                       quietestByScan (levels, takeStart, position, c.window, c.halfWidth))
                << "window " << c.window << ", take from " << takeStart << ", before " << position;
        }
    }
}

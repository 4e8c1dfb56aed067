#include "SplitPointSearch.h"

int SplitPointSearch::quietestFrameBefore (juce::int64 takeStart, int position,
                                           int recordedFrames) const noexcept
{
    const auto pos = [takeStart] (int takeFrame) { return takeStart + takeFrame; };
    const int w = std::min (windowFrames, position);
    if (w <= 0)
        return position;

    const int half = index.getHalfWidth();
    const int first = position - w;
    int best = position;
    float bestValue = std::numeric_limits<float>::max();

    if (w < 4 * half + 2)
    {
        // A window this short only happens at very low sample rates: look at every neighbourhood.
        for (int k = first; k < position; ++k)
        {
            const int lo = std::max (first, k - half);
            const int hi = std::min (k + half, position - 1);
            const float m = ring.maxLevel (pos (lo), pos (hi + 1));
            if (m < bestValue)
            {
                bestValue = m;
                best = k;
            }
        }
        return juce::jlimit (0, recordedFrames, best);
    }

    // Near the start of the window the neighbourhoods are cut off on the left and only grow, so the
    // first frame is the quietest of them.
    best = first;
    bestValue = ring.maxLevel (pos (first), pos (first + half + 1));

    // In the middle they are whole, and the index knows their quietest.
    const auto [middle, middleValue] = index.earliestMinimum (pos (first + half), pos (position - half));
    if (middleValue < bestValue)
    {
        bestValue = middleValue;
        best = (int)(middle - takeStart);
    }

    // Near the end they are cut off on the right and only shrink: the last one is the quietest, and the
    // earliest equal one is where the frames leaving on the left stop being louder than it.
    const float lastValue = ring.maxLevel (pos (position - 1 - half), pos (position));
    if (lastValue < bestValue)
    {
        int k = position - 1;
        while (k > position - half && ring.levelAt (pos (k - 1 - half)) <= lastValue)
            --k;
        best = k;
    }
    return juce::jlimit (0, recordedFrames, best);
}

// The noise floor's counts over a run of background frames.
#include "NoiseFloorTracker.h"

namespace
{
// Levels are looked at this many at a time, so that a stretch with no loud frame costs a compare per frame
// and no branch.
constexpr int scanBlock = 16;

inline bool isLoud (float level) noexcept
{
    return !(level < NoiseFloorCounts::silenceLevel);
}

// The index of the first loud level of `count`, or `count` if none is.
int firstLoud (const float* levels, int count) noexcept
{
    int i = 0;
    for (; i + scanBlock <= count; i += scanBlock)
    {
        int loud = 0;
        for (int k = 0; k < scanBlock; ++k)
            loud |= isLoud (levels[i + k]) ? 1 : 0;
        if (loud != 0)
            break;
    }
    for (; i < count; ++i)
        if (isLoud (levels[i]))
            return i;
    return count;
}

// The index of the last loud level of `count`, or -1 if none is.
int lastLoud (const float* levels, int count) noexcept
{
    int i = count;
    for (; i >= scanBlock; i -= scanBlock)
    {
        int loud = 0;
        for (int k = 0; k < scanBlock; ++k)
            loud |= isLoud (levels[i - scanBlock + k]) ? 1 : 0;
        if (loud != 0)
            break;
    }
    for (; i > 0; --i)
        if (isLoud (levels[i - 1]))
            return i - 1;
    return -1;
}
} // namespace

void NoiseFloorCounts::followBackground (const float* levels, int count) noexcept
{
    if (count <= 0)
        return;

    // In a stretch no longer than `q` frames the silent run can reach `q` only before its first loud frame
    // (any later run of quiet frames is shorter), and then stays there up to that frame.
    const int q = quietFramesToEnd;
    for (int start = 0; start < count; start += q)
    {
        const int n = std::min (q, count - start);
        const float* stretch = levels + start;
        const int first = firstLoud (stretch, n);
        bool ended = false; // whether the silent run was `q` long at some frame of the stretch
        int lastEnded = 0;  // the last such frame, -1 the one before the stretch
        if (first == n)
        {
            ended = silentRun + n >= q;
            lastEnded = n - 1;
            silentRun = std::min (silentRun + n, q);
        }
        else
        {
            ended = silentRun + first >= q;
            lastEnded = first - 1;
            silentRun = n - 1 - lastLoud (stretch, n);
        }
        sinceSilence = ended ? std::min (q, n - 1 - lastEnded) : std::min (sinceSilence + n, q);
    }
    backgroundEndsTakes = sinceSilence < q;
    backgroundFrames = (int)std::min<juce::int64> (warmupFrames, (juce::int64)backgroundFrames + count);
}

#include "QuietestPointIndex.h"

void QuietestPointIndex::prepare (juce::int64 ringCapacity, int newHalfWidth)
{
    head = tail = 0;
    if (ringCapacity - 1 == mask && std::max (1, newHalfWidth) == halfWidth)
        return; // values start afresh with each block of positions, so nothing needs clearing

    halfWidth = std::max (1, newHalfWidth);
    mask = ringCapacity - 1;
    blockMask = (ringCapacity >> blockShift) - 1;
    // Written once here so that the audio thread never takes a first-touch page fault.
    values.allocate ((size_t)ringCapacity, false);
    blockMin.allocate ((size_t)(ringCapacity >> blockShift), false);
    blockArgMin.allocate ((size_t)(ringCapacity >> blockShift), false);
    std::fill (values.get(), values.get() + ringCapacity, 0.0f);
    std::fill (blockMin.get(), blockMin.get() + (ringCapacity >> blockShift), 0.0f);
    std::fill (blockArgMin.get(), blockArgMin.get() + (ringCapacity >> blockShift), juce::int64 (0));

    juce::int64 queueSize = 1;
    while (queueSize < 2 * (juce::int64)halfWidth + 2)
        queueSize *= 2;
    queue.allocate ((size_t)queueSize, true);
    queueMask = queueSize - 1;
    head = tail = 0;
}

std::pair<juce::int64, float> QuietestPointIndex::earliestMinimum (juce::int64 from,
                                                                   juce::int64 to) const noexcept
{
    juce::int64 best = -1;
    float bestValue = std::numeric_limits<float>::max();
    auto consider = [&] (juce::int64 k, float v)
    {
        if (v < bestValue)
        {
            bestValue = v;
            best = k;
        }
    };

    auto k = from;
    for (; k < to && (k & (blockSize - 1)) != 0; ++k)
        consider (k, neighbourhood (k));
    for (; k + blockSize <= to; k += blockSize)
    {
        const auto b = (size_t)((k >> blockShift) & blockMask);
        consider (blockArgMin[b], blockMin[b]);
    }
    for (; k < to; ++k)
        consider (k, neighbourhood (k));
    return {best, bestValue};
}

void QuietestPointIndex::pushRun (juce::int64 from, const float* levels, int count) noexcept
{
    jassert (count <= maxRun);
    if (count <= 0)
        return;

    // The neighbourhood of the frame `halfWidth` before each new one is the window of the 2 * halfWidth + 1
    // frames up to the new one. Within the run: the loudest from the start of its block of a window's width
    // up to it, and the loudest from the frame a window back to the end of that one's block.
    // Both ways in one loop: each is a chain of maxima, and the two chains overlap.
    const int back = 2 * halfWidth, width = back + 1;
    float loudestNew = 0.0f;
    for (int blockStart = 0; blockStart < count; blockStart += width)
    {
        const int blockEnd = std::min (count, blockStart + width), n = blockEnd - blockStart;
        float forward = levels[blockStart], backward = levels[blockEnd - 1];
        for (int i = 0; i < n; ++i)
        {
            const int f = blockStart + i, b = blockEnd - 1 - i;
            fromBlockStart[(size_t)f] = forward = std::max (forward, levels[f]);
            toBlockEnd[(size_t)b] = backward = std::max (backward, levels[b]);
        }
        loudestNew = std::max (loudestNew, forward);
    }

    // Frames before the run: the queue holds, in order, the frames louder than everything after them in the
    // window ending at the run's first frame, so the loudest from any of them on is the first it holds there.
    // The neighbourhoods go into `fromBlockStart`, whose values are no longer needed past each one.
    float* const neighbourhoods = fromBlockStart.data();
    for (int i = count; --i >= back;)
        neighbourhoods[i] = std::max (toBlockEnd[(size_t)(i - back)], fromBlockStart[(size_t)i]);
    auto oldest = head;
    for (int i = 0; i < std::min (back, count); ++i)
    {
        const auto windowStart = from + i - back;
        while (oldest < tail && queue[(size_t)(oldest & queueMask)].position < windowStart)
            ++oldest;
        if (oldest < tail)
            neighbourhoods[i] = std::max (neighbourhoods[i], queue[(size_t)(oldest & queueMask)].level);
    }

    // Frame k's neighbourhood, k = position - halfWidth; each block's earliest minimum, afresh where a block
    // starts, else against what the block had.
    const int skip = (int)std::max<juce::int64> (0, halfWidth - from);
    if (skip < count)
        storeNeighbourhoods (from + skip - halfWidth, neighbourhoods + skip, count - skip, false);

    // The queue as push() would leave it: the frames of the last window louder than everything after them.
    // Those before the run stay if they are louder than every frame of it (their levels fall along the
    // queue, so they are a stretch of it); the run's own follow, found from its end backwards.
    const auto last = from + count - 1;
    auto keptEnd = head;
    while (keptEnd < tail && queue[(size_t)(keptEnd & queueMask)].level > loudestNew)
        ++keptEnd;
    auto keptStart = head;
    while (keptStart < keptEnd && queue[(size_t)(keptStart & queueMask)].position < last - back)
        ++keptStart;

    int records[maxRun];
    int numRecords = 0;
    float louder = -1.0f;
    for (int i = count; --i >= std::max (0, count - width);)
        if (levels[i] > louder)
        {
            louder = levels[i];
            records[numRecords++] = i;
        }

    head = keptStart;
    tail = keptEnd;
    while (numRecords > 0)
    {
        const int i = records[--numRecords];
        queue[(size_t)(tail++ & queueMask)] = {from + i, levels[i]};
    }
}

void QuietestPointIndex::restartWith (juce::int64 from, float* levels, int count) noexcept
{
    // The queue as pushRun() leaves it after an empty one: the frames of the last window louder than
    // everything after them.
    const int width = 2 * halfWidth + 1;
    auto eachRecord = [&] (auto&& visit)
    {
        float louder = -1.0f;
        for (int i = count; --i >= std::max (0, count - width);)
            if (levels[i] > louder)
            {
                louder = levels[i];
                visit (i);
            }
    };
    int numRecords = 0;
    eachRecord ([&numRecords] (int) { ++numRecords; });
    head = 0;
    tail = numRecords;
    eachRecord ([&] (int i) { queue[(size_t)(--numRecords & queueMask)] = {from + i, levels[i]}; });

    // The loudest of every whole window, in place: by doubling spans up to the largest power of two within
    // the window, then the two such spans that cover it.
    const int windows = count - width + 1;
    if (windows <= 0)
        return;
    int span = 1;
    for (; 2 * span <= width; span *= 2)
        for (int i = 0, end = count - span; i < end; ++i)
            levels[i] = std::max (levels[i], levels[i + span]);
    for (int i = 0, shift = width - span; i < windows; ++i)
        levels[i] = std::max (levels[i], levels[i + shift]);

    // Frame k's neighbourhood, k from a half-width past `from` on; each block's earliest minimum, afresh
    // where a block starts or where the values start.
    storeNeighbourhoods (from + halfWidth, levels, windows, true);
}

void QuietestPointIndex::storeNeighbourhoods (juce::int64 firstK, const float* neighbourhoods, int count,
                                              bool startAfresh) noexcept
{
    for (int i = 0; i < count;)
    {
        const auto k = firstK + i;
        const int n = (int)std::min<juce::int64> (count - i, blockSize - (k & (blockSize - 1)));
        std::copy (neighbourhoods + i, neighbourhoods + i + n, values.get() + (size_t)(k & mask));
        int arg = i;
        float least = neighbourhoods[i];
        for (int j = i + 1; j < i + n; ++j)
            if (neighbourhoods[j] < least)
            {
                least = neighbourhoods[j];
                arg = j;
            }
        const auto b = (size_t)((k >> blockShift) & blockMask);
        if ((k & (blockSize - 1)) == 0 || (startAfresh && i == 0) || least < blockMin[b])
        {
            blockMin[b] = least;
            blockArgMin[b] = firstK + arg;
        }
        i += n;
    }
}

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

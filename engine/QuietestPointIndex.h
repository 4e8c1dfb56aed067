#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <utility>

// Keeps, for every recorded frame k, the loudest level within `halfWidth` frames either side of it
// (its "neighbourhood level"), and the quietest such value per block of 32 frames. A new hit inside a
// take is cut at the quietest point before it; with this index that search reads a few hundred values
// instead of re-reading every neighbourhood of a 12 ms window.
//
// Fed in order of position with the capture ring's levels; the value for k is known once frame
// k + halfWidth has been pushed. It need only be fed while a take records: a take's start rebuilds it
// from the ring's levels.
class QuietestPointIndex
{
public:
    void prepare (juce::int64 ringCapacity, int newHalfWidth);

    // Forgets the frames pushed so far and takes the `count` frames from `from` on afresh (their levels in
    // `levels`, which it overwrites): from then on the index holds exactly what feeding every frame would
    // give for the positions from a half-width past `from` on; nothing is written for those before. With no
    // frames before them, each whole window's loudest comes from spans doubled in place, for less than
    // pushRun() costs.
    void restartWith (juce::int64 from, float* levels, int count) noexcept;

    // Called for every recorded frame, so kept small and inline: the frame leaving the window at the front
    // (at most one, positions come one by one), the frames it outshines at the back.
    void push (juce::int64 position, float level) noexcept
    {
        while (tail > head && queue[(size_t)((tail - 1) & queueMask)].level <= level)
            --tail;
        queue[(size_t)(tail++ & queueMask)] = {position, level};
        if (queue[(size_t)(head & queueMask)].position < position - 2 * halfWidth)
            ++head;

        const auto k = position - halfWidth;
        if (k < 0)
            return;

        const float v = queue[(size_t)(head & queueMask)].level;
        values[(size_t)(k & mask)] = v;
        const auto b = (size_t)((k >> blockShift) & blockMask);
        if ((k & (blockSize - 1)) == 0 || v < blockMin[b])
        {
            blockMin[b] = v;
            blockArgMin[b] = k;
        }
    }

    // The same as push() for `count` frames from `from` on, at most `maxRun` of them: the neighbourhood
    // levels by blocks of a window's width (the loudest from each block's start and to each block's end),
    // without the queue's frame-by-frame branches, which the levels of noise leave the processor guessing.
    static constexpr int maxRun = 1024;
    void pushRun (juce::int64 from, const float* levels, int count) noexcept;

    // The earliest position in [from, to) with the smallest neighbourhood level, and that level.
    std::pair<juce::int64, float> earliestMinimum (juce::int64 from, juce::int64 to) const noexcept;

    int getHalfWidth() const noexcept { return halfWidth; }

private:
    static constexpr int blockShift = 5;
    static constexpr juce::int64 blockSize = juce::int64 (1) << blockShift;

    float neighbourhood (juce::int64 k) const noexcept { return values[(size_t)(k & mask)]; }

    // Stores the neighbourhood values of frames `firstK` on and each block's earliest minimum of them, afresh
    // where a block starts (and at the first value with `startAfresh`), else against what the block had.
    void storeNeighbourhoods (juce::int64 firstK, const float* neighbourhoods, int count,
                              bool startAfresh) noexcept;

    // Monotonic queue of the frames that can still be the maximum of a window ending at the newest one.
    struct Entry
    {
        juce::int64 position;
        float level;
    };
    juce::HeapBlock<Entry> queue;
    juce::int64 queueMask = 0, head = 0, tail = 0;

    std::array<float, maxRun> fromBlockStart{}, toBlockEnd{};

    juce::HeapBlock<float> values, blockMin;
    juce::HeapBlock<juce::int64> blockArgMin;
    juce::int64 mask = 0, blockMask = 0;
    int halfWidth = 1;
};

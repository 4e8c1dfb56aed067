#include "TakeDealing.h"

#include <algorithm>

void TakeDealing::rank (const std::vector<Take>& takes, const int* entries, int count, int* order) noexcept
{
    // Insertion sort by loudness, earlier takes first among equals: stable, allocation-free, and at most
    // a grid's worth of entries.
    for (int i = 0; i < count; ++i)
    {
        const int entry = entries[i];
        const float score = loudnessScore (takes[(size_t)entry]);
        const int sequence = takes[(size_t)entry].sequence;
        int k = i;
        while (k > 0)
        {
            const auto& other = takes[(size_t)order[k - 1]];
            const float otherScore = loudnessScore (other);
            if (otherScore < score || (otherScore == score && other.sequence <= sequence))
                break;
            order[k] = order[k - 1];
            --k;
        }
        order[k] = entry;
    }
}

void TakeDealing::deal (const std::vector<Take>& takes, const int* entries, int count, int layers,
                        int variants, GridLimits::Shape shape, int* order, int* slotTake) noexcept
{
    std::fill (slotTake, slotTake + shape.maxTakes(), -1);
    if (count <= 0)
        return;
    rank (takes, entries, count, order);

    // Quietest first, layer by layer: a layer's variants are filled before the next layer starts.
    const int shown = std::min (layers * variants, count);
    for (int i = 0; i < shown; ++i)
        slotTake[GridLimits::slotIndex (layerOfRank (i, variants), variantOfRank (i, variants), shape)] =
            order[i];
}

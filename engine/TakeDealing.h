#pragma once

#include "Take.h"

#include <vector>

// How the shown takes are dealt into the grid: ranked by a loudness score, quietest first, and laid out
// layer by layer, a layer's variants filled before the next layer starts. A pure function of the takes and
// the grid's size, so that the same takes always land in the same places.
namespace TakeDealing
{
inline float loudnessScore (const Take& take) noexcept
{
    return 0.72f * take.peak + 0.28f * take.rms;
}

// Ranks the `count` takes `entries` (indexes into `takes`, in arrival order) quietest first, the earlier
// sequence first among equal scores, into `order`, which holds at least `count` entries. Allocates nothing.
void rank (const std::vector<Take>& takes, const int* entries, int count, int* order) noexcept;

// The place the take of rank `rank` (from 0, quietest first) is dealt to in a grid of `variants` variants
// per layer, and the rank dealt to a place.
constexpr int layerOfRank (int rank, int variants) noexcept
{
    return rank / variants;
}
constexpr int variantOfRank (int rank, int variants) noexcept
{
    return rank % variants;
}
constexpr int rankOf (int layer, int variant, int variants) noexcept
{
    return layer * variants + variant;
}

// Ranks the takes as rank() does and deals the first layers x variants of them into `slotTake`: the entry
// dealt to each slot of `shape` (by GridLimits::slotIndex), -1 where none. Allocates nothing: `order`
// holds at least `count` entries and `slotTake` shape.maxTakes().
void deal (const std::vector<Take>& takes, const int* entries, int count, int layers, int variants,
           GridLimits::Shape shape, int* order, int* slotTake) noexcept;
} // namespace TakeDealing

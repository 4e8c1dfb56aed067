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
// sequence first among equal scores, into `order`, and deals the first layers x variants of them into
// `slotTake`: the entry dealt to each slot of `shape` (by GridLimits::slotIndex), -1 where none. Allocates
// nothing: `order` holds at least `count` entries and `slotTake` shape.maxTakes().
void deal (const std::vector<Take>& takes, const int* entries, int count, int layers, int variants,
           GridLimits::Shape shape, int* order, int* slotTake) noexcept;
} // namespace TakeDealing

#pragma once

#include <juce_core/juce_core.h>

// The one definition of the grid's shape and of the retrigger range. Everywhere a grid place is
// (layer, variant): the velocity layer (quietest first) and the round-robin variant within it. On screen
// layers run across and variants down.
namespace GridLimits
{
// The largest grid a store can deal into.
struct Shape
{
    int maxLayers = 1, maxVariants = 1;
    constexpr int maxTakes() const noexcept { return maxLayers * maxVariants; }
};

// The window's grid, which the plug-in and the app keep, and their saved state with it.
constexpr int maxLayers = 6;   // velocity layers
constexpr int maxVariants = 2; // round-robin variants
constexpr int maxTakes = maxLayers * maxVariants;
constexpr Shape window{maxLayers, maxVariants};

// What `autosample` deals into: the velocity layers and round-robin variants of a sample library.
constexpr Shape library{16, 8};
constexpr int largestMaxTakes = library.maxTakes();

constexpr int defaultLayers = maxLayers;
constexpr int defaultVariants = maxVariants;

constexpr int minRetriggerMs = 20;
constexpr int maxRetriggerMs = 500;
constexpr int defaultRetriggerMs = 70;

// A slot's flat index in a grid of `shape`, as the slot table and the editor's flash levels use it.
constexpr int slotIndex (int layer, int variant, Shape shape = window) noexcept
{
    return layer + variant * shape.maxLayers;
}

inline int clampLayers (int layers, Shape shape = window) noexcept
{
    return juce::jlimit (1, shape.maxLayers, layers);
}
inline int clampVariants (int variants, Shape shape = window) noexcept
{
    return juce::jlimit (1, shape.maxVariants, variants);
}
inline int clampRetriggerMs (int ms) noexcept
{
    return juce::jlimit (minRetriggerMs, maxRetriggerMs, ms);
}
} // namespace GridLimits

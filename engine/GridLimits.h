#pragma once

#include <juce_core/juce_core.h>

// The one definition of the grid's shape and of the retrigger range. Everywhere in the engine a grid
// place is (row, column): the row is the velocity layer (quietest first) and the column the round-robin
// variant. On screen rows run across and columns down.
namespace GridLimits
{
// The largest grid a store can deal into.
struct Shape
{
    int maxRows = 1, maxColumns = 1;
    constexpr int maxTakes() const noexcept { return maxRows * maxColumns; }
};

// The window's grid, which the plug-in and the app keep, and their saved state with it.
constexpr int maxRows = 6;    // velocity layers
constexpr int maxColumns = 2; // round-robin variants
constexpr int maxTakes = maxRows * maxColumns;
constexpr Shape window{maxRows, maxColumns};

// What `autosample` deals into: the velocity layers and round-robin variants of a sample library.
constexpr Shape library{16, 8};
constexpr int largestMaxTakes = library.maxTakes();

constexpr int defaultRows = maxRows;
constexpr int defaultColumns = maxColumns;

constexpr int minRetriggerMs = 20;
constexpr int maxRetriggerMs = 500;
constexpr int defaultRetriggerMs = 70;

// A slot's flat index in a grid of `shape`, as the slot table and the editor's flash levels use it.
constexpr int slotIndex (int row, int column, Shape shape = window) noexcept
{
    return row + column * shape.maxRows;
}

inline int clampRows (int rows, Shape shape = window) noexcept
{
    return juce::jlimit (1, shape.maxRows, rows);
}
inline int clampColumns (int columns, Shape shape = window) noexcept
{
    return juce::jlimit (1, shape.maxColumns, columns);
}
inline int clampRetriggerMs (int ms) noexcept
{
    return juce::jlimit (minRetriggerMs, maxRetriggerMs, ms);
}
} // namespace GridLimits

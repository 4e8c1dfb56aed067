#pragma once

#include <juce_core/juce_core.h>

// The one definition of the grid's shape and of the retrigger range. Everywhere in the engine a grid
// place is (row, column): the row is the velocity layer (quietest first) and the column the round-robin
// variant. On screen rows run across and columns down.
namespace GridLimits
{
constexpr int maxRows = 6;    // velocity layers
constexpr int maxColumns = 2; // round-robin variants
constexpr int maxTakes = maxRows * maxColumns;

constexpr int defaultRows = maxRows;
constexpr int defaultColumns = maxColumns;

constexpr int minRetriggerMs = 20;
constexpr int maxRetriggerMs = 500;
constexpr int defaultRetriggerMs = 70;

// A slot's flat index, as the slot table and the editor's flash levels use it.
constexpr int slotIndex (int row, int column) noexcept
{
    return row + column * maxRows;
}

inline int clampRows (int rows) noexcept
{
    return juce::jlimit (1, maxRows, rows);
}
inline int clampColumns (int columns) noexcept
{
    return juce::jlimit (1, maxColumns, columns);
}
inline int clampRetriggerMs (int ms) noexcept
{
    return juce::jlimit (minRetriggerMs, maxRetriggerMs, ms);
}
} // namespace GridLimits

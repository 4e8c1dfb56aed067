#pragma once

#include "GridLimits.h"

#include <juce_graphics/juce_graphics.h>

// The slot grid on screen: always the window's whole grid, whatever the grid size in use, each velocity
// layer a column of cells (quietest on the left) and each round-robin variant a row. Painting and
// hit-testing share this geometry.
struct GridGeometry
{
    static constexpr int columns = GridLimits::maxLayers;
    static constexpr int rows = GridLimits::maxVariants;

    explicit GridGeometry (juce::Rectangle<float> area)
        : origin (area.getPosition())
        , gap (std::max (1.0f, area.getWidth() / 532.0f * 4.0f))
        , cellWidth ((area.getWidth() - (float)(columns - 1) * gap) / (float)columns)
        , cellHeight ((area.getHeight() - (float)(rows - 1) * gap) / (float)rows)
    {
    }

    juce::Rectangle<float> cell (int column, int row) const
    {
        return {origin.x + (gap + cellWidth) * (float)column, origin.y + (gap + cellHeight) * (float)row,
                cellWidth, cellHeight};
    }

    juce::Point<float> origin;
    float gap, cellWidth, cellHeight;
};

#pragma once

#include <juce_graphics/juce_graphics.h>

// The slot grid is always laid out as 6 cells across (velocity layers) and 2 down (round-robin
// variants), whatever the grid size in use; painting and hit-testing share this geometry.
struct GridGeometry
{
    explicit GridGeometry (juce::Rectangle<float> area)
        : origin (area.getPosition())
        , gap (std::max (1.0f, area.getWidth() / 532.0f * 4.0f))
        , cellWidth ((area.getWidth() - 5.0f * gap) / 6.0f)
        , cellHeight ((area.getHeight() - gap) * 0.5f)
    {
    }

    juce::Rectangle<float> cell (int row, int column) const
    {
        return {origin.x + (gap + cellWidth) * (float)row, origin.y + (gap + cellHeight) * (float)column,
                cellWidth, cellHeight};
    }

    juce::Point<float> origin;
    float gap, cellWidth, cellHeight;
};

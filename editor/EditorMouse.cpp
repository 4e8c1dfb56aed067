// Mouse handling of the painted parts: stepper hover and clicks, the logo, and auditioning the grid.
#include "PluginEditor.h"

#include "GridGeometry.h"

using Editor = TolmarautosamplerAudioProcessorEditor;

void Editor::mouseMove (const juce::MouseEvent& e)
{
    updateStepperHover (e.position);
}

void Editor::mouseExit (const juce::MouseEvent&)
{
    clearStepperHover();
}

void Editor::mouseDown (const juce::MouseEvent& e)
{
    // Any mouse button starts these actions.
    const auto position = e.position;
    if (logoDrawable != nullptr && logoArea.toFloat().contains (position))
    {
        setAboutOpen (true);
        return;
    }
    if (clickStepper (position, retriggerStepperArea, retriggerSlider) ||
        clickStepper (position, velocityStepperArea, velocitySlider) ||
        clickStepper (position, roundRobinStepperArea, roundRobinSlider))
        return;

    auditionCellAt (position, true);
}

void Editor::mouseDrag (const juce::MouseEvent& e)
{
    updateStepperHover (e.position);
    if (e.mods.isLeftButtonDown())
        auditionCellAt (e.position, false);
}

void Editor::mouseUp (const juce::MouseEvent&)
{
    lastAuditionRow = -1;
    lastAuditionColumn = -1;
}

//==============================================================================
void Editor::updateStepperHover (juce::Point<float> position)
{
    if (aboutOverlay.isVisible())
    {
        clearStepperHover();
        return;
    }

    const bool velocity = velocityStepperArea.toFloat().contains (position);
    const bool roundRobin = roundRobinStepperArea.toFloat().contains (position);
    const bool retrigger = retriggerStepperArea.toFloat().contains (position);
    if (velocity == velocityStepperHovered && roundRobin == roundRobinStepperHovered &&
        retrigger == retriggerStepperHovered)
        return;

    velocityStepperHovered = velocity;
    roundRobinStepperHovered = roundRobin;
    retriggerStepperHovered = retrigger;
    repaintSteppers();
}

void Editor::clearStepperHover()
{
    if (!(velocityStepperHovered || roundRobinStepperHovered || retriggerStepperHovered))
        return;

    velocityStepperHovered = roundRobinStepperHovered = retriggerStepperHovered = false;
    repaintSteppers();
}

void Editor::repaintSteppers()
{
    repaint (
        velocityStepperArea.getUnion (roundRobinStepperArea).getUnion (retriggerStepperArea).expanded (2));
}

bool Editor::clickStepper (juce::Point<float> position, juce::Rectangle<int> area, juce::Slider& slider)
{
    if (!slider.isEnabled() || !area.toFloat().contains (position))
        return false;

    const int value = (int)slider.getValue();
    const int step = std::max (1, juce::roundToInt (slider.getInterval()));
    // The outer 32 % on each side step the value; the middle does nothing but still takes the click.
    const double zone = 0.32 * area.getWidth();
    int newValue;
    if (position.x < area.getX() + zone)
        newValue = std::max ((int)slider.getMinimum(), value - step);
    else if (position.x > area.getRight() - zone)
        newValue = std::min ((int)slider.getMaximum(), value + step);
    else
        return true;

    slider.setValue (newValue, juce::sendNotificationSync);
    repaint();
    return true;
}

//==============================================================================
juce::Rectangle<float> Editor::cellBounds (int row, int column) const
{
    return GridGeometry (gridArea.toFloat()).cell (row, column);
}

std::optional<std::pair<int, int>> Editor::cellAt (juce::Point<float> position) const
{
    const int rows = engine.getRows(), columns = engine.getColumns();
    for (int column = 0; column < columns; ++column)
        for (int row = 0; row < rows; ++row)
            if (cellBounds (row, column).contains (position))
                return std::make_pair (row, column);
    return std::nullopt;
}

bool Editor::auditionCellAt (juce::Point<float> position, bool press)
{
    const auto cell = cellAt (position);
    if (!cell.has_value() || !engine.getSlotInfo (cell->first, cell->second).hasTake)
    {
        lastAuditionRow = lastAuditionColumn = -1;
        return false;
    }

    const auto [row, column] = *cell;
    // A drag plays a cell once when it enters it, not again while it moves inside.
    if (!press && row == lastAuditionRow && column == lastAuditionColumn)
        return true;

    engine.auditionSlot (row, column);
    lastAuditionRow = row;
    lastAuditionColumn = column;
    slotFlash[(size_t)GridLimits::slotIndex (row, column)] = 1.0f;
    refreshStatus();
    repaint();
    return true;
}

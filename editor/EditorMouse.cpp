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
    // Without a loaded logo its area is not special, and the click goes on to the steppers and the
    // grid.
    if (logoDrawable != nullptr && logoArea.toFloat().contains (position))
    {
        setAboutOpen (true);
        return;
    }
    if (clickStepper (position, retriggerStepperArea, retriggerSlider) ||
        clickStepper (position, layersStepperArea, layersSlider) ||
        clickStepper (position, variantsStepperArea, variantsSlider))
        return;

    // A press plays the cell even when it is the one remembered from before; only drags check for
    // a repeat.
    auditionCellAt (position, true);
}

void Editor::mouseDrag (const juce::MouseEvent& e)
{
    updateStepperHover (e.position);
    // Dragging with another button still updates the hover but plays no further cells.
    if (e.mods.isLeftButtonDown())
        auditionCellAt (e.position, false);
}

void Editor::mouseUp (const juce::MouseEvent&)
{
    // -1 matches no cell, so nothing is remembered from one gesture to the next.
    lastAuditionLayer = -1;
    lastAuditionVariant = -1;
}

//==============================================================================
void Editor::updateStepperHover (juce::Point<float> position)
{
    // The overlay is still visible while it fades out, so no stepper lights up until the card is
    // gone.
    if (aboutOverlay.isVisible())
    {
        clearStepperHover();
        return;
    }

    const bool overLayers = layersStepperArea.toFloat().contains (position);
    const bool overVariants = variantsStepperArea.toFloat().contains (position);
    const bool retrigger = retriggerStepperArea.toFloat().contains (position);
    // Mouse moves come in quick succession; a repaint is asked for only when a stepper gains or
    // loses the hover.
    if (overLayers == layersStepperHovered && overVariants == variantsStepperHovered &&
        retrigger == retriggerStepperHovered)
        return;

    layersStepperHovered = overLayers;
    variantsStepperHovered = overVariants;
    retriggerStepperHovered = retrigger;
    repaintSteppers();
}

void Editor::clearStepperHover()
{
    if (!(layersStepperHovered || variantsStepperHovered || retriggerStepperHovered))
        return;

    layersStepperHovered = variantsStepperHovered = retriggerStepperHovered = false;
    repaintSteppers();
}

void Editor::repaintSteppers()
{
    // One rectangle spans all three steppers and whatever lies between them, with 2 px to spare at
    // the edges.
    repaint (layersStepperArea.getUnion (variantsStepperArea).getUnion (retriggerStepperArea).expanded (2));
}

// Returns true when the click is used up, even if the value stays the same. A disabled slider
// returns false, so the caller goes on to the next stepper and finally to the grid.
bool Editor::clickStepper (juce::Point<float> position, juce::Rectangle<int> area, juce::Slider& slider)
{
    if (!slider.isEnabled() || !area.toFloat().contains (position))
        return false;

    const int value = (int)slider.getValue();
    // An interval that rounds to 0 would make the clicks do nothing, so the step is at least 1.
    const int step = std::max (1, juce::roundToInt (slider.getInterval()));
    // The outer 32 % on each side step the value; the middle does nothing but still takes the click.
    const double zone = 0.32 * area.getWidth();
    // With an area 100 px wide starting at x = 20, the zone is 32 px: left of 52 steps down, right
    // of 88 steps up. At either limit the value is held there.
    int newValue;
    if (position.x < area.getX() + zone)
        newValue = std::max ((int)slider.getMinimum(), value - step);
    else if (position.x > area.getRight() - zone)
        newValue = std::min ((int)slider.getMaximum(), value + step);
    else
        return true;

    // Synchronous notification lets the slider's listeners run before the repaint is requested.
    slider.setValue (newValue, juce::sendNotificationSync);
    repaint();
    return true;
}

//==============================================================================
juce::Rectangle<float> Editor::cellBounds (int layer, int variant) const
{
    return GridGeometry (gridArea.toFloat()).cell (layer, variant); // a layer is a column of cells
}

// Searches only the layers and variants in use, so a cell outside them cannot be hit even if it is
// drawn. The pair is layer first, then variant.
std::optional<std::pair<int, int>> Editor::cellAt (juce::Point<float> position) const
{
    const int layers = engine.getLayers(), variants = engine.getVariants();
    for (int variant = 0; variant < variants; ++variant)
        for (int layer = 0; layer < layers; ++layer)
            if (cellBounds (layer, variant).contains (position))
                return std::make_pair (layer, variant);
    return std::nullopt;
}

bool Editor::auditionCellAt (juce::Point<float> position, bool press)
{
    const auto cell = cellAt (position);
    // The slot is looked up only once a cell is known. Crossing a gap or an empty cell forgets the
    // last one, so dragging back into it plays it again.
    if (!cell.has_value() || !engine.getSlotInfo (cell->first, cell->second).hasTake)
    {
        lastAuditionLayer = lastAuditionVariant = -1;
        return false;
    }

    const auto [layer, variant] = *cell;
    // A drag plays a cell once when it enters it, not again while it moves inside.
    if (!press && layer == lastAuditionLayer && variant == lastAuditionVariant)
        return true;

    engine.auditionSlot (layer, variant);
    lastAuditionLayer = layer;
    lastAuditionVariant = variant;
    // Starts the flash at full strength; captureShownState hands it to the grid drawing.
    slotFlash[(size_t)GridLimits::slotIndex (layer, variant)] = 1.0f;
    refreshStatus();
    repaint();
    return true;
}

// The editor's paint pass: background, logo, steppers, meter, slot grid and the listening frame.
#include "PluginEditor.h"

#include "DbFormat.h"
#include "EditorStyle.h"
#include "GridGeometry.h"

using namespace EditorStyle;

// Decides whether a repaint is needed, so a field added to ShownState must be compared here too,
// or a change in it alone would go unnoticed.
bool TolmarautosamplerAudioProcessorEditor::ShownState::operator== (const ShownState& o) const
{
    return layersStepper == o.layersStepper && variantsStepper == o.variantsStepper &&
           retrigger == o.retrigger && layersHovered == o.layersHovered &&
           variantsHovered == o.variantsHovered && retriggerHovered == o.retriggerHovered &&
           meterDb == o.meterDb && listening == o.listening && layers == o.layers && variants == o.variants &&
           cells == o.cells;
}

// Both paint and shownStateChangedSincePaint take their state from here, so what was painted and
// what is current are gathered by the same rules and can be compared directly.
TolmarautosamplerAudioProcessorEditor::ShownState TolmarautosamplerAudioProcessorEditor::captureShownState()
{
    ShownState s;
    s.layersStepper = (int)layersSlider.getValue();
    s.variantsStepper = (int)variantsSlider.getValue();
    s.retrigger = (int)retriggerSlider.getValue();
    s.layersHovered = layersStepperHovered;
    s.variantsHovered = variantsStepperHovered;
    s.retriggerHovered = retriggerStepperHovered;
    s.meterDb = displayedInputDb;
    s.listening = engine.isListening();
    s.layers = engine.getLayers();
    s.variants = engine.getVariants();

    // Goes over the largest possible grid, not just the part in use, because a take outside the
    // active layers and variants still has its peak drawn.
    for (int variant = 0; variant < GridLimits::maxVariants; ++variant)
        for (int layer = 0; layer < GridLimits::maxLayers; ++layer)
        {
            const auto info = engine.getSlotInfo (layer, variant);
            const int index = GridLimits::slotIndex (layer, variant);
            const bool active = layer < s.layers && variant < s.variants;
            auto& cell = s.cells[(size_t)index];
            cell.hasTake = info.hasTake;
            // An empty slot counts as peak 0, so whatever value it reports cannot cause a repaint.
            cell.peak = info.hasTake ? info.peak : 0.0f;
            const float flash = slotFlash[(size_t)index];
            // A flash that is too weak, or in an empty or inactive cell, counts as 0, so its
            // invisible tail does not keep the editor repainting.
            cell.flash = info.hasTake && active && flash > 0.001f ? flash : 0.0f;
        }
    return s;
}

bool TolmarautosamplerAudioProcessorEditor::shownStateChangedSincePaint()
{
    // No stored state means nothing has been painted yet or the last paint was partial; either way
    // a repaint is due, and no new snapshot is needed to know it.
    return !lastPaintedState.has_value() || captureShownState() != *lastPaintedState;
}

void TolmarautosamplerAudioProcessorEditor::paint (juce::Graphics& g)
{
    // Taken once before drawing and stored as the painted state. Something that changes during the
    // paint then differs from it at the next comparison and gets its own repaint.
    const auto shown = captureShownState();

    // Only a paint of the whole surface brings every pixel up to date; after a partial one (a button
    // or the stepper column) the next tick repaints everything once.
    if (g.getClipBounds().contains (getLocalBounds()))
        lastPaintedState = shown;
    else
        lastPaintedState.reset();

    // Everything up to the grid's overlays comes from one cached layer when caching is on; the meter
    // lies apart from the steppers and the grid, so drawing it after them changes no pixel.
    const bool layered = paintCachingEnabled && drawCachedStaticLayer (g, shown);
    // Used when caching is off or the cached layer was not drawn. The order is back to front: the
    // background fills the surface and would cover a logo or stepper drawn earlier.
    if (!layered)
    {
        g.fillAll (panelBlack);
        drawBackground (g);
        drawLogo (g);
        drawSteppers (g, shown);
    }
    drawInputMeter (g, meterArea);
    // The cached layer already holds the cell bases, so only flashes and peak texts are added on
    // top of it; otherwise the cells are drawn whole.
    drawSlotGrid (g, gridArea, shown, layered ? CellParts::overlays : CellParts::all);

    if (shown.listening)
    {
        const auto area = gridArea.toFloat();
        g.setColour (listenRed.withAlpha (0.9f));
        // The rectangle is 2 px larger on each side and its 2 px line runs inside it, so the frame
        // surrounds the grid without covering the cells.
        g.drawRect (juce::Rectangle<float> (area.getX() - 2.0f, area.getY() - 2.0f,
                                            std::max (area.getWidth() + 4.0f, 0.0f),
                                            std::max (area.getHeight() + 4.0f, 0.0f)),
                    2.0f);
    }
}

//==============================================================================
void TolmarautosamplerAudioProcessorEditor::drawBackground (juce::Graphics& g)
{
    const float w = (float)getWidth(), h = (float)getHeight();
    // The picture is chosen by physical pixels: an editor of 700 x 304 on a display of scale 2
    // asks for 1400 x 608.
    const float scale = g.getInternalContext().getPhysicalPixelScaleFactor();
    const auto& picture =
        background.forPixelSize (juce::roundToInt (w * scale), juce::roundToInt (h * scale));

    if (picture.isValid())
    {
        g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
        // Scales from the picture's own size to the editor's, so either stored size fills the same
        // area; 2800 px drawn over 700 gives a factor of 0.25.
        g.drawImageTransformed (picture, juce::AffineTransform::scale (w / (float)picture.getWidth(),
                                                                       h / (float)picture.getHeight()));
    }
    else
    {
        // Fallback without a picture: shaded bands above 26 % and below 74 % of the height, about
        // 79 and 225 px in an editor 304 px high, with a darker band between.
        juce::ColourGradient top (juce::Colour (0xff34312b), w / 2.0f, 0.0f, juce::Colour (0xff020304),
                                  w / 2.0f, 0.26f * h, false);
        top.addColour (0.44, juce::Colour (0xff171714));
        g.setGradientFill (top);
        g.fillRect (juce::Rectangle<float> (0.0f, 0.0f, w, std::max (0.26f * h, 0.0f)));

        juce::ColourGradient bottom (juce::Colour (0xff020304), w / 2.0f, 0.74f * h,
                                     juce::Colour (0xff302d27), w / 2.0f, h, false);
        bottom.addColour (0.42, juce::Colour (0xff12120f));
        g.setGradientFill (bottom);
        // The height reaches past the lower edge, where clipping cuts it off.
        g.fillRect (juce::Rectangle<float> (0.0f, 0.74f * h, w, h));

        g.setColour (juce::Colour (0xb8252a2e));
        g.drawLine (0.0f, 0.26f * h, w, 0.26f * h, 1.0f);
        g.drawLine (0.0f, 0.74f * h, w, 0.74f * h, 1.0f);

        g.setColour (juce::Colour (0xdb07090c));
        // Starts 1 px below the upper line and ends 1 px above the lower one, so both lines stay
        // visible.
        g.fillRect (juce::Rectangle<float> (0.0f, 0.26f * h + 1.0f, w, 0.74f * h - 0.26f * h - 2.0f));
    }

    g.setColour (panelBlack);
    g.fillRect (panelArea);
}

void TolmarautosamplerAudioProcessorEditor::drawSteppers (juce::Graphics& g, const ShownState& shown)
{
    drawStepper (g, layersStepperArea, "VELOCITY", shown.layersStepper, shown.layersHovered);
    drawStepper (g, variantsStepperArea, "ROUND-ROBIN", shown.variantsStepper, shown.variantsHovered);
    drawStepper (g, retriggerStepperArea, "RETRIGGER", shown.retrigger, shown.retriggerHovered);
}

void TolmarautosamplerAudioProcessorEditor::drawLogo (juce::Graphics& g)
{
    if (logoDrawable != nullptr && logoArea.getWidth() > 0 && logoArea.getHeight() > 0)
        logoDrawable->drawWithin (g, logoArea.toFloat(), juce::RectanglePlacement::centred, 1.0f);
}

//==============================================================================
void TolmarautosamplerAudioProcessorEditor::drawSlotGrid (juce::Graphics& g, juce::Rectangle<int> area,
                                                          const ShownState& shown, CellParts parts)
{
    if (area.getWidth() <= 0 || area.getHeight() <= 0)
        return;

    const GridGeometry grid (area.toFloat());
    // 3.5 % of the cell height but at least 1 px: a 60 px cell gets 2.1 px, and below about 29 px
    // the minimum applies.
    const float border = std::max (grid.cellHeight * 0.035f, 1.0f);
    const auto peakFont = makeFont (juce::jlimit (7.3f, 44.0f, 0.23f * grid.cellHeight), true);

    for (int variant = 0; variant < GridLimits::maxVariants; ++variant)
        for (int layer = 0; layer < GridLimits::maxLayers; ++layer)
        {
            const auto& cellState = shown.cells[(size_t)GridLimits::slotIndex (layer, variant)];
            const bool active = layer < shown.layers && variant < shown.variants;
            const auto cell = grid.cell (layer, variant); // a layer is a column of cells
            // The colour runs from gold in the first column to red in the last possible one. It
            // depends on the maximum and not on the layers in use, so a column keeps its colour
            // when their number changes.
            const auto layerColour =
                accentGold.interpolatedWith (listenRed, (float)layer / (float)(GridLimits::maxLayers - 1));

            if (parts != CellParts::overlays)
            {
                // A larger share means closer to black: a cell with a take keeps 26 % of its layer
                // colour, an empty active one 17 %.
                if (active)
                    g.setColour (
                        layerColour.interpolatedWith (panelBlack, cellState.hasTake ? 0.74f : 0.83f));
                else
                    g.setColour (cellInkBlack);
                g.fillRect (cell);

                const float outlineAlpha = !active ? 0.26f : (cellState.hasTake ? 0.92f : 0.74f);
                g.setColour (layerColour.withMultipliedAlpha (outlineAlpha));
                g.drawRect (cell, border);
            }

            // The bases pass ends here, so flashes and peak texts stay out of it. Takes in
            // inactive cells go on and get their text.
            if (!cellState.hasTake || parts == CellParts::bases)
                continue;

            if (const float f = cellState.flash; f > 0.001f && active)
            {
                const auto glow = layerColour.interpolatedWith (juce::Colours::white, 0.35f);
                const auto inner = cell.reduced (border);
                // The glow goes down first, then the fill and the bright outline over it; all
                // three fade with f.
                glowShadow.draw (g, inner, glow.withMultipliedAlpha (0.8f * f), 4, paintCachingEnabled);
                g.setColour (glow.withMultipliedAlpha (0.35f * f));
                g.fillRect (inner);
                g.setColour (glow.withMultipliedAlpha (0.92f * f));
                // With a 2.1 px border this line starts 1.05 px inside the cell and is 2.94 px
                // thick, so it covers the inner half of the normal outline and extends further in.
                g.drawRect (cell.reduced (border * 0.5f), std::max (1.4f * border, 1.0f));
            }

            const juce::Rectangle<int> textArea (
                juce::roundToInt (cell.getX()), juce::roundToInt (cell.getY()),
                juce::roundToInt (cell.getWidth()), juce::roundToInt (cell.getHeight()));
            // The text comes after the flash so that the glow does not cover it.
            g.setFont (peakFont);
            g.setColour (cellText.withAlpha (0.86f));
            // A peak of 0.5 reads "-6.0". Text too wide for the cell may be squeezed to 64 % of
            // its width.
            g.drawFittedText (formatDb (gainToDb (cellState.peak)),
                              textArea.reduced (juce::roundToInt (0.04f * grid.cellWidth),
                                                juce::roundToInt (0.04f * grid.cellHeight)),
                              juce::Justification::centred, 1, 0.64f);
        }
}

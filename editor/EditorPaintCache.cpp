// Keeps the parts of the paint pass that seldom change in one editor-sized image.
//
// The background (a picture scaled with high-quality resampling at any display scale but 1), the logo,
// the steppers and the cell bases are most of the cost of a paint, yet they only change when a stepper
// value or hover, the grid size or a cell's take changes. The layer is made with exactly the drawing
// calls of the per-paint path, in the same order, at the display's pixel scale, so that blitting it
// back gives the same pixels.
#include "PluginEditor.h"

#include "EditorStyle.h"

bool TolmarautosamplerAudioProcessorEditor::StaticLayerKey::operator== (const StaticLayerKey& o) const
{
    return scale == o.scale && layersStepper == o.layersStepper && variantsStepper == o.variantsStepper &&
           retrigger == o.retrigger && layersHovered == o.layersHovered &&
           variantsHovered == o.variantsHovered && retriggerHovered == o.retriggerHovered &&
           layers == o.layers && variants == o.variants && hasTake == o.hasTake;
}

bool TolmarautosamplerAudioProcessorEditor::drawCachedStaticLayer (juce::Graphics& g, const ShownState& shown)
{
    const float scale = g.getInternalContext().getPhysicalPixelScaleFactor();
    const int layerW = juce::roundToInt ((float)getWidth() * scale);
    const int layerH = juce::roundToInt ((float)getHeight() * scale);
    if (layerW <= 0 || layerH <= 0)
        return false;
    const auto fromLayer = juce::AffineTransform::scale (1.0f / scale);

    // The scaled background is kept apart so that a hover or a new take does not resample it again.
    if (!scaledBackground.isValid() || scaledBackgroundScale != scale)
    {
        scaledBackground = juce::Image (juce::Image::ARGB, layerW, layerH, true, juce::SoftwareImageType());
        juce::Graphics bg (scaledBackground);
        bg.addTransform (juce::AffineTransform::scale (scale));
        bg.fillAll (EditorStyle::panelBlack);
        drawBackground (bg);
        scaledBackgroundScale = scale;
    }

    StaticLayerKey key;
    key.scale = scale;
    key.layersStepper = shown.layersStepper;
    key.variantsStepper = shown.variantsStepper;
    key.retrigger = shown.retrigger;
    key.layersHovered = shown.layersHovered;
    key.variantsHovered = shown.variantsHovered;
    key.retriggerHovered = shown.retriggerHovered;
    key.layers = shown.layers;
    key.variants = shown.variants;
    for (size_t i = 0; i < shown.cells.size(); ++i)
        key.hasTake[i] = shown.cells[i].hasTake;

    if (!staticLayer.isValid() || !staticLayerKey.has_value() || !(*staticLayerKey == key))
    {
        staticLayer = juce::Image (juce::Image::ARGB, layerW, layerH, true, juce::SoftwareImageType());
        juce::Graphics lg (staticLayer);
        lg.addTransform (juce::AffineTransform::scale (scale));
        lg.drawImageTransformed (scaledBackground, fromLayer);
        drawLogo (lg);
        drawSteppers (lg, shown);
        drawSlotGrid (lg, gridArea, shown, CellParts::bases);
        staticLayerKey = key;
    }

    g.drawImageTransformed (staticLayer, fromLayer);
    return true;
}

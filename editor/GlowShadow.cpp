#include "GlowShadow.h"

void GlowShadow::draw (juce::Graphics& g, juce::Rectangle<float> rect, juce::Colour colour, int radius,
                       bool reuseMasks)
{
    if (!reuseMasks)
    {
        juce::Path path;
        path.addRectangle (rect);
        juce::DropShadow (colour, radius, {}).drawForPath (g, path);
        return;
    }

    // The same mask DropShadow renders, made for the whole blur area instead of the part inside the
    // current clip; the two differ only further than the blur reaches outside the clip.
    const auto& mask = maskFor (rect, radius);
    if (!mask.image.isValid())
        return;
    g.setColour (colour);
    g.drawImageAt (mask.image, mask.area.getX(), mask.area.getY(), true);
}

const GlowShadow::Mask& GlowShadow::maskFor (juce::Rectangle<float> rect, int radius)
{
    for (const auto& m : masks)
        if (m.rect == rect && m.radius == radius)
            return m;

    if (masks.size() >= 32) // only a layout change could get here
        masks.clear();

    Mask m;
    m.rect = rect;
    m.radius = radius;
    m.area = rect.getSmallestIntegerContainer().expanded (radius + 1);
    if (m.area.getWidth() > 2 && m.area.getHeight() > 2)
    {
        // Drawn in white onto an empty alpha image, the shadow leaves exactly its blurred mask there.
        m.image = juce::Image (juce::Image::SingleChannel, m.area.getWidth(), m.area.getHeight(), true);
        juce::Graphics mg (m.image);
        mg.setOrigin (-m.area.getPosition());
        juce::Path path;
        path.addRectangle (rect);
        juce::DropShadow (juce::Colours::white, radius, {}).drawForPath (mg, path);
    }
    masks.push_back (std::move (m));
    return masks.back();
}

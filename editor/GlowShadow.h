#pragma once

#include <juce_graphics/juce_graphics.h>

#include <vector>

// The soft glow around an auditioned cell: what juce::DropShadow (colour, radius, {}).drawForPath draws
// for a rectangle. Blurring is most of the cost of a paint while cells flash, and the blurred mask only
// depends on the rectangle, which is one of the twelve fixed cells, so the masks are kept and reused.
class GlowShadow
{
public:
    void draw (juce::Graphics& g, juce::Rectangle<float> rect, juce::Colour colour, int radius,
               bool reuseMasks);

private:
    struct Mask
    {
        juce::Rectangle<float> rect;
        int radius = 0;
        juce::Rectangle<int> area;
        juce::Image image;
    };

    const Mask& maskFor (juce::Rectangle<float> rect, int radius);

    std::vector<Mask> masks;
};

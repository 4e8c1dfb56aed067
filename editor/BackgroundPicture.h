#pragma once

#include <juce_graphics/juce_graphics.h>

// The editor's background picture, decoded when it is first drawn and in the size it is drawn at.
//
// Decoding the full 2800 x 1216 picture took most of the editor's start-up. Beside it the program
// carries the picture as the editor shows it at 700 x 304 (scripts/draw_background.py makes both),
// which serves a display of scale 1 pixel for pixel; the full picture is decoded only for a display
// of another scale.
class BackgroundPicture
{
public:
    // The picture to draw over an area of `width` x `height` physical pixels; invalid when no picture
    // could be loaded.
    const juce::Image& forPixelSize (int width, int height);

    // From now on there is no picture, as if none had loaded.
    void drop();

private:
    juce::Image editorSized, fullSize;
    bool editorSizedTried = false, fullSizeTried = false;
};

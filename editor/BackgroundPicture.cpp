/*
 * Loads each of the two pictures at most once, on first need; a failed load also counts as tried.
 * The editor-sized one is returned on an exact match, or when the full one cannot be loaded.
 */
#include "BackgroundPicture.h"

#include <BinaryData.h>

namespace
{
juce::Image loadResourceImage (const char* name)
{
    int size = 0;
    if (auto* data = BinaryData::getNamedResource (name, size))
        return juce::ImageFileFormat::loadFrom (data, (size_t)size);
    return {};
}
} // namespace

const juce::Image& BackgroundPicture::forPixelSize (int width, int height)
{
    if (!editorSizedTried)
    {
        editorSized = loadResourceImage ("newbg1x_png");
        editorSizedTried = true;
    }
    if (editorSized.isValid() && editorSized.getWidth() == width && editorSized.getHeight() == height)
        return editorSized;

    if (!fullSizeTried)
    {
        fullSize = loadResourceImage ("newbg_png");
        fullSizeTried = true;
    }
    return fullSize.isValid() ? fullSize : editorSized;
}

void BackgroundPicture::drop()
{
    editorSized = fullSize = {};
    // Marking both as tried keeps forPixelSize from loading them again.
    editorSizedTried = fullSizeTried = true;
}

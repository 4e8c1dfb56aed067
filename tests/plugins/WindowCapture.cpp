#include "WindowCapture.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

juce::Image captureWindow (juce::Component& onDesktop)
{
    auto* peer = onDesktop.getPeer();
    if (peer == nullptr)
        return {};

    // A connection of our own: JUCE's is private to its windowing code.
    auto* display = XOpenDisplay (nullptr);
    if (display == nullptr)
        return {};

    const auto window = (::Window) (juce::pointer_sized_uint)peer->getNativeHandle();
    const auto width = onDesktop.getWidth(), height = onDesktop.getHeight();
    juce::Image result;
    // The embedded plug-in window has the depth of its parent, so the parent's image includes it.
    if (auto* image =
            XGetImage (display, window, 0, 0, (unsigned)width, (unsigned)height, AllPlanes, ZPixmap))
    {
        result = juce::Image (juce::Image::RGB, width, height, false);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
            {
                const auto pixel = XGetPixel (image, x, y);
                result.setPixelAt (x, y,
                                   juce::Colour ((juce::uint8) ((pixel & image->red_mask) >> 16),
                                                 (juce::uint8) ((pixel & image->green_mask) >> 8),
                                                 (juce::uint8) (pixel & image->blue_mask)));
            }
        XDestroyImage (image);
    }
    XCloseDisplay (display);
    return result;
}

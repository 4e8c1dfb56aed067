/*
 * Reads a window's pixels back from the windowing system and copies them one by one into an RGB
 * juce::Image. One of two versions of the same function is built: Windows copies the window's area
 * from the screen, the other asks the X server for the window's image. Both need a component that
 * is on the desktop and so has a peer, and both return an invalid image when a step fails, which
 * callers have to check.
 */
#include "WindowCapture.h"

#if JUCE_WINDOWS
#include <windows.h>
#else
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#endif

#if JUCE_WINDOWS

juce::Image captureWindow (juce::Component& onDesktop)
{
    auto* peer = onDesktop.getPeer();
    if (peer == nullptr)
        return {};

    // What the screen shows of the window's client area, the plug-in's embedded child window included.
    const auto window = (HWND)peer->getNativeHandle();
    RECT client{};
    POINT origin{0, 0};
    // The client area's corner, 0,0 in window coordinates, becomes a screen position, because the
    // copy below reads from the screen's device context.
    if (!GetClientRect (window, &client) || !ClientToScreen (window, &origin))
        return {};
    const int width = client.right - client.left, height = client.bottom - client.top;
    if (width <= 0 || height <= 0)
        return {};

    juce::Image result;
    auto* screen = GetDC (nullptr);
    auto* memory = CreateCompatibleDC (screen);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof (info.bmiHeader);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height; // top row first
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    // The bitmap owns the memory that bits points to, so the pixels are read before it is deleted.
    // At 32 bits a pixel the rows have no padding, which is why y * width + x finds a pixel.
    if (auto* bitmap = CreateDIBSection (memory, &info, DIB_RGB_COLORS, &bits, nullptr, 0))
    {
        auto* previous = SelectObject (memory, bitmap);
        if (BitBlt (memory, 0, 0, width, height, screen, origin.x, origin.y, SRCCOPY))
        {
            // GDI may queue drawing calls; the copy must have finished before the memory is read
            // directly.
            GdiFlush();
            result = juce::Image (juce::Image::RGB, width, height, false);
            const auto* pixels = static_cast<const juce::uint32*> (bits);
            for (int y = 0; y < height; ++y)
                for (int x = 0; x < width; ++x)
                {
                    // For example, 0x00336699 gives red 0x33, green 0x66 and blue 0x99; the casts
                    // drop the higher bits.
                    const auto p = pixels[y * width + x]; // 0x00RRGGBB
                    result.setPixelAt (
                        x, y, juce::Colour ((juce::uint8) (p >> 16), (juce::uint8) (p >> 8), (juce::uint8)p));
                }
        }
        // A bitmap cannot be deleted while it is selected into a device context, so the previous
        // one goes back first.
        SelectObject (memory, previous);
        DeleteObject (bitmap);
    }
    DeleteDC (memory);
    ReleaseDC (nullptr, screen);
    return result;
}

#else

juce::Image captureWindow (juce::Component& onDesktop)
{
    auto* peer = onDesktop.getPeer();
    if (peer == nullptr)
        return {};

    // A connection of our own: JUCE's is private to its windowing code.
    auto* display = XOpenDisplay (nullptr);
    if (display == nullptr)
        return {};

    // JUCE hands out the X window's ID as a pointer, so it goes through an integer of pointer
    // size.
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
                // The shifts expect red in bits 16 to 23, green in 8 to 15 and blue in 0 to 7, the
                // usual layout of a 24-bit visual.
                result.setPixelAt (x, y,
                                   juce::Colour ((juce::uint8) ((pixel & image->red_mask) >> 16),
                                                 (juce::uint8) ((pixel & image->green_mask) >> 8),
                                                 (juce::uint8) (pixel & image->blue_mask)));
            }
        XDestroyImage (image);
    }
    // Reached with or without an image; if XGetImage gave null, result is still invalid.
    XCloseDisplay (display);
    return result;
}

#endif

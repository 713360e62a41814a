/*
 * Copies a rectangle of the root window into a JUCE image pixel by pixel, over an X connection
 * opened and closed within the call.
 */
#include "ScreenCapture.h"

#if JUCE_LINUX
    #include <X11/Xlib.h>
    #include <X11/Xutil.h>
#endif

juce::Image captureScreen (juce::Rectangle<int> area)
{
#if JUCE_LINUX
    if (area.isEmpty())
        return {};

    auto* display = XOpenDisplay (nullptr);

    if (display == nullptr)
        return {};

    XSync (display, False);
    auto* x = XGetImage (display, DefaultRootWindow (display), area.getX(), area.getY(), (unsigned int) area.getWidth(), (unsigned int) area.getHeight(), AllPlanes, ZPixmap);
    juce::Image image;

    // When the grab fails, the image stays invalid and the connection is still closed below.
    if (x != nullptr)
    {
        image = juce::Image (juce::Image::RGB, area.getWidth(), area.getHeight(), false);
        const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::writeOnly);

        for (int row = 0; row < area.getHeight(); ++row)
            for (int column = 0; column < area.getWidth(); ++column)
            {
                const auto p = XGetPixel (x, column, row);
                // The shifts fit 8-bit channels with red on top: a pixel of 0x336699 gives red
                // 0x33, green 0x66 and blue 0x99.
                pixels.setPixelColour (column, row, juce::Colour ((juce::uint8) ((p & x->red_mask) >> 16), (juce::uint8) ((p & x->green_mask) >> 8), (juce::uint8) (p & x->blue_mask)));
            }

        XDestroyImage (x);
    }

    XCloseDisplay (display);
    return image;
#else
    juce::ignoreUnused (area);
    return {};
#endif
}

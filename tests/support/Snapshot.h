#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** Where rendered widgets go to be looked at: a "snapshots" folder beside the
    test binary, in the build tree. */
inline juce::File getSnapshotFolder()
{
    return juce::File::getSpecialLocation (juce::File::currentExecutableFile).getSiblingFile ("snapshots");
}

/** Writes the image as <name>.png into the snapshot folder; true on success. */
inline bool saveSnapshot (const juce::Image& image, const juce::String& name)
{
    const auto folder = getSnapshotFolder();

    // Tests run in parallel: another one may create the folder between the
    // check inside createDirectory and its own mkdir.
    if (! folder.createDirectory() && ! folder.isDirectory())
        return false;

    auto file = folder.getChildFile (name + ".png");
    file.deleteFile();
    juce::FileOutputStream out (file);
    return out.openedOk() && juce::PNGImageFormat().writeImageToStream (image, out);
}

/** The component painted with its children into an image of its size times
    scale (a high-density display), on an opaque background so that the PNG
    shows what a window would. */
inline juce::Image renderComponent (juce::Component& component, float scale = 1.0f, juce::Colour background = juce::Colour (0xff202428))
{
    juce::Image image (juce::Image::ARGB,
                       juce::jmax (1, juce::roundToInt ((float) component.getWidth() * scale)),
                       juce::jmax (1, juce::roundToInt ((float) component.getHeight() * scale)),
                       true);
    juce::Graphics g (image);
    g.fillAll (background);
    g.addTransform (juce::AffineTransform::scale (scale));
    component.paintEntireComponent (g, false);
    return image;
}

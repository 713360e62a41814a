/*
 * Maps resource file names to the painters that make them, and turns the results into PNG files.
 * paint serves one picture by name, while paintAll produces the whole set and writeAll encodes and
 * stores it. The scene, lettering, knob and lamp painters do the drawing; this code only chooses
 * between them and keeps a reference to the font, which must outlive the set.
 */
#include "ArtworkSet.h"

#include "KnobStripPainter.h"
#include "LampStripPainter.h"
#include "LetteringPainter.h"
#include "ScenePainter.h"

ArtworkSet::ArtworkSet (const ArtworkFont& f) : font (f) {}

juce::StringArray ArtworkSet::names()
{
    // These strings must match the tests in paint exactly, because paintAll feeds them back to it
    // and an unmatched name yields a null image.
    return { "Background.png", "BackgroundPedal.png", "Knob-256x256-128.png", "Knob-160x160-128.png", "Knob-128x128-128.png", "SmallKnob3-64x64-128.png", "switchs_metal-64.png", "switchs_colour_metal-64.png", "Logo.png", "LogoOrbelTF26.png", "LogoMarivelMarivel.png" };
}

juce::Image ArtworkSet::paint (const juce::String& name) const
{
    using ArtworkLayout::Strip;

    if (name == "Background.png")
        return ScenePainter (font).paintBackground();
    if (name == "BackgroundPedal.png")
        return ScenePainter (font).paintPedalLayer();
    if (name == "Knob-256x256-128.png")
        return KnobStripPainter::paintStrip (Strip::large);
    if (name == "Knob-160x160-128.png")
        return KnobStripPainter::paintStrip (Strip::medium);
    if (name == "Knob-128x128-128.png")
        return KnobStripPainter::paintStrip (Strip::small);
    if (name == "SmallKnob3-64x64-128.png")
        return KnobStripPainter::paintStrip (Strip::tiny);
    if (name == "switchs_metal-64.png")
        return LampStripPainter::paintFeedStrip();
    if (name == "switchs_colour_metal-64.png")
        return LampStripPainter::paintEngineStrip();
    if (name == "Logo.png")
        return LetteringPainter (font).paintMakerLogo();
    if (name == "LogoOrbelTF26.png")
        return LetteringPainter (font).paintBadge();
    if (name == "LogoMarivelMarivel.png")
        return LetteringPainter (font).paintTitle();
    return {};
}

std::vector<ArtworkSet::Picture> ArtworkSet::paintAll() const
{
    std::vector<Picture> pictures;
    // The two backgrounds share one painting of the pedal.
    const ScenePainter scene (font);
    auto pedal = scene.paintPedalLayer();
    pictures.push_back ({ "Background.png", scene.paintBackground (pedal) });
    pictures.push_back ({ "BackgroundPedal.png", pedal });

    // The prefix test skips both backgrounds, already added above. A new name starting with
    // "Background" would be skipped here too and need its own line.
    for (const auto& name : names())
        if (! name.startsWith ("Background"))
            pictures.push_back ({ name, paint (name) });

    return pictures;
}

juce::MemoryBlock ArtworkSet::encode (const juce::Image& image)
{
    juce::MemoryBlock block;
    juce::MemoryOutputStream stream (block, false);
    juce::PNGImageFormat().writeImageToStream (image, stream);
    // The stream grows the block ahead of the data. Flushing trims it to the bytes written, which
    // must happen before the block is returned.
    stream.flush();
    return block;
}

juce::String ArtworkSet::writeAll (const juce::File& folder) const
{
    if (! folder.isDirectory() && ! folder.createDirectory())
        return "cannot create " + folder.getFullPathName();

    for (const auto& picture : paintAll())
    {
        const auto target = folder.getChildFile (picture.name);
        const auto bytes = encode (picture.image);
        juce::TemporaryFile temporary (target);

        // An empty block counts as a failure, so a picture that could not be encoded does not
        // replace its target. The loop stops at the first error; pictures already swapped in
        // remain.
        if (bytes.isEmpty() || ! temporary.getFile().replaceWithData (bytes.getData(), bytes.getSize())
            || ! temporary.overwriteTargetFileWithTemporary())
            return "cannot write " + target.getFullPathName();
    }

    return {};
}

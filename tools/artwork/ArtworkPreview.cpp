/*
 * Builds contact sheets and mock-ups of the editor's picture band from finished pictures and
 * writes them as PNG files. writeAll drives the rest: it calls paintWindow for two zooms and
 * paintContactSheet for each strip, and both fetch their sources by name through find. paintWindow
 * shrinks the background first, then draws the side columns, knobs and captions over it, so the
 * order of drawing is the order of layers. Seat positions come from ArtworkLayout in window pixels
 * and are multiplied by the zoom last.
 */
#include "ArtworkPreview.h"

#include "ArtworkLayout.h"
#include "FloatCanvas.h"

#include <cmath>

namespace
{
using namespace ArtworkLayout;

/** Area-averaging resampler: what a high-quality downscale looks like. */
juce::Image resample (const juce::Image& source, int width, int height)
{
    const auto src = FloatCanvas::fromImage (source);
    FloatCanvas out (width, height);
    const auto sx = (float) source.getWidth() / (float) width, sy = (float) source.getHeight() / (float) height;

    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            // Each output pixel covers a source rectangle of sx by sy, and every source pixel
            // counts by the area it shares with it. Shrinking 1920 columns to 1000 gives sx =
            // 1.92, so output column 1 spans 1.92 to 3.84 and takes columns 1, 2 and 3 with
            // weights 0.08, 1 and 0.84.
            const auto x0 = (float) x * sx, x1 = x0 + sx, y0 = (float) y * sy, y1 = y0 + sy;
            FloatCanvas::Pixel sum;
            float total = 0.0f;
            for (int v = (int) y0; v < (int) std::ceil (y1) && v < source.getHeight(); ++v)
                for (int u = (int) x0; u < (int) std::ceil (x1) && u < source.getWidth(); ++u)
                {
                    const auto w = (juce::jmin (x1, (float) u + 1.0f) - juce::jmax (x0, (float) u)) * (juce::jmin (y1, (float) v + 1.0f) - juce::jmax (y0, (float) v));
                    const auto& p = src.at (u, v);
                    sum = { sum.r + p.r * w, sum.g + p.g * w, sum.b + p.b * w, sum.a + p.a * w };
                    total += w;
                }
            // Dividing by the weight actually gathered, not by sx * sy, keeps the brightness right
            // where the loop bounds cut the last row or column short.
            out.at (x, y) = { sum.r / total, sum.g / total, sum.b / total, sum.a / total };
        }

    return out.toImage (juce::Image::ARGB, 1u);
}

const char* stripFile (Strip s, const juce::String& identifier)
{
    // The identifier matters only for the lamps, which share one Strip value but have two picture
    // files.
    switch (s)
    {
        case Strip::large:
            return "Knob-256x256-128.png";
        case Strip::medium:
            return "Knob-160x160-128.png";
        case Strip::small:
            return "Knob-128x128-128.png";
        case Strip::tiny:
            return "SmallKnob3-64x64-128.png";
        case Strip::lamp:
            return identifier == "FEED" ? "switchs_metal-64.png" : "switchs_colour_metal-64.png";
    }
    return "";
}

/** Where the editor centres each caption, below the knob's centre. */
float captionOffset (Strip s)
{
    // In window pixels. The caption box is 16 high, so its top lies 8 above this offset: for the
    // large knob 67 - 8 = 59, clear of the drawn body radius of 0.5 * 256 * 0.65 * 0.60 = 49.92.
    switch (s)
    {
        case Strip::large:
            return 67.0f;
        case Strip::medium:
            return 52.5f;
        case Strip::small:
            return 41.5f;
        case Strip::tiny:
            return 26.0f;
        case Strip::lamp:
            return 29.0f;
    }
    return 0.0f;
}
} // namespace

// Both arguments are kept as references, so the caller's pictures and font must outlive this
// object.
ArtworkPreview::ArtworkPreview (const std::vector<ArtworkSet::Picture>& p, const ArtworkFont& f) : pictures (p), font (f) {}

juce::Image ArtworkPreview::find (const juce::String& name) const
{
    for (const auto& p : pictures)
        if (p.name == name)
            return p.image;
    return {};
}

juce::Image ArtworkPreview::paintWindow (float zoom, float position) const
{
    const auto width = (int) std::round (bandWidth * zoom), height = (int) std::round (bandHeight * zoom);
    auto image = resample (find ("Background.png"), width, height);
    juce::Graphics g (image);

    g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0x26));
    g.fillRect (juce::Rectangle<float> (0.0f, 0.0f, leftColumnEnd * zoom, (float) height));
    g.fillRect (juce::Rectangle<float> (rightColumnStart * zoom, 0.0f, (bandWidth - rightColumnStart) * zoom, (float) height));

    int index = 0;
    for (const auto& seat : knobSeats)
    {
        const auto strip = find (stripFile (seat.strip, seat.identifier));
        const auto& format = formatOf (seat.strip);
        const auto frames = strip.getHeight() / strip.getWidth();
        // Each seat is 0.17 further round than the one before, wrapping at 1. From position 0.1
        // the second knob stands at 0.27, which in a 128-frame strip is 0.27 * 127 = 34.29, so
        // frame 34.
        const auto value = std::fmod (position + 0.17f * (float) index++, 1.0f);
        const auto frame = juce::jlimit (0, frames - 1, (int) std::lround (value * (float) (frames - 1)));
        // The size is rounded before the zoom is applied, so proportions stay the same at each
        // zoom: 256 * 0.65 = 166.4 becomes 166, then 249 at 1.5.
        const auto size = std::round ((float) format.frameSize * format.drawnScale) * zoom;
        const auto centre = juce::Point<float> (seat.centre.x, seat.centre.y - bandTop) * zoom;
        g.setImageResamplingQuality (juce::Graphics::mediumResamplingQuality);
        // Images are drawn with the opacity of the current colour. Without this reset the first
        // knob would inherit the faint alpha of the column shading.
        g.setOpacity (1.0f);
        g.drawImage (strip.getClippedImage ({ 0, frame * strip.getWidth(), strip.getWidth(), strip.getWidth() }),
                     juce::Rectangle<float> (size, size).withCentre (centre));

        g.setColour (juce::Colours::white);
        g.setFont (font.withHeight (15.0f * zoom));
        g.drawText (seat.identifier, juce::Rectangle<float> (120.0f * zoom, 16.0f * zoom).withCentre (centre.translated (0.0f, captionOffset (seat.strip) * zoom)), juce::Justification::centred, false);
    }

    return image;
}

juce::Image ArtworkPreview::paintContactSheet (const juce::String& stripName, int frames) const
{
    const auto strip = find (stripName);
    const auto size = strip.getWidth();
    const auto columns = juce::jmin (frames, 16);
    // Rounds up so that a partly filled last row still gets space: 128 frames make 16 columns by 8
    // rows, 4 frames make 4 by 1. The frame count must be at least 1, since columns is the
    // divisor.
    const auto rows = (frames + columns - 1) / columns;
    juce::Image sheet (juce::Image::RGB, columns * size, rows * size, true);
    juce::Graphics g (sheet);
    g.fillAll (juce::Colour (0xff16224a));

    for (int i = 0; i < frames; ++i)
        g.drawImageAt (strip.getClippedImage ({ 0, i * size, size, size }), (i % columns) * size, (i / columns) * size);
    return sheet;
}

juce::String ArtworkPreview::writeAll (const juce::File& folder) const
{
    if (! folder.isDirectory() && ! folder.createDirectory())
        return "cannot create " + folder.getFullPathName();

    // Everything is painted before the first file is written. A failed write ends the run at once,
    // and files written before it stay.
    std::vector<ArtworkSet::Picture> out;
    out.push_back ({ "window-1x.png", paintWindow (1.0f, 0.1f) });
    out.push_back ({ "window-1.5x.png", paintWindow (1.5f, 0.6f) });
    for (const auto& name : { "Knob-256x256-128.png", "Knob-160x160-128.png", "Knob-128x128-128.png", "SmallKnob3-64x64-128.png" })
        out.push_back ({ juce::String ("sheet-") + name, paintContactSheet (name, 128) });
    out.push_back ({ "sheet-switchs_metal-64.png", paintContactSheet ("switchs_metal-64.png", 2) });
    out.push_back ({ "sheet-switchs_colour_metal-64.png", paintContactSheet ("switchs_colour_metal-64.png", 4) });

    for (const auto& p : out)
    {
        const auto bytes = ArtworkSet::encode (p.image);
        if (! folder.getChildFile (p.name).replaceWithData (bytes.getData(), bytes.getSize()))
            return "cannot write " + p.name;
    }
    return {};
}

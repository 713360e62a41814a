/*
 * Paints indicator lamps as stacked frames, one per colour and lit state. paintFrames allots each
 * state a square, and paintLamp fills it in a fixed order: shadow, then halo if lit, then the
 * body, each blended over the last in premultiplied form. shadeBody supplies the body's colour at
 * a point, choosing between bezel, gap and glass by distance from the centre. The feed and engine
 * strips differ only in the list of states they pass on.
 */
#include "LampStripPainter.h"

#include "ArtworkLayout.h"
#include "FloatCanvas.h"
#include "ImageEffects.h"
#include "MetalShading.h"

#include <cmath>

namespace
{
using MetalShading::Colour3;

// Each default is computed from members above it, so the declaration order must be kept.
struct LampGeometry
{
    float centre = 0.5f * (float) LampStripPainter::frameSize;
    float radius = centre * ArtworkLayout::formatOf (ArtworkLayout::Strip::lamp).bodyFraction;
    float bezelInner = radius * 0.70f;
    float jewel = radius * 0.64f;
    float safe = centre * ArtworkLayout::safeFraction;
};

/** Straight colour and coverage of the lamp body at (dx, dy) from its centre. */
FloatCanvas::Pixel shadeBody (const LampGeometry& k, float dx, float dy, juce::Colour colour, bool lit)
{
    const auto r = std::sqrt (dx * dx + dy * dy);
    if (r > k.radius)
        return {};

    // Keeps the division defined at the exact centre.
    const auto safeR = std::fmax (r, 1.0e-4f);
    const MetalShading::Vector radial { dx / safeR, dy / safeR, 0.0f };
    const Colour3 e { colour.getFloatRed(), colour.getFloatGreen(), colour.getFloatBlue() };
    Colour3 c;

    if (r >= k.bezelInner)
    {
        // Chrome bezel, rounded outward, catching some of the lamp's light.
        const auto u = (r - k.bezelInner) / (k.radius - k.bezelInner);
        // The slope goes from -1.1, facing the glass, to 1.5, facing outward, and is level at
        // about u = 0.42, which gives the ring its rounded section.
        const auto tilt = -1.1f + 2.6f * u;
        auto m = MetalShading::polishedSilver();
        m.albedo = { 0.62f, 0.64f, 0.68f };
        const auto n = MetalShading::normalised ({ radial.x * tilt, radial.y * tilt, 1.0f });
        c = MetalShading::shade (m, n, radial);
        // Lamp light is strongest next to the glass and gone at the outer edge; an unlit lamp adds
        // none.
        const auto spill = lit ? 0.38f * (1.0f - u) : 0.0f;
        c = { c.r + e.r * spill, c.g + e.g * spill, c.b + e.b * spill };
    }
    else if (r >= k.jewel)
    {
        c = { 0.03f, 0.03f, 0.035f }; // the gap between bezel and glass
    }
    else
    {
        const auto q = r / k.jewel;
        // The glass bulges: z falls from 1 at the centre to 0.5 at its rim as the normal leans
        // outward.
        const auto z = std::sqrt (std::fmax (0.05f, 1.0f - 0.75f * q * q));
        const auto n = MetalShading::normalised ({ dx / k.jewel * 0.8f, dy / k.jewel * 0.8f, z });
        const auto l = MetalShading::light();
        // Halfway between the light and a viewer looking straight down, so the glint peaks where
        // the glass would mirror the light upward.
        const auto h = MetalShading::normalised ({ l.x, l.y, l.z + 1.0f });
        // The high power keeps the highlight small: a dot product of 0.95 already drops to about
        // 0.03.
        const auto glint = std::pow (std::fmax (0.0f, MetalShading::dot (n, h)), 70.0f);

        if (lit)
        {
            // Bright body, a hot core slightly below centre where the filament sits.
            const auto cy = dy - 0.12f * k.jewel;
            // A Gaussian with a spread of 0.30 of the glass radius. It is added equally to all
            // three channels, so the middle bleaches towards white.
            const auto core = std::exp (-(dx * dx + cy * cy) / (2.0f * 0.30f * k.jewel * 0.30f * k.jewel));
            // The lamp's own colour dims from full at the centre to 0.62 at the rim.
            const auto body = 0.62f + 0.38f * (1.0f - q * q);
            c = { e.r * body + core * 0.75f, e.g * body + core * 0.75f, e.b * body + core * 0.75f };
        }
        else
        {
            // Smoky glass: the colour barely there, a faint reflection low down.
            const auto low = juce::jlimit (0.0f, 1.0f, (dy / k.jewel - 0.2f) * 1.6f) * (1.0f - q * q);
            // The tint is 0.10 over the upper glass and rises by at most 0.16 in the low
            // reflection.
            c = { 0.05f + e.r * (0.10f + 0.16f * low), 0.055f + e.g * (0.10f + 0.16f * low), 0.065f + e.b * (0.10f + 0.16f * low) };
        }

        // Added for lit and unlit glass alike, as it reflects outside light.
        c = { c.r + glint * 0.85f, c.g + glint * 0.85f, c.b + glint * 0.85f };
    }

    // Core and glint can push a channel well past 1, to about 1.7 for a full red. Clamping each
    // sample before averaging stops a few hot ones from outweighing their neighbours.
    return { MetalShading::clamp01 (c.r), MetalShading::clamp01 (c.g), MetalShading::clamp01 (c.b), 1.0f };
}

void paintLamp (FloatCanvas& canvas, int top, juce::Colour colour, bool lit)
{
    const LampGeometry k;
    const auto size = LampStripPainter::frameSize;
    const auto shadow = ImageEffects::discShadow (size, k.radius, k.safe);
    canvas.drawImage (shadow, 0, top);

    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x)
        {
            const auto cx = (float) x + 0.5f - k.centre, cy = (float) y + 0.5f - k.centre;
            const auto r = std::sqrt (cx * cx + cy * cy);
            auto& out = canvas.at (x, top + y);

            // Starts one pixel inside the rim so that the body's partly covered edge pixels blend
            // with the halo instead of the bare shadow.
            if (lit && r > k.radius - 1.0f && r < k.safe - 1.0f)
            {
                // Halo on the pedal around a lit lamp, gone before the safe radius.
                const auto fade = juce::jlimit (0.0f, 1.0f, (k.safe - 1.0f - r) / (0.25f * k.safe));
                // About 0.7 at the rim before the fade, dropping by a factor of e for every 0.26
                // of the body radius.
                const auto glow = 0.7f * std::exp (-(r - k.radius) / (0.26f * k.radius)) * fade;
                const auto keep = 1.0f - glow;
                // The glow acts as the halo's alpha, so the colour is multiplied by it before
                // blending.
                out = { colour.getFloatRed() * glow + out.r * keep, colour.getFloatGreen() * glow + out.g * keep, colour.getFloatBlue() * glow + out.b * keep, glow + out.a * keep };
            }

            // Beyond the reach of the samples the shadow and halo are final.
            if (r > k.radius + 1.5f)
                continue;

            constexpr int grid = 4;
            FloatCanvas::Pixel sum;
            for (int sy = 0; sy < grid; ++sy)
                for (int sx = 0; sx < grid; ++sx)
                {
                    // Sixteen samples spread evenly over the pixel smooth the rim, the gap and the
                    // glint.
                    const auto s = shadeBody (k, cx + ((float) sx + 0.5f) / grid - 0.5f, cy + ((float) sy + 0.5f) / grid - 0.5f, colour, lit);
                    sum = { sum.r + s.r * s.a, sum.g + s.g * s.a, sum.b + s.b * s.a, sum.a + s.a };
                }

            const auto w = 1.0f / (float) (grid * grid);
            // The share of samples that hit the body, which sets how much of the backdrop remains.
            const auto a = sum.a * w;
            const auto keep = 1.0f - a;
            out = { sum.r * w + out.r * keep, sum.g * w + out.g * keep, sum.b * w + out.b * keep, a + out.a * keep };
        }
}
} // namespace

// The order here is the frame order of the engine strip. The list is built on the first call and
// lives until the program ends, so the reference stays valid.
const std::vector<juce::Colour>& LampStripPainter::engineColours()
{
    static const std::vector<juce::Colour> colours { juce::Colour (0xffff9433), juce::Colour (0xff4dff8e), juce::Colour (0xff47a3ff), juce::Colour (0xffb56bff) };
    return colours;
}

juce::Colour LampStripPainter::feedColour() { return juce::Colour (0xff8ff3ff); }

// Each pair holds a colour and whether the lamp is lit; state i fills the rows from i * frameSize.
juce::Image LampStripPainter::paintFrames (const std::vector<std::pair<juce::Colour, bool>>& states)
{
    FloatCanvas canvas (frameSize, frameSize * (int) states.size());
    for (size_t i = 0; i < states.size(); ++i)
        paintLamp (canvas, (int) i * frameSize, states[i].first, states[i].second);
    return canvas.toImage (juce::Image::ARGB, 0);
}

juce::Image LampStripPainter::paintFeedStrip()
{
    // Frame 0 is dark and frame 1 is lit.
    return paintFrames ({ { feedColour(), false }, { feedColour(), true } });
}

juce::Image LampStripPainter::paintEngineStrip()
{
    std::vector<std::pair<juce::Colour, bool>> states;
    // One lit frame per colour; this strip holds no dark frame.
    for (const auto& c : engineColours())
        states.push_back ({ c, true });
    return paintFrames (states);
}

/*
 * Renders a turning knob by computing a colour for each point from its distance and angle to the
 * centre. geometryOf fixes the ring radii, shade colours one point, nearEdge decides which pixels
 * need many samples, and paintFrameInto averages those samples and lays them over a ready-made
 * shadow. The two public methods share that path, so a single frame matches a strip frame at the
 * same angle. The light does not turn with the knob: only the ridges and the pointer depend on the
 * angle.
 */
#include "KnobStripPainter.h"

#include "ArtworkRandom.h"
#include "FloatCanvas.h"
#include "ImageEffects.h"
#include "MetalShading.h"

#include <cmath>

namespace
{
using namespace ArtworkLayout;

// Zones are nested, chamfer < skirt < radius, and shade tests them from the outside in.
struct KnobGeometry
{
    float centre; // frame pixels; the frame is square
    float radius; // outer edge of the skirt
    float skirt; // where the knurled skirt starts
    float chamfer; // where the polished chamfer starts (cap edge)
    float pointerWidth;
    // A whole number, so the ridge pattern closes without a seam where atan2 jumps by a full turn.
    int ridges;
};

KnobGeometry geometryOf (Strip strip)
{
    const auto& f = formatOf (strip);
    const auto half = 0.5f * (float) f.frameSize;
    KnobGeometry k;
    k.centre = half;
    k.radius = half * f.bodyFraction;
    // Small knobs are mostly cap, so the pointer stays legible when drawn small.
    const auto small = strip == Strip::tiny;
    k.skirt = k.radius * (small ? 0.80f : 0.78f);
    k.chamfer = k.radius * (small ? 0.70f : 0.66f);
    // The floor keeps the pointer visible on small bodies: a tiny knob of radius 10 would get 1.3
    // pixels and gets 2.2 instead.
    k.pointerWidth = juce::jmax (2.2f, k.radius * (small ? 0.13f : 0.085f));
    k.ridges = small ? 20 : (strip == Strip::large ? 44 : 32);
    return k;
}

// The defaults make an empty sample fully transparent, which is what shade returns outside the
// body.
struct Sample
{
    float r = 0, g = 0, b = 0, a = 0;
};

const juce::Colour pointerColour { 0xff6fe6ff };

/** The colour of the knob at (x, y) relative to its centre, straight alpha. */
Sample shade (const KnobGeometry& k, float dx, float dy, float degrees)
{
    const auto r = std::sqrt (dx * dx + dy * dy);
    if (r > k.radius)
        return {};

    const auto turn = juce::degreesToRadians (degrees);
    // Unit vector towards the pointer, with y growing downwards: 0 degrees gives (0, -1), straight
    // up, and 90 degrees gives (1, 0), to the right.
    const juce::Point<float> pointer { std::sin (turn), -std::cos (turn) };
    // Coordinates in the pointer's own frame: distance along its direction, negative behind the
    // centre, and unsigned distance from its axis.
    const auto along = dx * pointer.x + dy * pointer.y;
    const auto across = std::abs (-dx * pointer.y + dy * pointer.x);

    // Avoids dividing by zero at the exact centre, where the radial direction simply becomes zero.
    const auto safeR = juce::jmax (r, 1.0e-4f);
    const juce::Point<float> radial { dx / safeR, dy / safeR };
    const juce::Point<float> tangent { -radial.y, radial.x };

    MetalShading::Vector normal { 0, 0, 1 };
    MetalShading::Material material;

    if (r >= k.skirt)
    {
        // Knurled skirt: each ridge tilts its faces along the tangent.
        const auto phase = (float) k.ridges * (std::atan2 (dy, dx) - (turn - juce::MathConstants<float>::halfPi));
        // Runs from 0 at the skirt's inner edge to 1 at the rim. The rim starts to roll over at u
        // = 0.55, so u = 0.775 gives a roll of 0.5.
        const auto u = (r - k.skirt) / (k.radius - k.skirt);
        const auto roll = juce::jlimit (0.0f, 1.0f, (u - 0.55f) / 0.45f);
        // Ridges flatten towards the rim, where the slope keeps 40 percent of its strength, while
        // the outward lean in the normal grows from 0.12 to 1.72.
        const auto slope = std::sin (phase) * 0.6f * (1.0f - 0.6f * roll);
        normal = MetalShading::normalised ({ radial.x * (0.12f + 1.6f * roll * roll) + tangent.x * slope,
                                             radial.y * (0.12f + 1.6f * roll * roll) + tangent.y * slope,
                                             1.0f });
        material = MetalShading::darkAnodised();
        // The phase is measured from the pointer, so the ridges turn with it; occlusion swings
        // between 0.72 in the grooves and 1 on the crests.
        material.occlusion = 0.72f + 0.28f * (0.5f + 0.5f * std::cos (phase));
    }
    else if (r >= k.chamfer)
    {
        // The outward tilt steepens from 0.55 at the cap to 1.05 at the skirt.
        const auto u = (r - k.chamfer) / (k.skirt - k.chamfer);
        const auto tilt = 0.55f + 0.5f * u;
        normal = MetalShading::normalised ({ radial.x * tilt, radial.y * tilt, 1.0f });
        material = MetalShading::polishedSilver();
    }
    else
    {
        // A slight dome: flat at the centre, leaning outward by 0.18 at the cap's edge.
        const auto dome = 0.18f * r / k.chamfer;
        normal = MetalShading::normalised ({ radial.x * dome, radial.y * dome, 1.0f });
        material = MetalShading::brushedSilver();
        // Lathe rings: fixed with the radius, so they do not turn.
        material.albedoScale = 0.97f + 0.03f * std::sin (r * 1.7f);
        material.anisotropy = 0.22f;
    }

    auto c = MetalShading::shade (material, normal, { radial.x, radial.y, 0.0f });

    // The pointer: an aqua inlay on the cap, and a notch through the skirt.
    const auto inlay = (r < k.chamfer && along > k.chamfer * 0.16f && along < k.chamfer * 0.9f)
                       || (r >= k.skirt && along > 0.0f && r < k.radius * 0.985f);
    // The notch is wider than the inlay: a pointer width of 4 gives half widths of 2.48 and 2. The
    // chamfer between them stays unpainted.
    const auto halfWidth = r >= k.skirt ? 0.62f * k.pointerWidth : 0.5f * k.pointerWidth;
    if (inlay && across < halfWidth + 0.9f)
    {
        // A dark engraved edge around the bright paint keeps it legible on silver.
        const auto edge = 0.35f;
        c = { c.r * edge, c.g * edge, c.b * edge };
        if (across < halfWidth)
        {
            // Paint is brightest on the axis and falls to 0.86 at its sides.
            const auto lit = 0.86f + 0.14f * juce::jlimit (0.0f, 1.0f, 1.0f - across / halfWidth);
            c = { pointerColour.getFloatRed() * lit, pointerColour.getFloatGreen() * lit, pointerColour.getFloatBlue() * lit };
        }
    }

    return { c.r, c.g, c.b, 1.0f };
}

// Tells whether a pixel may straddle a ring boundary or the pointer. It must stay in step with
// shade: a new or wider hard edge there needs covering here, or it will look jagged.
bool nearEdge (const KnobGeometry& k, float dx, float dy, float degrees)
{
    const auto r = std::sqrt (dx * dx + dy * dy);
    const auto close = [] (float a, float b)
    { return std::abs (a - b) < 1.3f; };
    if (close (r, k.radius) || close (r, k.skirt) || close (r, k.chamfer))
        return true;

    const auto turn = juce::degreesToRadians (degrees);
    const auto along = dx * std::sin (turn) - dy * std::cos (turn);
    const auto across = std::abs (dx * std::cos (turn) + dy * std::sin (turn));
    // The band is wider than the widest notch plus its dark border, and it starts just behind the
    // centre.
    return along > -1.5f && across < k.pointerWidth + 2.5f;
}

void paintFrameInto (FloatCanvas& canvas, int top, Strip strip, const KnobGeometry& k, const FloatCanvas& shadow, float degrees)
{
    const auto size = formatOf (strip).frameSize;
    constexpr int grid = 4;

    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x)
        {
            auto& out = canvas.at (x, top + y);
            // Every pixel starts as a copy of the shadow, so the body is blended over it and
            // pixels outside the knob need no more work.
            out = shadow.at (x, y);

            const auto cx = (float) x + 0.5f - k.centre, cy = (float) y + 0.5f - k.centre;
            // The 1.5 pixel allowance keeps rim pixels whose centres lie just outside but whose
            // samples may still hit the body.
            if (std::sqrt (cx * cx + cy * cy) > k.radius + 1.5f)
                continue;

            Sample sum;
            const auto edge = nearEdge (k, cx, cy, degrees);
            const auto n = edge ? grid : 1;

            for (int sy = 0; sy < n; ++sy)
                for (int sx = 0; sx < n; ++sx)
                {
                    // Four steps give offsets of -0.375, -0.125, 0.125 and 0.375, centred on the
                    // pixel; a single sample sits at the middle.
                    const auto ox = edge ? ((float) sx + 0.5f) / (float) n - 0.5f : 0.0f;
                    const auto oy = edge ? ((float) sy + 0.5f) / (float) n - 0.5f : 0.0f;
                    const auto s = shade (k, cx + ox, cy + oy, degrees);
                    // Weighting by alpha keeps transparent samples from darkening the rim.
                    sum.r += s.r * s.a;
                    sum.g += s.g * s.a;
                    sum.b += s.b * s.a;
                    sum.a += s.a;
                }

            const auto weight = 1.0f / (float) (n * n);
            const auto a = sum.a * weight;
            if (a <= 0.0f)
                continue;

            // The averaged colour is already premultiplied, so only the backdrop is scaled: 12 of
            // 16 samples on the body give a = 0.75 and keep a quarter of the shadow.
            const auto keep = 1.0f - a;
            out.r = sum.r * weight + out.r * keep;
            out.g = sum.g * weight + out.g * keep;
            out.b = sum.b * weight + out.b * keep;
            out.a = a + out.a * keep;
        }
}
} // namespace

juce::Image KnobStripPainter::paintStrip (Strip strip)
{
    const auto size = formatOf (strip).frameSize;
    const auto k = geometryOf (strip);
    // Independent of the pointer angle, so one shadow serves all the frames.
    const auto shadow = FloatCanvas::fromImage (ImageEffects::discShadow (size, k.radius, safeFraction * 0.5f * (float) size));

    FloatCanvas canvas (size, size * numFrames);
    for (int frame = 0; frame < numFrames; ++frame)
        paintFrameInto (canvas, frame * size, strip, k, shadow, frameDegrees (frame));

    return canvas.toImage (juce::Image::ARGB, 0);
}

juce::Image KnobStripPainter::paintFrame (Strip strip, float degrees)
{
    const auto size = formatOf (strip).frameSize;
    const auto k = geometryOf (strip);
    FloatCanvas canvas (size, size);
    paintFrameInto (canvas, 0, strip, k, FloatCanvas::fromImage (ImageEffects::discShadow (size, k.radius, safeFraction * 0.5f * (float) size)), degrees);
    return canvas.toImage (juce::Image::ARGB, 0);
}

/*
 * Paints the background picture: a night sky, the things lying behind the pedal, and the pedal
 * itself. The pedal is built as a separate transparent layer of full picture size, first the
 * shaded enclosure, then the print, then the hardware, and is laid over the sky and props at the
 * end. Layout positions are in window units and are converted to picture pixels before anything is
 * drawn. The enclosure and the print share one list of knob seats, so the wells and the holes cut
 * in the print line up. Noise and random marks come from fixed seeds, so their order of use is
 * part of the picture.
 */
#include "ScenePainter.h"

#include "ArtworkLayout.h"
#include "ArtworkRandom.h"
#include "FloatCanvas.h"
#include "IllustrationPainter.h"
#include "ImageEffects.h"
#include "LetteringPainter.h"
#include "MetalShading.h"
#include "Palette.h"

#include <cmath>

namespace
{
using namespace ArtworkLayout;
using MetalShading::Colour3;

constexpr int W = pictureWidth, H = pictureHeight;

// Eases from 0 at e0 to 1 at e1, flat at both ends and clamped outside. The two edges must differ,
// since their distance is the divisor.
float smoothstep (float e0, float e1, float x)
{
    const auto t = juce::jlimit (0.0f, 1.0f, (x - e0) / (e1 - e0));
    return t * t * (3.0f - 2.0f * t);
}

Colour3 mix (Colour3 a, Colour3 b, float t) { return { a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t }; }
Colour3 toColour3 (juce::Colour c) { return { c.getFloatRed(), c.getFloatGreen(), c.getFloatBlue() }; }

/** Smooth value noise on a unit lattice, and its sum over octaves. */
float valueNoise (float x, float y, std::uint32_t salt)
{
    // Rounding down, not toward zero, keeps the fraction between 0 and 1 for negative coordinates
    // too.
    const auto xi = (int) std::floor (x), yi = (int) std::floor (y);
    const auto fx = x - (float) xi, fy = y - (float) yi;
    // The eased weights have no slope at the lattice points, so neighbouring cells join without a
    // crease.
    const auto sx = fx * fx * (3.0f - 2.0f * fx), sy = fy * fy * (3.0f - 2.0f * fy);
    const auto v00 = ArtworkRandom::hash (xi, yi, salt), v10 = ArtworkRandom::hash (xi + 1, yi, salt);
    const auto v01 = ArtworkRandom::hash (xi, yi + 1, salt), v11 = ArtworkRandom::hash (xi + 1, yi + 1, salt);
    return (v00 + (v10 - v00) * sx) + ((v01 + (v11 - v01) * sx) - (v00 + (v10 - v00) * sx)) * sy;
}

float fbm (float x, float y, std::uint32_t salt)
{
    float sum = 0.0f, amplitude = 0.5f;
    for (int octave = 0; octave < 5; ++octave)
    {
        // Each octave has its own salt, 101 apart. The sky's two fields start at 11 and 29, so
        // none of their octaves share a lattice.
        sum += amplitude * valueNoise (x, y, salt + (std::uint32_t) octave * 101u);
        // The factor just over 2 and the shift keep the lattices of successive octaves from lining
        // up, which would show as a grid.
        x = x * 2.03f + 17.1f;
        y = y * 2.03f + 5.3f;
        amplitude *= 0.5f;
    }
    // The five amplitudes add up to 0.96875, so this brings the sum back to about the range of a
    // single octave.
    return sum / 0.97f;
}

juce::Rectangle<float> pedalArea() { return toPicture (pedalInWindow()); }
constexpr float cornerRadius = 50.0f;
constexpr float bevelWidth = 30.0f;

/** Signed distance to the pedal's outline (negative inside). */
float pedalDistance (float x, float y)
{
    // Measures from an inner box that passes through the corner centres, then takes off the corner
    // radius. Halfway up the right edge qx is 50, giving 50 - 50 = 0; 30 pixels further in it is
    // 20 - 50 = -30, which is where the bevel ends.
    const auto area = pedalArea();
    const auto qx = std::abs (x - area.getCentreX()) - (0.5f * area.getWidth() - cornerRadius);
    const auto qy = std::abs (y - area.getCentreY()) - (0.5f * area.getHeight() - cornerRadius);
    const auto ox = std::fmax (qx, 0.0f), oy = std::fmax (qy, 0.0f);
    // The first term covers points beyond the inner box, corners included. The second takes over
    // inside it, so the distance goes on falling toward the middle.
    return std::sqrt (ox * ox + oy * oy) + std::fmin (std::fmax (qx, qy), 0.0f) - cornerRadius;
}

/** The enamel: deep sea at the left, indigo in the middle, violet night at
    the right, a little brighter toward the top where the light falls. */
Colour3 enamelAt (float x, float y)
{
    const auto area = pedalArea();
    const auto u = juce::jlimit (0.0f, 1.0f, (x - area.getX()) / area.getWidth());
    const auto v = juce::jlimit (0.0f, 1.0f, (y - area.getY()) / area.getHeight());
    const Colour3 sea { 0.050f, 0.205f, 0.255f }, indigo { 0.085f, 0.125f, 0.290f }, night { 0.180f, 0.092f, 0.290f };
    // Both halves give plain indigo at u = 0.5, so there is no seam between them.
    auto c = u < 0.5f ? mix (sea, indigo, smoothstep (0.0f, 0.5f, u)) : mix (indigo, night, smoothstep (0.5f, 1.0f, u));
    // Runs from 1.12 at the top left to 0.74 at the bottom right.
    const auto light = 1.12f - 0.30f * v - 0.08f * u;
    return { c.r * light, c.g * light, c.b * light };
}

// A round well in the pedal's face. The lip is the width of the sloping ring just inside the rim;
// the flat floor fills the rest.
struct Seat
{
    juce::Point<float> centre; // picture pixels
    float radius; // the well's rim
    float lip;
    bool lamp;
};

std::vector<Seat> seats()
{
    std::vector<Seat> out;
    for (const auto& k : knobSeats)
    {
        const auto lamp = k.strip == Strip::lamp;
        const auto body = bodyRadiusInWindow (k.strip) * scale;
        // A knob body of 50 pixels gets a rim of 57.5 and a lip of about 8; a lamp of that size
        // gets a rim of 61. The scale marks in paintPrint repeat the knob formula, so the two must
        // change together.
        const auto rim = body * (lamp ? 1.16f : 1.09f) + 3.0f;
        out.push_back ({ toPicture (k.centre), rim, juce::jmax (4.0f, rim * 0.14f), lamp });
    }
    return out;
}

juce::Path pedalOutline (float inset = 0.0f)
{
    juce::Path p;
    // The corner radius shrinks along with the inset, which keeps the inner outline parallel to
    // the outer one. An inset has to stay below the corner radius of 50.
    p.addRoundedRectangle (pedalArea().reduced (inset), cornerRadius - inset);
    return p;
}
} // namespace

ScenePainter::ScenePainter (const ArtworkFont& f) : font (f) {}

//==============================================================================
juce::Image ScenePainter::paintSky() const
{
    // Works in floating point, so haze and stars can add up freely before the one conversion to
    // pixels at the end. The first loop sets every pixel; the glows are then added on top, so they
    // must come second.
    FloatCanvas sky (W, H);

    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
        {
            const auto fx = (float) x, fy = (float) y;
            const auto v = fy / (float) H;
            Colour3 c = mix ({ 0.010f, 0.013f, 0.032f }, { 0.026f, 0.032f, 0.070f }, v);

            // Sea-green haze low at the left, violet high at the right, and a
            // faint band of the galaxy rising between them.
            const auto cloud = fbm (fx / 330.0f, fy / 330.0f, 11u);
            const auto wisps = fbm (fx / 120.0f + 3.0f, fy / 120.0f, 29u);
            const auto teal = std::exp (-((fx - 220.0f) * (fx - 220.0f) + (fy - 860.0f) * (fy - 860.0f)) / (2.0f * 560.0f * 560.0f));
            const auto purple = std::exp (-((fx - 1700.0f) * (fx - 1700.0f) + (fy - 160.0f) * (fy - 160.0f)) / (2.0f * 620.0f * 620.0f));
            // Distance in pixels from the line y = 900 - 0.4167x. The divisor 1.083 is the length
            // of (0.4167, 1), without which the band would come out narrower than its 190 says.
            const auto bandDistance = (fx * 0.4167f + fy - 900.0f) / 1.083f;
            const auto band = std::exp (-bandDistance * bandDistance / (2.0f * 190.0f * 190.0f));
            // Squaring the cloud deepens the gaps between bright patches. With both noises at 0.5
            // the density is 0.25 x 1.0 = 0.25.
            const auto density = cloud * cloud * (0.6f + 0.8f * wisps);

            c.r += density * (teal * 0.070f + purple * 0.190f + band * 0.075f);
            c.g += density * (teal * 0.235f + purple * 0.060f + band * 0.075f);
            c.b += density * (teal * 0.265f + purple * 0.300f + band * 0.145f);

            auto& p = sky.at (x, y);
            p = { c.r, c.g, c.b, 1.0f };
        }

    // All the stars draw from this one sequence. Adding, removing or reordering a draw in the loop
    // changes every star after it.
    ArtworkRandom random (0x5eedu);
    for (int i = 0; i < 2600; ++i)
    {
        auto x = random.between (0.0f, (float) W);
        auto y = random.between (0.0f, (float) H);
        if (i % 3 == 0)
        {
            // Crowd a third of them along the band.
            const auto along = random.between (-200.0f, 2200.0f);
            // Three draws summed give a bell shape, so the stars gather near the band's middle and
            // thin out toward 390 pixels on either side.
            const auto off = (random.nextFloat() + random.nextFloat() + random.nextFloat() - 1.5f) * 260.0f;
            x = along + off * 0.385f;
            // The factors 0.385 and 0.923 form the unit vector square to the band, so the offset
            // moves a star straight away from its line. They must follow the slope used for the
            // haze.
            y = 900.0f - along * 0.4167f + off * 0.923f;
        }

        // The seventh power makes bright stars rare: a draw of 0.5 gives less than 0.01, and it
        // takes more than about 0.82 to pass the 0.25 needed for a halo.
        const auto m = std::pow (random.nextFloat(), 7.0f);
        const auto warmth = random.nextFloat();
        // Squaring the warmth leaves most stars near the cool tint.
        const auto tint = mix ({ 0.72f, 0.84f, 1.0f }, { 1.0f, 0.90f, 0.76f }, warmth * warmth);
        const juce::Colour colour = juce::Colour::fromFloatRGBA (tint.r, tint.g, tint.b, 1.0f);
        const auto sigma = 0.5f + 1.0f * m + 0.25f * random.nextFloat();
        const auto gain = 0.10f + 0.45f * random.nextFloat() * random.nextFloat() + 2.4f * m;
        sky.addGlow (x, y, sigma, colour, gain);
        // The halo is seven times as wide but has only 3% of the gain, so it reads as a faint
        // bloom.
        if (m > 0.25f)
            sky.addGlow (x, y, sigma * 7.0f, colour, gain * 0.03f);
    }

    return sky.toImage (juce::Image::RGB, 0x51a7u);
}

// Draws from back to front: shadow, cables, plugs, then the cat on its moon. The pedal layer goes
// over all of it later.
void ScenePainter::paintSceneProps (juce::Graphics& g) const
{
    // The pedal's own shadow, deep and soft.
    ImageEffects::drawBlurred (g, pedalOutline(), juce::Colours::black.withAlpha (0.55f), 40.0f, { 0, 8 });
    // A tighter, darker shadow pushed right and down, away from the light at the upper left.
    ImageEffects::drawBlurred (g, pedalOutline(), juce::Colours::black.withAlpha (0.85f), 12.0f, { 10, 18 });

    // Cables from the two side jacks, out under the meter columns.
    struct Cable
    {
        juce::Point<float> a, c1, c2, b; // window pixels
    };
    // The cables start at x = 128 and 872, inside the strain reliefs, which run from 141 to 120
    // and from 859 to 880. The plugs are painted afterwards and hide the cut ends.
    const Cable cables[] = { { { 128.0f, 200.0f }, { 92.0f, 200.0f }, { 72.0f, 262.0f }, { -14.0f, 318.0f } },
                             { { 872.0f, 200.0f }, { 910.0f, 200.0f }, { 936.0f, 160.0f }, { 1014.0f, 142.0f } } };

    for (const auto& cable : cables)
    {
        juce::Path p;
        p.startNewSubPath (cable.a);
        p.cubicTo (cable.c1, cable.c2, cable.b);
        const auto body = IllustrationPainter::stroke (p, 9.5f, false);
        ImageEffects::drawBlurred (g, body, juce::Colours::black.withAlpha (0.7f), 10.0f, { 8, 16 });
        g.setColour (juce::Colour (0xff0b0c12));
        g.fillPath (body);

        // Round rubber: a sheen along the upper side, lit like everything else.
        auto sheenPath = p;
        // Moves the highlight up and to the left, toward the light.
        sheenPath.applyTransform (juce::AffineTransform::translation (-1.1f, -1.8f));
        juce::Path sheen = IllustrationPainter::stroke (sheenPath, 2.6f, false);
        ImageEffects::drawBlurred (g, sheen, juce::Colour (0xff8d97b8).withAlpha (0.55f), 2.2f);
    }

    // Jack plugs: chrome collar, then the black strain relief.
    for (const auto side : { -1.0f, 1.0f })
    {
        // Everything on a plug is measured from this edge, with side giving the direction outward,
        // so both plugs come from the same code.
        const auto edge = side < 0 ? 163.0f : 837.0f;
        const auto collarEnd = edge + side * 22.0f;
        const auto reliefEnd = collarEnd + side * 21.0f;

        juce::Path relief;
        relief.startNewSubPath (collarEnd, 193.0f);
        // Tapers from 14 units high at the collar to 9.6 at the far end, just enough to take the
        // 9.5 wide cable.
        relief.lineTo (reliefEnd, 195.2f);
        relief.lineTo (reliefEnd, 204.8f);
        relief.lineTo (collarEnd, 207.0f);
        relief.closeSubPath();
        const auto reliefPic = IllustrationPainter::toPicture (relief);
        g.setGradientFill (juce::ColourGradient (juce::Colour (0xff3a3d48), 0.0f, toPictureY (193.0f), juce::Colour (0xff08090c), 0.0f, toPictureY (207.0f), false));
        g.fillPath (reliefPic);

        juce::Path collar;
        // On the left the collar spans 141 to 169, on the right 831 to 859. Taking the smaller and
        // larger x keeps the rectangle's left before its right on both sides.
        collar.addRoundedRectangle (juce::Rectangle<float>::leftTopRightBottom (juce::jmin (edge - side * 6.0f, collarEnd), 191.5f, juce::jmax (edge - side * 6.0f, collarEnd), 208.5f),
                                    2.5f);
        juce::ColourGradient chrome (juce::Colour (0xffe9edf6), 0.0f, toPictureY (191.5f), juce::Colour (0xff3b3f4a), 0.0f, toPictureY (208.5f), false);
        chrome.addColour (0.35, juce::Colour (0xfff8fbff));
        chrome.addColour (0.55, juce::Colour (0xff8f95a6));
        chrome.addColour (0.8, juce::Colour (0xff5a5f6d));
        g.setGradientFill (chrome);
        g.fillPath (IllustrationPainter::toPicture (collar));
        // Knurled grip rings on the collar.
        for (int i = 1; i < 5; ++i)
        {
            // Starting from the smaller x puts the rings at 146, 150, 154 and 158 on the left plug
            // and at 842 to 854 on the right, all on the visible part of the collar.
            const auto x = toPictureX (juce::jmin (edge, collarEnd) + 4.0f * (float) i + 1.0f);
            g.setColour (juce::Colours::black.withAlpha (0.28f));
            g.fillRect (juce::Rectangle<float> (x, toPictureY (192.0f), 2.0f, toPictureY (208.0f) - toPictureY (192.0f)));
        }
    }

    // Hands the context back as it was, whatever the illustration does to its clip, colour or
    // transform.
    juce::Graphics::ScopedSaveState state (g);
    IllustrationPainter art (g);
    art.drawCatOnMoon();
}

//==============================================================================
void ScenePainter::paintEnclosure (juce::Image& pedal) const
{
    // Shades the body pixel by pixel and replaces whatever image was passed in. The canvas has the
    // size of the whole picture, so the layer can be drawn at 0, 0 without an offset.
    FloatCanvas canvas (W, H);
    const auto area = pedalArea();
    const auto wells = seats();
    // The black albedo and the full occlusion only fill their places; both are set again for each
    // pixel.
    auto enamel = MetalShading::Material { { 0, 0, 0 }, 1.0f, 0.62f, 0.5f, 0.45f, 42.0f, 0.0f, 0.05f, 1.0f };

    // One pixel extra on each side takes in the soft edge. Nothing here clips to W and H, so the
    // pedal has to lie within the picture.
    const auto x0 = (int) std::floor (area.getX()) - 1, x1 = (int) std::ceil (area.getRight()) + 1;
    const auto y0 = (int) std::floor (area.getY()) - 1, y1 = (int) std::ceil (area.getBottom()) + 1;

    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x)
        {
            const auto fx = (float) x + 0.5f, fy = (float) y + 0.5f;
            const auto d = pedalDistance (fx, fy);
            // A ramp one pixel wide across the outline: full half a pixel inside, half on the
            // line, nothing half a pixel outside.
            const auto coverage = juce::jlimit (0.0f, 1.0f, 0.5f - d);
            if (coverage <= 0.0f)
                continue;

            enamel.albedo = enamelAt (fx, fy);
            MetalShading::Vector normal { 0, 0, 1 };
            float occlusion = 1.0f;

            // The enclosure's rounded edge: steep at the outline, flat on top.
            const auto t = juce::jlimit (0.0f, 1.0f, -d / bevelWidth);
            // Here t is 0 at the outline and 1 from 30 pixels inward, where the face is flat and
            // keeps the normal pointing at the viewer.
            if (t < 1.0f)
            {
                // The change in distance across one pixel gives the direction straight out from
                // the nearest edge, around the corners as well.
                const auto gx = pedalDistance (fx + 0.5f, fy) - pedalDistance (fx - 0.5f, fy);
                const auto gy = pedalDistance (fx, fy + 0.5f) - pedalDistance (fx, fy - 0.5f);
                const auto s = 1.0f - t;
                // The slope of a quarter circle: 0 where the bevel meets the face, 0.75 at s =
                // 0.6. At the outline it would be infinite, so the 0.02 prevents a division by
                // zero and the cap holds it at 3.2.
                const auto slope = juce::jmin (3.2f, s / std::sqrt (juce::jmax (0.02f, 1.0f - s * s)));
                normal = MetalShading::normalised ({ gx * slope, gy * slope, 1.0f });
                occlusion = 0.8f + 0.2f * t;
            }

            // Knob seats sunk into the face.
            for (const auto& seat : wells)
            {
                const auto dx = fx - seat.centre.x, dy = fy - seat.centre.y;
                const auto r = std::sqrt (dx * dx + dy * dy);
                if (r > seat.radius + 1.0f)
                    continue;

                // The lower limit on r avoids dividing by zero at the exact centre, where the
                // direction becomes 0.
                const auto rx = dx / juce::jmax (r, 1.0e-3f), ry = dy / juce::jmax (r, 1.0e-3f);
                // Two masks split the well. With a rim of 57.5 and a lip of 8, inLip is about 1
                // between 49.5 and 57.5 and onFloor is 1 inside that, each fading over 1.6 pixels.
                const auto inLip = smoothstep (seat.radius - seat.lip - 0.8f, seat.radius - seat.lip + 0.8f, r) * (1.0f - smoothstep (seat.radius - 0.8f, seat.radius + 0.8f, r));
                const auto onFloor = 1.0f - smoothstep (seat.radius - seat.lip - 0.8f, seat.radius - seat.lip + 0.8f, r);
                // The lip slopes down toward the centre.
                normal = MetalShading::normalised ({ normal.x * (1.0f - inLip) - rx * 1.1f * inLip, normal.y * (1.0f - inLip) - ry * 1.1f * inLip, 1.0f });
                const auto floorShade = seat.lamp ? 0.42f : 0.5f;
                const auto wall = smoothstep (0.55f * seat.radius, seat.radius - seat.lip, r);
                // A knob's floor keeps 0.5 of the light in the middle and 0.5 x 0.65 = 0.325
                // beside the lip, as if the wall shaded it. Off the floor the factor is 1.
                occlusion *= 1.0f - onFloor * (1.0f - floorShade * (1.0f - 0.35f * wall));
            }

            enamel.occlusion = occlusion;
            auto c = MetalShading::shade (enamel, normal);

            // Clear-coat sheen where the key light falls, and metal flake: the
            // shimmer in the paint.
            if (t >= 1.0f)
            {
                // Only the flat face gets sheen and flake; on the bevel they would blur the
                // shading that makes it look round.
                const auto sx = (fx - 620.0f) / 520.0f, sy = (fy - 160.0f) / 330.0f;
                const auto sheen = 0.045f * std::exp (-(sx * sx + sy * sy));
                c = { c.r + sheen * 0.8f, c.g + sheen * 0.9f, c.b + sheen };
                // The flake depends on the pixel's position, not on a running sequence, so the
                // order of the loop doesn't matter. The different salts keep flake, brightness and
                // grain from following one another.
                const auto flake = ArtworkRandom::hash (x, y, 77u);
                if (flake < 0.006f)
                {
                    const auto bright = 0.05f + 0.16f * ArtworkRandom::hash (x, y, 78u);
                    const auto tint = mix (toColour3 (Palette::aqua), toColour3 (Palette::lavender), (fx - area.getX()) / area.getWidth());
                    // Scaling by occlusion dims the flakes down in the wells along with the paint.
                    c = { c.r + bright * tint.r * occlusion, c.g + bright * tint.g * occlusion, c.b + bright * tint.b * occlusion };
                }
            }
            const auto grain = (ArtworkRandom::hash (x, y, 79u) - 0.5f) * 0.012f;
            // Sheen and flakes were added after shading and can pass 1, so the clamp has to come
            // last.
            c = { MetalShading::clamp01 (c.r + grain), MetalShading::clamp01 (c.g + grain), MetalShading::clamp01 (c.b + grain) };

            auto& p = canvas.at (x, y);
            // The colour is multiplied by its coverage to match the alpha, so edge pixels blend
            // without a fringe.
            p = { c.r * coverage, c.g * coverage, c.b * coverage, coverage };
        }

    pedal = canvas.toImage (juce::Image::ARGB, 0x9ed1u);
}

// Draws onto the enclosure, so that has to be painted first. The seats are cleared from the print
// alone, before the two are joined; cutting the pedal itself would leave holes in it.
void ScenePainter::paintPrint (juce::Image& pedal) const
{
    // Printed on a layer of its own, kept out of the knob seats.
    juce::Image print (juce::Image::ARGB, W, H, true);
    {
        juce::Graphics g (print);
        // The clip lies 36 pixels in, so all print stays on the flat face, 6 pixels clear of the
        // bevel.
        g.reduceClipRegion (pedalOutline (bevelWidth + 6.0f));

        // Ripples spreading from the pitch knob: water at the left, orbits at the right.
        const auto centre = toPicture (knobSeats[0].centre);
        for (int i = 0; i < 14; ++i)
        {
            // The spacing widens as the rings go out: 150, 217, 290 and so on up to 1489, while
            // the ink fades from 0.16 to about 0.01.
            const auto r = 150.0f + 64.0f * (float) i + 6.0f * (float) (i * i) * 0.5f;
            const auto alpha = 0.16f * std::exp (-(float) i * 0.2f);
            juce::ColourGradient inks (Palette::aqua.withAlpha (alpha), centre.x - r, centre.y, Palette::lavender.withAlpha (alpha), centre.x + r, centre.y, false);
            inks.addColour (0.5, juce::Colour (0xff9fb8ff).withAlpha (alpha * 0.5f));
            g.setGradientFill (inks);
            g.drawEllipse (juce::Rectangle<float> (2.0f * r, 2.0f * r * 0.985f).withCentre (centre), 1.6f);
        }

        // Faint printed stars on the night side, rising bubbles on the sea side.
        ArtworkRandom random (0x0a57u);
        const auto area = pedalArea();
        for (int i = 0; i < 140; ++i)
        {
            const auto u = random.nextFloat();
            const auto x = area.getX() + area.getWidth() * (0.08f + 0.9f * u);
            const auto y = area.getY() + area.getHeight() * random.between (0.06f, 0.94f);
            const auto size = 1.2f + 2.6f * std::pow (random.nextFloat(), 3.0f);
            const auto nightSide = u > 0.55f;
            // The strip between the two sides stays empty. The draws for position and size are
            // already used by then, so a skipped mark still moves the sequence on.
            if (! nightSide && u > 0.35f)
                continue;
            if (nightSide)
            {
                g.setColour (juce::Colour (0xffe8e0ff).withAlpha (0.18f + 0.3f * random.nextFloat()));
                g.fillEllipse (juce::Rectangle<float> (size, size).withCentre ({ x, y }));
            }
            else
            {
                g.setColour (Palette::aqua.withAlpha (0.12f + 0.18f * random.nextFloat()));
                g.drawEllipse (juce::Rectangle<float> (size * 2.6f, size * 2.6f).withCentre ({ x, y }), 1.0f);
            }
        }

        // Scales around the knobs: eleven marks over the sweep, longer at the ends.
        for (const auto& k : knobSeats)
        {
            if (k.strip == Strip::lamp)
                continue;
            const auto c = toPicture (k.centre);
            const auto body = bodyRadiusInWindow (k.strip) * scale;
            // The knob's rim as in seats(), plus 5 pixels. The clearing below reaches 1.5 pixels
            // past the rim, so the marks aren't touched.
            const auto inner = body * 1.09f + 3.0f + 5.0f;
            const auto marks = k.strip == Strip::tiny ? 7 : 11;
            for (int i = 0; i < marks; ++i)
            {
                const auto deg = -0.5f * sweepDegrees + sweepDegrees * (float) i / (float) (marks - 1);
                const auto a = juce::degreesToRadians (deg);
                // The middle mark is long too: number 5 of 11, or 3 of 7, which points straight
                // up.
                const auto end = i == 0 || i == marks - 1 || i == marks / 2;
                const auto len = (end ? 0.16f : 0.09f) * body + 3.0f;
                // Angles count clockwise from the top, and y grows downward, hence the minus on
                // the cosine.
                const juce::Point<float> dir { std::sin (a), -std::cos (a) };
                const auto u = juce::jlimit (0.0f, 1.0f, (float) i / (float) (marks - 1));
                const auto ink = k.strip == Strip::large ? Palette::aqua.interpolatedWith (Palette::lavender, u) : Palette::mist;
                g.setColour (ink.withAlpha (end ? 0.85f : 0.55f));
                g.drawLine ({ c + dir * inner, c + dir * (inner + len) }, end ? 3.0f : 2.2f);
            }
        }

        // The pitch knob's arc: from the deep sea to space.
        {
            const auto c = toPicture (knobSeats[0].centre);
            const auto r = bodyRadiusInWindow (Strip::large) * scale * 1.09f + 3.0f + 30.0f;
            juce::Path arc;
            // The arc has its own limits of 135 degrees either way, so a change to sweepDegrees
            // moves the marks but not this line.
            arc.addCentredArc (c.x, c.y, r, r, 0.0f, juce::degreesToRadians (-135.0f), juce::degreesToRadians (135.0f), true);
            juce::Path band;
            juce::PathStrokeType (3.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded).createStrokedPath (band, arc);
            g.setGradientFill (juce::ColourGradient (Palette::aqua.withAlpha (0.7f), c.x - r, c.y, Palette::lavender.withAlpha (0.7f), c.x + r, c.y, false));
            g.fillPath (band);
        }

        IllustrationPainter art (g);
        art.drawJellyfish();
        art.drawSubmarine();
        art.drawBubble();
        art.drawRocket();
        art.drawStar();
        art.drawConstellation();

        // The title, between the pitch knob's caption and the lower knobs.
        LetteringPainter (font).drawStackedTitle (g, toPicture (juce::Rectangle<float>::leftTopRightBottom (398.0f, 317.0f, 596.0f, 375.0f)));
    }

    // Nothing printed reaches into the seats.
    {
        // Opened only after the block above has ended its graphics context, so all the drawing is
        // in the pixels before they are edited.
        juce::Image::BitmapData data (print, juce::Image::BitmapData::readWrite);
        for (const auto& seat : seats())
        {
            const auto r0 = seat.radius + 2.0f;
            for (int y = (int) (seat.centre.y - r0); y <= (int) (seat.centre.y + r0); ++y)
                for (int x = (int) (seat.centre.x - r0); x <= (int) (seat.centre.x + r0); ++x)
                {
                    const auto dx = (float) x + 0.5f - seat.centre.x, dy = (float) y + 0.5f - seat.centre.y;
                    // Clears the print up to half a pixel past the rim and keeps it whole from 1.5
                    // pixels, with a soft step between. The box of radius + 2 covers that step.
                    const auto keep = juce::jlimit (0.0f, 1.0f, std::sqrt (dx * dx + dy * dy) - seat.radius - 0.5f);
                    // A seat's box may reach past the picture, so each pixel is checked before its
                    // address is taken.
                    if (keep < 1.0f && x >= 0 && y >= 0 && x < W && y < H)
                        reinterpret_cast<juce::PixelARGB*> (data.getPixelPointer (x, y))->multiplyAlpha (keep);
                }
        }
    }

    juce::Graphics g (pedal);
    g.drawImageAt (print, 0, 0);
}

// Adds the screws, the footswitch and the lamp over the print. Positions and sizes are fixed here,
// the last two in window units and the screws from the pedal's corners.
void ScenePainter::paintHardware (juce::Graphics& g) const
{
    // Corner screws.
    const auto area = pedalArea();
    const auto inset = 42.0f;
    for (const auto& c : { area.getTopLeft() + juce::Point<float> { inset, inset }, area.getTopRight() + juce::Point<float> { -inset, inset }, area.getBottomLeft() + juce::Point<float> { inset, -inset }, area.getBottomRight() + juce::Point<float> { -inset, -inset } })
    {
        const auto r = 13.0f;
        juce::Path head;
        head.addEllipse (juce::Rectangle<float> (2.0f * r, 2.0f * r).withCentre (c));
        ImageEffects::drawBlurred (g, head, juce::Colours::black.withAlpha (0.6f), 3.0f, { 2, 3 });
        juce::ColourGradient metal (juce::Colour (0xffe6e9f2), c.x - r * 0.6f, c.y - r * 0.7f, juce::Colour (0xff4c505c), c.x + r * 0.7f, c.y + r * 0.8f, false);
        metal.addColour (0.45, juce::Colour (0xffa5abb9));
        g.setGradientFill (metal);
        g.fillPath (head);
        g.setColour (juce::Colour (0xff1b1d24).withAlpha (0.9f));
        juce::Path cross;
        cross.addRectangle (c.x - r * 0.62f, c.y - 1.6f, r * 1.24f, 3.2f);
        cross.addRectangle (c.x - 1.6f, c.y - r * 0.62f, 3.2f, r * 1.24f);
        // Turns the slots by about 20 degrees, the same on all four screws.
        cross.applyTransform (juce::AffineTransform::rotation (0.35f, c.x, c.y));
        g.fillPath (cross);
    }

    // The footswitch: a hex nut and a domed chrome button.
    {
        const auto c = toPicture (juce::Point<float> { 500.0f, 505.0f });
        juce::Path nut;
        for (int i = 0; i < 6; ++i)
        {
            const auto a = juce::MathConstants<float>::twoPi * (float) i / 6.0f + 0.26f;
            const juce::Point<float> p { c.x + 39.0f * std::cos (a), c.y + 39.0f * std::sin (a) };
            if (i == 0)
                nut.startNewSubPath (p);
            else
                nut.lineTo (p);
        }
        nut.closeSubPath();
        ImageEffects::drawBlurred (g, nut, juce::Colours::black.withAlpha (0.75f), 6.0f, { 5, 8 });
        juce::ColourGradient steel (juce::Colour (0xffd9dde8), c.x - 30.0f, c.y - 30.0f, juce::Colour (0xff3c404b), c.x + 30.0f, c.y + 30.0f, false);
        steel.addColour (0.5, juce::Colour (0xff8c93a3));
        g.setGradientFill (steel);
        g.fillPath (nut);
        g.setColour (juce::Colours::white.withAlpha (0.25f));
        g.strokePath (nut, juce::PathStrokeType (1.5f));

        const auto r = 29.0f;
        // The dome is shaded on a small canvas of 62 x 62 pixels, with 2 pixels to spare around a
        // radius of 29, so its centre is at 31.
        FloatCanvas dome ((int) (2 * r + 4), (int) (2 * r + 4));
        const auto m = MetalShading::polishedSilver();
        for (int y = 0; y < dome.getHeight(); ++y)
            for (int x = 0; x < dome.getWidth(); ++x)
            {
                float cover = 0.0f;
                Colour3 sum { 0, 0, 0 };
                // Sixteen samples in a 4 x 4 grid per pixel, the first at an offset of 0.125.
                // Those outside the circle are skipped, which smooths the rim.
                for (int s = 0; s < 16; ++s)
                {
                    const auto dx = (float) x + ((float) (s % 4) + 0.5f) / 4.0f - (r + 2.0f);
                    const auto dy = (float) y + ((float) (s / 4) + 0.5f) / 4.0f - (r + 2.0f);
                    const auto q = std::sqrt (dx * dx + dy * dy) / r;
                    if (q > 1.0f)
                        continue;
                    // The 1.3 makes the dome look rounder. The added 0.2 keeps the normal tilted
                    // toward the viewer even at the rim, where the root is 0.
                    const auto n = MetalShading::normalised ({ dx / r * 1.3f, dy / r * 1.3f, std::sqrt (juce::jmax (0.0f, 1.0f - q * q)) + 0.2f });
                    const auto c3 = MetalShading::shade (m, n);
                    sum = { sum.r + c3.r, sum.g + c3.g, sum.b + c3.b };
                    cover += 1.0f;
                }
                // Dividing by 16, not by the samples that hit, leaves the colour multiplied by
                // coverage. With 4 hits the pixel holds a quarter of the colour and an alpha of
                // 0.25.
                if (cover > 0.0f)
                    dome.at (x, y) = { sum.r / 16.0f, sum.g / 16.0f, sum.b / 16.0f, cover / 16.0f };
            }
        g.setOpacity (1.0f);
        // Images are placed on whole pixels here, so the dome may sit up to half a pixel off the
        // nut's centre.
        g.drawImageAt (dome.toImage (juce::Image::ARGB, 0xd0e1u), (int) std::round (c.x - r - 2.0f), (int) std::round (c.y - r - 2.0f));
    }

    // The status lamp beside it, lit.
    {
        const auto c = toPicture (juce::Point<float> { 550.0f, 505.0f });
        juce::Path bezel;
        bezel.addEllipse (juce::Rectangle<float> (28.0f, 28.0f).withCentre (c));
        juce::Path lens;
        lens.addEllipse (juce::Rectangle<float> (18.0f, 18.0f).withCentre (c));
        ImageEffects::drawBlurred (g, bezel, juce::Colours::black.withAlpha (0.6f), 3.0f, { 2, 3 });
        g.setGradientFill (juce::ColourGradient (juce::Colour (0xffdfe3ee), c.x - 8.0f, c.y - 8.0f, juce::Colour (0xff3c404c), c.x + 8.0f, c.y + 8.0f, false));
        g.fillPath (bezel);
        // The glow is drawn over the bezel and under the lens, so the chrome picks up the light
        // while the lens stays crisp.
        ImageEffects::drawBlurred (g, lens, Palette::aqua, 14.0f);
        ImageEffects::drawBlurred (g, lens, Palette::aqua.withAlpha (0.9f), 5.0f);
        // A radial fill from a white spot up and to the left, reaching aqua 11.3 pixels away. The
        // lens is only 9 in radius, so just its far side comes close to full aqua.
        g.setGradientFill (juce::ColourGradient (juce::Colours::white, c.x - 2.0f, c.y - 2.0f, Palette::aqua, c.x + 6.0f, c.y + 6.0f, true));
        g.fillPath (lens);
    }
}

//==============================================================================
juce::Image ScenePainter::paintPedalLayer() const
{
    // Empty until paintEnclosure gives it an image; the print and the hardware need that image to
    // draw on.
    juce::Image pedal;
    paintEnclosure (pedal);
    paintPrint (pedal);
    juce::Graphics g (pedal);
    // Keeps the hardware and its blurred shadows from spilling past the pedal's outline.
    g.reduceClipRegion (pedalOutline (2.0f));
    paintHardware (g);
    return pedal;
}

juce::Image ScenePainter::paintBackground() const { return paintBackground (paintPedalLayer()); }

// Takes a finished layer, so a caller that already has one needn't paint the pedal twice. It is
// drawn at 0, 0 and must therefore be of picture size.
juce::Image ScenePainter::paintBackground (const juce::Image& pedalLayer) const
{
    auto scene = paintSky();
    juce::Graphics g (scene);
    paintSceneProps (g);
    // The props leave their last fill behind, and its opacity would otherwise carry over to the
    // pedal.
    g.setOpacity (1.0f);
    g.drawImageAt (pedalLayer, 0, 0);
    return scene;
}

/*
 * Paints seven small illustrations with vector paths: jellyfish, submarine, rocket, star,
 * constellation, bubble and a cat on the moon. Shapes are laid out in window pixels, the same
 * units as the click spots, and are mapped once into picture pixels by toPicture or stroke. The
 * glow and fill helpers then expect picture paths, yet take blur widths and gradient points in
 * window pixels and convert those themselves. Everything goes straight to the one shared Graphics,
 * so in each drawing the halo comes before the shape it surrounds and later fills cover earlier
 * ones.
 */
#include "IllustrationPainter.h"

#include "ArtworkLayout.h"
#include "ImageEffects.h"
#include "Palette.h"

#include <cmath>

namespace
{
// The shift must come before the scaling, since the band's top is given in window pixels. The
// window point (500, 232) moves to (500, 192) and then scales to about (960, 368.9), the same as
// ArtworkLayout::toPicture gives.
const juce::AffineTransform windowToPicture = juce::AffineTransform::translation (0.0f, -ArtworkLayout::bandTop)
                                                  .scaled (ArtworkLayout::scaleX, ArtworkLayout::scaleY);

juce::Point<float> pic (float x, float y) { return ArtworkLayout::toPicture (juce::Point<float> { x, y }); }

/** JUCE's arc angles run clockwise from twelve o'clock. */
float arcAngle (juce::Point<float> centre, juce::Point<float> p) { return std::atan2 (p.x - centre.x, centre.y - p.y); }
} // namespace

IllustrationPainter::IllustrationPainter (juce::Graphics& pictureGraphics) : g (pictureGraphics) {}

juce::Path IllustrationPainter::toPicture (juce::Path p)
{
    p.applyTransform (windowToPicture);
    return p;
}

juce::Path IllustrationPainter::stroke (const juce::Path& windowPath, float windowWidth, bool rounded)
{
    // The line is widened before mapping, so its width is in window pixels too: 1.6 becomes
    // roughly 3.07 in the picture. The result is a closed outline to be filled, which lets a line
    // take a gradient or a glow like any other shape.
    juce::Path out;
    juce::PathStrokeType (windowWidth, juce::PathStrokeType::curved, rounded ? juce::PathStrokeType::rounded : juce::PathStrokeType::butt)
        .createStrokedPath (out, windowPath);
    return toPicture (out);
}

juce::Path IllustrationPainter::sparkle (juce::Point<float> c, float radius, float waist)
{
    juce::Path p;
    // The control points sit on the diagonals at this distance and pull the four sides inward. A
    // waist of 0.5 would put them on the straight line between two tips and give a plain diamond;
    // smaller values give thinner arms. With radius 12.5 and waist 0.17, w is 2.125.
    const auto w = radius * waist;
    p.startNewSubPath (c.x, c.y - radius);
    p.quadraticTo (c.x + w, c.y - w, c.x + radius, c.y);
    p.quadraticTo (c.x + w, c.y + w, c.x, c.y + radius);
    p.quadraticTo (c.x - w, c.y + w, c.x - radius, c.y);
    p.quadraticTo (c.x - w, c.y - w, c.x, c.y - radius);
    p.closeSubPath();
    return p;
}

juce::Path IllustrationPainter::crescent (juce::Point<float> c1, float r1, juce::Point<float> c2, float r2)
{
    // Finds where the two circles cross: a is the distance from c1 along the line of centres to
    // the chord through the crossings, h is half that chord. For the moon (radii 33 and 29,
    // centres 19.1 apart) a is about 16.0 and h about 28.8. The centres must differ, since d is a
    // divisor.
    const auto d = c1.getDistanceFrom (c2);
    const auto a = (r1 * r1 - r2 * r2 + d * d) / (2.0f * d);
    // The clamp keeps the root real when the circles do not quite meet; both crossings then fall
    // on the same point.
    const auto h = std::sqrt (juce::jmax (0.0f, r1 * r1 - a * a));
    const auto axis = (c2 - c1) / d;
    const juce::Point<float> normal { -axis.y, axis.x };
    const auto base = c1 + axis * a;
    const auto p1 = base + normal * h, p2 = base - normal * h;

    // The outer arc runs round the side away from the inner circle; the inner
    // arc comes back through the outer circle.
    auto from = arcAngle (c1, p1), to = arcAngle (c1, p2);
    const auto awayFromInner = [&] (float f, float t)
    {
        const auto mid = 0.5f * (f + t);
        const juce::Point<float> m { c1.x + std::sin (mid), c1.y - std::cos (mid) };
        return (m - c1).getDotProduct (axis) < 0.0f;
    };
    // Two angles describe two possible arcs, and the midpoint test tells which one this is. Adding
    // or taking a full turn keeps the end point but sweeps the other way round. For the moon the
    // angles are about 0.24 and -1.89, whose middle faces the inner circle, so the end becomes
    // 4.40 and the arc runs the long way.
    if (! awayFromInner (from, to))
        to += (to < from ? 1.0f : -1.0f) * juce::MathConstants<float>::twoPi;

    auto back = arcAngle (c2, p2), end = arcAngle (c2, p1);
    const auto insideOuter = [&] (float f, float t)
    {
        const auto mid = 0.5f * (f + t);
        const juce::Point<float> m { c2.x + r2 * std::sin (mid), c2.y - r2 * std::cos (mid) };
        return m.getDistanceFrom (c1) < r1;
    };
    // The same choice for the inner circle, except that the wanted arc is the one whose middle
    // lies within the outer circle. For the moon it runs from about -2.50 to -5.43, anticlockwise.
    if (! insideOuter (back, end))
        end += (end < back ? 1.0f : -1.0f) * juce::MathConstants<float>::twoPi;

    juce::Path p;
    p.addCentredArc (c1.x, c1.y, r1, r1, 0.0f, from, to, true);
    // Passing false continues the outline from p2, where the outer arc ended, back to p1. Starting
    // a new sub-path here would leave two separate arcs instead of one crescent.
    p.addCentredArc (c2.x, c2.y, r2, r2, 0.0f, back, end, false);
    p.closeSubPath();
    return p;
}

void IllustrationPainter::glow (const juce::Path& picturePath, juce::Colour colour, float windowSigma)
{
    // A blur has a single radius, so the mean of the two axis scales is used: 5 window pixels
    // become about 9.6 in the picture.
    ImageEffects::drawBlurred (g, picturePath, colour, windowSigma * ArtworkLayout::scale);
}

void IllustrationPainter::fill (const juce::Path& picturePath, juce::Colour colour)
{
    g.setColour (colour);
    g.fillPath (picturePath);
}

void IllustrationPainter::fill (const juce::Path& picturePath, const juce::ColourGradient& windowGradient)
{
    // Works on a copy because only the end points need mapping; the colours and the linear or
    // radial kind carry over.
    auto gradient = windowGradient;
    gradient.point1 = ArtworkLayout::toPicture (gradient.point1);
    gradient.point2 = ArtworkLayout::toPicture (gradient.point2);
    g.setGradientFill (gradient);
    g.fillPath (picturePath);
}

//==============================================================================
void IllustrationPainter::drawJellyfish()
{
    // Bell from (193, 181) to (227, 181), crown at y 159, with a scalloped rim.
    juce::Path bell;
    bell.startNewSubPath (193.0f, 181.0f);
    bell.cubicTo (192.0f, 168.0f, 200.0f, 159.0f, 210.0f, 159.0f);
    bell.cubicTo (220.0f, 159.0f, 228.0f, 168.0f, 227.0f, 181.0f);
    constexpr int scallops = 5;
    for (int i = 0; i < scallops; ++i)
    {
        // The rim is built from right to left in steps of 34 / 5 = 6.8, so the last scallop ends
        // at x 193, where the bell began. The control point at 185.5 makes each one dip to 183.25,
        // half of the 4.5 below the rim line.
        const auto x0 = 227.0f - 34.0f * (float) i / scallops;
        const auto x1 = 227.0f - 34.0f * (float) (i + 1) / scallops;
        bell.quadraticTo (0.5f * (x0 + x1), 185.5f, x1, 181.0f);
    }
    bell.closeSubPath();
    const auto bellPic = toPicture (bell);

    glow (bellPic, Palette::lavender.withAlpha (0.55f), 6.0f);

    // Trailing tentacles, each swaying its own way.
    const float roots[] = { 197.5f, 203.0f, 209.0f, 215.0f, 221.0f };
    // Paired by index with the roots; both lists need an entry for each pass of the loop. The
    // longest tentacle ends at 183 + 40 = 223, just inside the jellyfish click spot, whose bottom
    // is 225.
    const float lengths[] = { 28.0f, 36.0f, 40.0f, 34.0f, 27.0f };
    for (int i = 0; i < 5; ++i)
    {
        juce::Path t;
        const auto x = roots[i], len = lengths[i];
        const auto sway = (i % 2 == 0 ? 1.0f : -1.0f) * 3.2f;
        t.startNewSubPath (x, 183.0f);
        // The two control points lean to opposite sides, which bends the tentacle into an S, and
        // the sign of sway alternates so that neighbours curve against each other.
        t.cubicTo (x + sway, 183.0f + len * 0.33f, x - sway, 183.0f + len * 0.66f, x + sway * 0.6f, 183.0f + len);
        const auto tentacle = stroke (t, i == 2 ? 1.6f : 1.15f);
        // The gradient ends at this tentacle's own tip with zero alpha, so short and long ones
        // both fade out completely.
        fill (tentacle, juce::ColourGradient (Palette::lavender.withAlpha (0.9f), x, 183.0f, Palette::aqua.withAlpha (0.0f), x, 183.0f + len, false));
    }

    // Radial: brightest at (206, 163), up and left of the bell's middle, and more see-through
    // toward the rim.
    fill (bellPic, juce::ColourGradient (juce::Colour (0xfff2d9ff).withAlpha (0.95f), 206.0f, 163.0f, Palette::lavender.withAlpha (0.55f), 210.0f, 186.0f, true));
    // Inner bell and a glint: translucent, lit from the upper left.
    juce::Path inner;
    inner.startNewSubPath (199.0f, 179.0f);
    inner.cubicTo (199.0f, 170.0f, 204.0f, 165.0f, 210.0f, 165.0f);
    inner.cubicTo (216.0f, 165.0f, 221.0f, 170.0f, 221.0f, 179.0f);
    fill (stroke (inner, 1.0f), juce::Colour (0xff8a5fd0).withAlpha (0.55f));
    fill (toPicture (juce::Path (sparkle ({ 203.0f, 166.5f }, 2.6f, 0.3f))), juce::Colours::white.withAlpha (0.85f));
}

void IllustrationPainter::drawSubmarine()
{
    // Hull from x 346 to 399 at y 249..267, nose to the right.
    juce::Path hull;
    hull.startNewSubPath (352.0f, 250.5f);
    hull.lineTo (389.0f, 249.5f);
    hull.cubicTo (396.0f, 249.5f, 400.0f, 254.0f, 400.0f, 258.0f);
    hull.cubicTo (400.0f, 262.5f, 396.0f, 266.5f, 389.0f, 266.5f);
    hull.lineTo (352.0f, 265.5f);
    hull.cubicTo (348.0f, 265.0f, 346.0f, 262.0f, 346.0f, 258.0f);
    hull.cubicTo (346.0f, 254.0f, 348.0f, 251.0f, 352.0f, 250.5f);
    hull.closeSubPath();

    juce::Path tower;
    tower.addRoundedRectangle (365.0f, 240.5f, 16.0f, 11.0f, 3.5f);
    juce::Path periscope;
    periscope.startNewSubPath (376.0f, 241.0f);
    periscope.lineTo (376.0f, 234.0f);
    periscope.lineTo (381.5f, 234.0f);
    juce::Path rudder;
    rudder.startNewSubPath (348.0f, 252.0f);
    rudder.lineTo (342.0f, 248.0f);
    rudder.lineTo (342.5f, 268.0f);
    rudder.lineTo (348.0f, 264.0f);
    rudder.closeSubPath();

    // Hull, tower and rudder are joined only for the halo, which is blurred in one pass instead of
    // three overlapping ones. The fills below use the separate shapes because their colours
    // differ.
    juce::Path body (toPicture (hull));
    body.addPath (toPicture (tower));
    body.addPath (toPicture (rudder));
    glow (body, Palette::gold.withAlpha (0.35f), 5.0f);

    // Tower and hull share this gradient. Its points are fixed in the window, not relative to a
    // shape, so the shading runs on from one to the other.
    const juce::ColourGradient brass (juce::Colour (0xffffe0a0), 360.0f, 243.0f, juce::Colour (0xffb8742c), 372.0f, 268.0f, false);
    fill (toPicture (rudder), juce::ColourGradient (juce::Colour (0xffd79a4c), 345.0f, 248.0f, juce::Colour (0xff8a5222), 345.0f, 268.0f, false));
    fill (toPicture (tower), brass);
    fill (stroke (periscope, 1.6f, false), juce::Colour (0xffe9c07a));
    // The hull goes last so that it covers the foot of the tower, which reaches down to 251.5, and
    // the inner edge of the rudder.
    fill (toPicture (hull), brass);

    // A seam along the hull and lit portholes.
    juce::Path seam;
    seam.startNewSubPath (352.0f, 261.5f);
    seam.lineTo (394.0f, 262.0f);
    fill (stroke (seam, 0.8f), juce::Colour (0xff7a4a1e).withAlpha (0.55f));
    for (const auto x : { 359.0f, 371.0f, 383.0f })
    {
        juce::Path port;
        port.addEllipse (juce::Rectangle<float> (6.0f, 6.0f).withCentre ({ x, 256.5f }));
        fill (toPicture (port), juce::Colour (0xff6b3c14));
        juce::Path light;
        light.addEllipse (juce::Rectangle<float> (4.0f, 4.0f).withCentre ({ x, 256.5f }));
        // The halo falls on the dark ring already painted, and the light then goes over it.
        // Diameters of 6 and 4 leave a rim one pixel wide.
        glow (toPicture (light), Palette::aqua.withAlpha (0.8f), 2.0f);
        fill (toPicture (light), juce::ColourGradient (juce::Colour (0xffeaffff), x - 1.0f, 255.5f, Palette::aqua, x + 1.5f, 258.0f, false));
    }

    // Bubbles rising from the screw.
    for (const auto& b : { juce::Point<float> { 343.5f, 243.0f }, juce::Point<float> { 347.0f, 236.5f }, juce::Point<float> { 344.0f, 230.0f } })
    {
        juce::Path bubble;
        // Only the topmost bubble, at y 230, is above the limit and gets the smaller radius.
        const auto r = b.y < 235.0f ? 1.4f : 1.9f;
        bubble.addEllipse (juce::Rectangle<float> (2.0f * r, 2.0f * r).withCentre (b));
        fill (stroke (bubble, 0.7f), Palette::aqua.withAlpha (0.7f));
    }
}

void IllustrationPainter::drawRocket()
{
    // Built pointing up around the origin, then tipped 45 degrees to the upper right.
    const auto place = juce::AffineTransform::rotation (juce::MathConstants<float>::pi * 0.25f).translated (616.0f, 257.0f);
    const auto local = [&] (juce::Path p)
    {
        p.applyTransform (place);
        return p;
    };

    juce::Path flame;
    flame.startNewSubPath (-4.5f, 17.0f);
    flame.cubicTo (-5.0f, 24.0f, -1.5f, 29.0f, 0.0f, 34.0f);
    flame.cubicTo (1.5f, 29.0f, 5.0f, 24.0f, 4.5f, 17.0f);
    flame.closeSubPath();
    juce::Path core;
    core.startNewSubPath (-2.3f, 17.0f);
    core.cubicTo (-2.5f, 22.0f, -0.8f, 25.0f, 0.0f, 28.0f);
    core.cubicTo (0.8f, 25.0f, 2.5f, 22.0f, 2.3f, 17.0f);
    core.closeSubPath();

    juce::Path body;
    body.startNewSubPath (0.0f, -27.0f);
    body.cubicTo (6.5f, -20.0f, 8.0f, -8.0f, 7.0f, 13.0f);
    body.lineTo (-7.0f, 13.0f);
    body.cubicTo (-8.0f, -8.0f, -6.5f, -20.0f, 0.0f, -27.0f);
    body.closeSubPath();

    juce::Path fins;
    // Two mirrored sub-paths, left and right. Their inner edges at 6.5 to 6.8 lie close to the
    // body's side, which is painted over them.
    fins.startNewSubPath (-6.5f, 2.0f);
    fins.cubicTo (-12.0f, 6.0f, -13.0f, 12.0f, -12.5f, 18.0f);
    fins.lineTo (-6.8f, 12.5f);
    fins.closeSubPath();
    fins.startNewSubPath (6.5f, 2.0f);
    fins.cubicTo (12.0f, 6.0f, 13.0f, 12.0f, 12.5f, 18.0f);
    fins.lineTo (6.8f, 12.5f);
    fins.closeSubPath();
    juce::Path nozzle;
    nozzle.addRoundedRectangle (-5.0f, 12.0f, 10.0f, 5.0f, 1.5f);
    juce::Path nose;
    nose.startNewSubPath (0.0f, -27.0f);
    nose.cubicTo (3.6f, -23.0f, 5.4f, -19.0f, 6.0f, -15.0f);
    nose.lineTo (-6.0f, -15.0f);
    nose.cubicTo (-5.4f, -19.0f, -3.6f, -23.0f, 0.0f, -27.0f);
    nose.closeSubPath();

    const auto flamePic = toPicture (local (flame));
    glow (flamePic, Palette::ember.withAlpha (0.8f), 5.0f);
    glow (toPicture (local (body)), Palette::lavender.withAlpha (0.3f), 5.0f);

    // Gradients do not pass through local, so their points are given for the tipped rocket. This
    // one runs down and to the left along the rocket's axis. The flame begins 17 from the origin,
    // already 60 % of the way along the 28.3 pixel gradient.
    fill (flamePic, juce::ColourGradient (Palette::gold, 616.0f, 257.0f, Palette::ember.withAlpha (0.2f), 596.0f, 277.0f, false));
    fill (toPicture (local (core)), juce::Colour (0xfffff6dc));

    const auto coral = juce::ColourGradient (juce::Colour (0xffff8fb0), 612.0f, 250.0f, juce::Colour (0xffa04fd6), 625.0f, 265.0f, false);
    fill (toPicture (local (fins)), coral);
    fill (toPicture (local (nozzle)), juce::Colour (0xff6f6a8c));
    fill (toPicture (local (body)), juce::ColourGradient (juce::Colour (0xfffbf8ff), 606.0f, 246.0f, juce::Colour (0xffa9a3cc), 626.0f, 262.0f, false));
    // The nose repeats the body's tip at (0, -27), so it must follow the body to show as a
    // coloured cap.
    fill (toPicture (local (nose)), coral);

    // Porthole with a bright rim.
    juce::Path rim;
    rim.addEllipse (-4.2f, -9.0f, 8.4f, 8.4f);
    juce::Path glass;
    // Rim and glass share the centre (0, -4.8); radii of 4.2 and 3 leave a ring 1.2 wide.
    glass.addEllipse (-3.0f, -7.8f, 6.0f, 6.0f);
    fill (toPicture (local (rim)), juce::Colour (0xff8d87b2));
    fill (toPicture (local (glass)), juce::ColourGradient (juce::Colour (0xffd9fbff), 614.0f, 248.0f, juce::Colour (0xff2f8fb0), 620.0f, 254.0f, false));

    // A few sparks left behind.
    for (const auto& s : { juce::Point<float> { 592.0f, 279.0f }, juce::Point<float> { 586.0f, 270.0f }, juce::Point<float> { 598.0f, 284.0f } })
        fill (toPicture (sparkle (s, s.x < 590.0f ? 1.8f : 2.4f, 0.25f)), Palette::gold.withAlpha (0.85f));
}

void IllustrationPainter::drawStar()
{
    // The middle of the star click spot, which spans 555 to 585 across and 155 to 185 down. Moving
    // one means moving the other.
    const juce::Point<float> c { 570.0f, 170.0f };
    const auto star = toPicture (sparkle (c, 12.5f, 0.17f));
    glow (star, Palette::gold.withAlpha (0.65f), 4.5f);
    // Faint long flares, as a bright star shows through a lens.
    fill (toPicture (sparkle (c, 15.5f, 0.05f)), Palette::gold.withAlpha (0.35f));
    // The radial gradient reaches full gold at 11 * sqrt (2), about 15.6 from the centre. The tips
    // end at 12.5, so they are about 80 % of the way to gold.
    fill (star, juce::ColourGradient (juce::Colours::white, c.x, c.y, Palette::gold, c.x + 11.0f, c.y + 11.0f, true));
    juce::Path core;
    core.addEllipse (juce::Rectangle<float> (4.0f, 4.0f).withCentre (c));
    fill (toPicture (core), juce::Colours::white);
}

void IllustrationPainter::drawConstellation()
{
    // Listed in the order the line joins them. The last entry is the centre of the constellation
    // click spot and is drawn apart from the others, so an added star belongs before it.
    const juce::Point<float> stars[] = { { 765.0f, 101.0f }, { 787.0f, 117.0f }, { 779.0f, 142.0f }, { 799.0f, 160.0f }, { 812.5f, 185.0f } };

    juce::Path lines;
    lines.startNewSubPath (stars[0]);
    for (size_t i = 1; i < std::size (stars); ++i)
        lines.lineTo (stars[i]);
    // The line is laid down first so that the stars cover its corners.
    fill (stroke (lines, 0.9f), Palette::lavender.withAlpha (0.45f));

    for (size_t i = 0; i + 1 < std::size (stars); ++i)
    {
        juce::Path dot;
        const auto r = i == 1 ? 2.6f : 2.0f;
        dot.addEllipse (juce::Rectangle<float> (2.0f * r, 2.0f * r).withCentre (stars[i]));
        glow (toPicture (dot), Palette::lavender.withAlpha (0.8f), 2.0f);
        fill (toPicture (dot), juce::Colour (0xfff3ecff));
    }

    // The last star: brighter, ringed, the one to touch.
    const auto end = stars[std::size (stars) - 1];
    juce::Path ring;
    ring.addEllipse (juce::Rectangle<float> (19.0f, 19.0f).withCentre (end));
    fill (stroke (ring, 0.8f), Palette::lavender.withAlpha (0.4f));
    const auto spark = toPicture (sparkle (end, 7.5f, 0.2f));
    glow (spark, Palette::lavender, 3.5f);
    fill (spark, juce::Colours::white);
}

void IllustrationPainter::drawBubble()
{
    const juce::Point<float> c { 192.5f, 353.0f };
    juce::Path bubble;
    bubble.addEllipse (juce::Rectangle<float> (17.0f, 17.0f).withCentre (c));
    const auto pic = toPicture (bubble);
    glow (pic, Palette::aqua.withAlpha (0.3f), 3.0f);
    // The radial gradient starts up and left of the middle, nearly clear, and would reach alpha
    // 0.3 at 14.1. The far lower right edge is 11.3 away, so it gets about 0.25 and the bubble
    // looks thicker on that side.
    fill (pic, juce::ColourGradient (Palette::aqua.withAlpha (0.04f), c.x - 2.0f, c.y - 2.0f, Palette::aqua.withAlpha (0.3f), c.x + 8.0f, c.y + 8.0f, true));
    fill (stroke (bubble, 1.1f), Palette::aqua.withAlpha (0.75f));

    juce::Path shine;
    // The angles, clockwise from twelve o'clock, are about -83 and -20 degrees, which puts the
    // glint at the upper left, inside the 8.5 radius of the bubble.
    shine.addCentredArc (c.x, c.y, 5.6f, 5.6f, 0.0f, -1.45f, -0.35f, true);
    fill (stroke (shine, 1.5f), juce::Colours::white.withAlpha (0.85f));

    juce::Path small;
    small.addEllipse (juce::Rectangle<float> (6.0f, 6.0f).withCentre ({ 199.5f, 340.5f }));
    fill (stroke (small, 0.8f), Palette::aqua.withAlpha (0.65f));
}

void IllustrationPainter::drawCatOnMoon()
{
    const juce::Point<float> moonCentre { 886.0f, 352.0f };
    constexpr float moonRadius = 33.0f;
    // The circle cut away lies up and to the left, so the lit part remains at the lower right and
    // its hollow opens toward the cat.
    const auto moon = toPicture (crescent (moonCentre, moonRadius, { 872.0f, 339.0f }, 29.0f));

    // Moonlight on the sky around it.
    juce::Path disc;
    disc.addEllipse (juce::Rectangle<float> (2.0f * moonRadius, 2.0f * moonRadius).withCentre (moonCentre));
    // The wide, faint halo uses the full disc, so the dark part of the moon glows a little as
    // well; the tighter one follows the crescent alone.
    glow (toPicture (disc), Palette::moon.withAlpha (0.10f), 16.0f);
    glow (moon, Palette::moon.withAlpha (0.55f), 5.0f);
    fill (moon, juce::ColourGradient (juce::Colour (0xfffff8e6), 905.0f, 372.0f, juce::Colour (0xffd9c8a0), 870.0f, 380.0f, false));
    // A few soft craters on the lit side.
    for (const auto& c : { juce::Point<float> { 909.0f, 352.0f }, juce::Point<float> { 900.0f, 372.0f }, juce::Point<float> { 913.0f, 340.0f } })
    {
        juce::Path crater;
        const auto r = c.y > 360.0f ? 3.2f : 2.2f;
        crater.addEllipse (juce::Rectangle<float> (2.0f * r, 2.0f * r).withCentre (c));
        fill (toPicture (crater), juce::Colour (0xff9c8a66).withAlpha (0.35f));
    }

    // The cat, sitting in the crescent's bowl, looking toward the pedal.
    juce::Path cat;
    cat.addEllipse (juce::Rectangle<float> (19.0f, 17.0f).withCentre ({ 873.0f, 330.0f }));
    cat.startNewSubPath (864.5f, 326.0f); // ears
    cat.lineTo (863.0f, 314.0f);
    cat.lineTo (870.5f, 322.0f);
    cat.closeSubPath();
    cat.startNewSubPath (875.5f, 322.0f);
    cat.lineTo (883.0f, 314.0f);
    cat.lineTo (881.5f, 326.0f);
    cat.closeSubPath();
    cat.startNewSubPath (866.0f, 335.0f); // body
    cat.cubicTo (861.0f, 345.0f, 857.5f, 357.0f, 859.5f, 368.5f);
    // The cutting circle reaches down to 339 + 29 = 368, so a base at 368.5 rests on the bottom of
    // the bowl and its corners overlap the lit moon.
    cat.lineTo (889.5f, 368.5f);
    cat.cubicTo (890.5f, 357.0f, 886.0f, 344.0f, 880.0f, 335.0f);
    cat.closeSubPath();
    juce::Path tail;
    tail.startNewSubPath (886.0f, 366.0f);
    tail.cubicTo (896.0f, 369.0f, 899.0f, 381.0f, 906.0f, 386.0f);
    tail.cubicTo (910.0f, 388.5f, 914.0f, 385.0f, 913.0f, 381.0f);
    const auto catPic = toPicture (cat);
    // The tail is an open curve and is stroked into an outline; filling it like the body would
    // close it across the bend.
    const auto tailPic = stroke (tail, 3.2f);

    // Rim light from the moon behind, then the silhouette over it.
    juce::Path outline (catPic);
    outline.addPath (tailPic);
    glow (outline, Palette::moon.withAlpha (0.7f), 1.6f);
    fill (catPic, juce::Colour (0xff07080f));
    fill (tailPic, juce::Colour (0xff07080f));

    for (const auto x : { 869.0f, 877.0f })
    {
        juce::Path eye;
        // The eyes sit 4 pixels either side of the head's centre at x 873. Within each, the halo,
        // the bright oval and the narrow upright pupil must be painted in that order for the pupil
        // to stay dark.
        eye.addEllipse (juce::Rectangle<float> (3.4f, 2.3f).withCentre ({ x, 330.0f }));
        const auto e = toPicture (eye);
        glow (e, juce::Colour (0xffc8ff7a).withAlpha (0.9f), 1.5f);
        fill (e, juce::Colour (0xffe6ff9c));
        juce::Path pupil;
        pupil.addEllipse (juce::Rectangle<float> (0.9f, 2.0f).withCentre ({ x, 330.0f }));
        fill (toPicture (pupil), juce::Colour (0xff11140a));
    }
}

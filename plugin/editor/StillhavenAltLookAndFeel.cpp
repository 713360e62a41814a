/*
 * Draws a rotary slider's face from strokes and fills alone. drawRotarySlider reduces the bounds
 * to a centred square and hands it to one of two painters, chosen by a flag fixed at construction.
 * The knob painter turns with an angle; the nut painter sorts the position into three bands. Most
 * sizes are fractions of the square's side, and later shapes cover earlier ones, so drawing order
 * matters.
 */
#include "StillhavenAltLookAndFeel.h"

namespace
{
constexpr float pi = juce::MathConstants<float>::pi;

juce::Point<float> polar (float cx, float cy, float radius, float angle)
{
    return { cx + std::cos (angle) * radius, cy + std::sin (angle) * radius };
}
} // namespace

StillhavenAltLookAndFeel::StillhavenAltLookAndFeel (bool nut, bool inverted)
    : nutStyle (nut), invertedColours (inverted)
{
}

// A 100 by 60 slider at the origin gives d = 60, D = 58, X = 21 and Y = 1. The nut also needs the
// full bounds, because its emblem sits outside the square.
void StillhavenAltLookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos, float rotaryStartAngle, float rotaryEndAngle, juce::Slider&)
{
    // One pixel of margin keeps the outer stroke inside the slider.
    const auto d = juce::jmin (width, height);
    const auto D = (float) juce::jmax (d - 2, 0);
    const auto X = (float) (x + (width - d) / 2 + 1);
    const auto Y = (float) (y + (height - d) / 2 + 1);

    if (nutStyle)
        drawNut (g, x, y, width, height, d, X, Y, D, sliderPos);
    else
        drawKnob (g, d, X, Y, D, rotaryStartAngle + sliderPos * (rotaryEndAngle - rotaryStartAngle));
}

void StillhavenAltLookAndFeel::drawKnob (juce::Graphics& g, int d, float X, float Y, float D, float angle) const
{
    const auto cx = X + D / 2.0f, cy = Y + D / 2.0f;
    const auto dd = (float) d;
    const auto w = dd / 63.0f;
    const auto R = 0.5f * dd;
    const auto r = R - 0.16f * dd;

    // Slider angles run clockwise from twelve o'clock; drawing angles from three.
    const auto b = angle - pi / 2.0f;

    g.setColour (mainColour());
    // The pointer runs from 0.475 d to 0.323 d from the centre, about the band between the two
    // rings; a short thin tick marks the opposite side.
    g.drawLine ({ polar (cx, cy, 0.95f * R, b), polar (cx, cy, 0.95f * r, b) }, 5.0f * w);
    g.drawLine ({ polar (cx, cy, 0.95f * R, b + pi), polar (cx, cy, 0.91f * 0.95f * R, b + pi) }, w);

    g.drawEllipse (X, Y, D, D, 1.5f * w);
    const auto innerSize = juce::jmax (D - 0.32f * dd, 0.0f);
    g.drawEllipse (X + 0.16f * dd, Y + 0.16f * dd, innerSize, innerSize, 1.5f * w);

    // Seven shallow arcs bitten out of the rim, turning with the pointer.
    const juce::PathStrokeType scallopStroke (1.5f * w, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);

    for (int i = 0; i < 7; ++i)
    {
        // The step is a seventh of a turn. The first arc lies opposite the pointer, which leaves
        // the pointer midway between the fourth and fifth.
        const auto theta = (float) i * 0.8975979f - pi + angle;
        const auto centre = polar (cx, cy, 1.5f * R, theta - pi / 2.0f);

        juce::Path scallop;
        // The circle's centre is 0.75 d out and its radius about 0.316 d, so it reaches in to
        // 0.434 d, inside the rim. The two angles lie evenly about pi, the side facing the knob's
        // centre.
        scallop.addCentredArc (centre.x, centre.y, 0.93f * r, 0.93f * r, theta, 3.5185838f, 2.7646017f, true);
        g.strokePath (scallop, scallopStroke);
    }
}

void StillhavenAltLookAndFeel::drawNut (juce::Graphics& g, int x, int y, int width, int height, int d, float X, float Y, float D, float sliderPos) const
{
    const auto cx = X + D / 2.0f, cy = Y + D / 2.0f;
    const auto u = (float) d / 3.0f;
    const auto w = (float) d / 65.0f;
    const auto M = mainColour(), S = secondColour();

    const auto disc = [&] (float radius)
    { return juce::Rectangle<float> (2.0f * radius, 2.0f * radius).withCentre ({ cx, cy }); };

    juce::Path hexagon;

    for (int k = 0; k < 6; ++k)
    {
        // Starting at pi / 2 puts a corner at the right. The flat sides lie about 0.78 u out, so
        // the 0.73 u disc stays inside the hexagon.
        const auto alpha = pi / 2.0f + (float) k * pi / 3.0f;
        const juce::Point<float> vertex { cx + 0.9f * u * std::sin (alpha), cy - 0.9f * u * std::cos (alpha) };

        if (k == 0)
            hexagon.startNewSubPath (vertex);
        else
            hexagon.lineTo (vertex);
    }

    hexagon.closeSubPath();

    g.setColour (M);
    g.drawEllipse (disc (u), w);
    g.fillPath (hexagon);

    g.setColour (S);
    g.fillEllipse (disc (0.73f * u));

    g.setColour (juce::Colour (0xff808080));
    g.drawEllipse (disc (0.65f * u), 0.8f * w);

    g.setColour (M);
    g.fillEllipse (disc (0.39f * u));

    const auto q = 0.25f * u, s = 2.0f * q, h = 1.15f * q;
    const auto bx = X + (D - s) / 2.0f, by = Y + (D - s) / 2.0f;

    // With d = 60 the lever is 10 wide and 21.5 high: from 5 above the centre to 16.5 below it in
    // the lower third, mirrored in the upper. knobTop puts the circle at the far end.
    const auto drawLever = [&] (float top, float knobTop)
    {
        g.setColour (S);
        g.fillRoundedRectangle (bx, top, s, s + 2.0f * h, q);
        g.setColour (M);
        g.drawRoundedRectangle (bx, top, s, s + 2.0f * h, 1.05f * q, w);
        g.drawEllipse (bx, knobTop, s, s, w);
    };

    if (sliderPos <= 0.33333334f)
    {
        drawLever (by, by + 2.0f * h);
    }
    else if (sliderPos <= 0.6666667f)
    {
        g.setColour (S);
        g.fillEllipse (bx, by, s, s);
    }
    else
    {
        drawLever (by - 2.0f * h, by - 2.0f * h);
    }

    // The emblem: a little temple in the slider's area right of the nut.
    const auto N = juce::roundToInt (2.0f * u);
    const auto t0 = (float) (y + (height - N) / 2);
    const auto m = juce::jmin (width, juce::roundToInt (((float) width - 2.0f * u) / 2.0f + 2.0f * u));
    const auto gap = juce::roundToInt (0.3f * (float) (width - m));
    const auto L = (float) (x + m + gap);
    const auto E = (float) juce::jmax (width - m - 2 * gap, 0);
    const auto e = 0.12f * u;
    const auto n = juce::jmax (N, 0);
    // Roof, arch and base share the height; the base takes the division remainders, so 40 splits
    // into 13, 13 and 14.
    const auto N1 = juce::jmin (n, n / 3);
    const auto N2 = juce::jmin (n - N1, (n - N1) / 2);
    const auto Cx = L + E / 2.0f;
    const auto quarter = E / 4.0f;
    const auto thickness = 2.0f * w;

    // The middle lever position leaves the fill colour set, so the line colour must be chosen
    // again.
    g.setColour (M);

    const auto eaves = t0 + e + juce::jmax ((float) N1 - 2.0f * e, 0.0f);
    g.drawLine (L, eaves, Cx, t0 + e, thickness);
    g.drawLine (L + E, eaves, Cx, t0 + e, thickness);

    const auto yb = t0 + (float) (N1 + N2) + e;
    const auto yf = yb + juce::jmax ((float) (N - N1 - N2) - 2.0f * e, 0.0f);
    g.drawLine (L, yf, L + quarter + 1.0f, yf, thickness);
    g.drawLine (L + E, yf, L + E - quarter - 1.0f, yf, thickness);
    g.drawLine (L + quarter - 1.0f, yb, L + E - quarter + 1.0f, yb, thickness);
    g.drawLine (L + quarter, yb, L + quarter, yf, thickness);
    g.drawLine (L + E - quarter, yb, L + E - quarter, yf, thickness);

    const auto ya = t0 + (float) N1 + e;
    const auto ys = ya + juce::jmax ((float) N2 - 2.0f * e, 0.0f);
    juce::Path arch;
    arch.startNewSubPath (L, ys);
    arch.cubicTo (Cx - 2.0f, ys - 2.0f, L + 2.0f, ya + 2.0f, Cx, ya);
    arch.cubicTo (L + E - 2.0f, ya + 2.0f, Cx + 2.0f, ys - 2.0f, L + E, ys);
    g.strokePath (arch, juce::PathStrokeType (thickness, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}

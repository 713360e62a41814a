#pragma once

#include <cmath>

/** One light for every picture: a soft key light from the upper left, in front
    of the pedal, with a cool fill from the night sky above. Surfaces are shaded
    from their normals (x right, y down, z toward the viewer), so the knobs,
    lamps and the enclosure agree on where the light comes from. */
namespace MetalShading
{
struct Vector
{
    float x, y, z;
};

inline Vector normalised (Vector v)
{
    const auto length = std::sqrt (v.x * v.x + v.y * v.y + v.z * v.z);
    return { v.x / length, v.y / length, v.z / length };
}

inline float dot (Vector a, Vector b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

inline Vector light() { return normalised ({ -0.52f, -0.64f, 0.62f }); }

inline float clamp01 (float v) { return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v); }

struct Colour3
{
    float r, g, b;
};

struct Material
{
    Colour3 albedo { 0.5f, 0.5f, 0.5f };
    float albedoScale = 1.0f;
    float ambient = 0.3f;
    float diffuse = 0.7f;
    float specular = 0.3f;
    float shininess = 30.0f;
    /** Sheen of concentric brushing, along the light's direction. */
    float anisotropy = 0.0f;
    /** Sky reflected by surfaces that face up the picture. */
    float environment = 0.1f;
    float occlusion = 1.0f;
};

inline Material brushedSilver() { return { { 0.66f, 0.68f, 0.73f }, 1.0f, 0.30f, 0.62f, 0.30f, 26.0f, 0.2f, 0.10f, 1.0f }; }
inline Material polishedSilver() { return { { 0.74f, 0.76f, 0.80f }, 1.0f, 0.22f, 0.60f, 0.85f, 18.0f, 0.0f, 0.22f, 1.0f }; }
inline Material darkAnodised() { return { { 0.16f, 0.165f, 0.19f }, 1.0f, 0.35f, 0.85f, 0.30f, 16.0f, 0.0f, 0.08f, 1.0f }; }

/** Colour of a surface point; `radial` is the unit direction from the shape's
    centre, used by the brushing sheen. */
inline Colour3 shade (const Material& m, Vector n, Vector radial = { 1, 0, 0 })
{
    const auto l = light();
    const auto nl = std::fmax (0.0f, dot (n, l));
    const auto h = normalised ({ l.x, l.y, l.z + 1.0f });
    const auto spec = m.specular * std::pow (std::fmax (0.0f, dot (n, h)), m.shininess);

    const auto lxy = std::sqrt (l.x * l.x + l.y * l.y);
    const auto align = std::fabs ((radial.x * l.x + radial.y * l.y) / lxy);
    const auto sheen = m.anisotropy * std::pow (align, 9.0f) * (0.4f + 0.6f * nl);

    const auto sky = m.environment * std::fmax (0.0f, 0.5f - 0.5f * n.y);
    const auto lit = m.ambient + m.diffuse * nl;
    const auto k = m.albedoScale * m.occlusion;
    const auto glint = (spec + sheen) * m.occlusion;

    return { clamp01 (m.albedo.r * k * lit + glint * 0.98f + sky * 0.55f),
             clamp01 (m.albedo.g * k * lit + glint * 0.99f + sky * 0.62f),
             clamp01 (m.albedo.b * k * lit + glint * 1.00f + sky * 0.95f) };
}
} // namespace MetalShading

#pragma once

#include <juce_graphics/juce_graphics.h>

#include <array>

/** Where things sit. The editor draws the 1920 x 980 background over the
    window rectangle (0, 40, 1000, 510), so every drawing that must land under a
    control or a click spot is placed here in window pixels and mapped into the
    picture. The knob centres follow from the editor's companion squares, the
    label band below each knob and the film strips' scales.
*/
namespace ArtworkLayout
{
constexpr int pictureWidth = 1920;
constexpr int pictureHeight = 980;

constexpr float bandTop = 40.0f;
constexpr float bandWidth = 1000.0f;
constexpr float bandHeight = 510.0f;

constexpr float scaleX = (float) pictureWidth / bandWidth;
constexpr float scaleY = (float) pictureHeight / bandHeight;
/** For round things: the mean of the two axes (they differ by 0.08 %). */
constexpr float scale = 0.5f * (scaleX + scaleY);

inline float toPictureX (float windowX) { return windowX * scaleX; }
inline float toPictureY (float windowY) { return (windowY - bandTop) * scaleY; }
inline juce::Point<float> toPicture (juce::Point<float> window) { return { toPictureX (window.x), toPictureY (window.y) }; }
inline juce::Rectangle<float> toPicture (juce::Rectangle<float> window)
{
    return juce::Rectangle<float>::leftTopRightBottom (toPictureX (window.getX()), toPictureY (window.getY()), toPictureX (window.getRight()), toPictureY (window.getBottom()));
}

/** The knob pictures: one film strip each, with the body radius that keeps a
    knob clear of the caption the editor writes below it. */
enum class Strip
{
    large, // "Knob-256x256-128.png", drawn at 0.65
    medium, // "Knob-160x160-128.png", drawn at 0.75
    small, // "Knob-128x128-128.png", drawn at 0.65
    tiny, // "SmallKnob3-64x64-128.png", drawn at 0.65
    lamp, // the two switch strips, drawn at 0.6
};

struct StripFormat
{
    Strip strip;
    int frameSize;
    float drawnScale;
    /** Knob body radius as a fraction of half the frame. */
    float bodyFraction;
};

inline constexpr std::array<StripFormat, 5> stripFormats { {
    { Strip::large, 256, 0.65f, 0.60f },
    { Strip::medium, 160, 0.75f, 0.66f },
    { Strip::small, 128, 0.65f, 0.70f },
    { Strip::tiny, 64, 0.65f, 0.80f },
    { Strip::lamp, 64, 0.6f, 0.74f },
} };

inline const StripFormat& formatOf (Strip strip) { return stripFormats[(size_t) strip]; }

/** Frames are transparent beyond this fraction of half the frame. */
constexpr float safeFraction = 0.96f;

/** The pointer turns through this sweep, centred on twelve o'clock, from the
    first frame to the last (the strip look maps frames linearly to the value). */
constexpr float sweepDegrees = 270.0f;

/** Drawn knob radius in window pixels. */
inline float bodyRadiusInWindow (Strip strip)
{
    const auto& f = formatOf (strip);
    return 0.5f * (float) f.frameSize * f.drawnScale * f.bodyFraction;
}

struct KnobSeat
{
    const char* identifier;
    Strip strip;
    juce::Point<float> centre; // window pixels
};

/** Centre of the drawn frame in the window, worked out from the companion
    square the editor gives each control (kind 16 puts a 15 % band and a 4 %
    gap below the knob; the eight big knobs grow by 20 px on every side). */
inline constexpr std::array<KnobSeat, 14> knobSeats { {
    { "SHIMP", Strip::large, { 500.0f, 232.0f } },
    { "SHIMAMT", Strip::medium, { 270.0f, 242.0f } },
    { "SHIMDLY", Strip::medium, { 730.0f, 242.0f } },
    { "DECAY", Strip::medium, { 270.0f, 426.0f } },
    { "CHAOS", Strip::medium, { 730.0f, 426.0f } },
    { "TONE", Strip::small, { 393.5f, 428.5f } },
    { "MIX", Strip::small, { 499.5f, 428.5f } },
    { "EXCIT", Strip::small, { 605.5f, 428.5f } },
    { "INPUT", Strip::tiny, { 270.0f, 147.0f } },
    { "LC", Strip::tiny, { 394.0f, 147.0f } },
    { "HC", Strip::tiny, { 606.0f, 147.0f } },
    { "OUTPUT", Strip::tiny, { 730.0f, 147.0f } },
    { "FEED", Strip::lamp, { 270.0f, 333.0f } },
    { "ENGINE", Strip::lamp, { 729.0f, 333.0f } },
} };

/** The click spots, in window pixels (x0, y0, x1, y1). */
struct ClickSpot
{
    const char* what;
    float x0, y0, x1, y1;
    juce::Rectangle<float> area() const { return juce::Rectangle<float>::leftTopRightBottom (x0, y0, x1, y1); }
};

inline constexpr ClickSpot titleSpot { "title", 350, 305, 640, 380 };
inline constexpr ClickSpot starSpot { "star", 555, 155, 585, 185 };
inline constexpr ClickSpot catSpot { "cat", 840, 300, 920, 390 };
inline constexpr ClickSpot submarineSpot { "submarine", 340, 225, 405, 285 };
inline constexpr ClickSpot rocketSpot { "rocket", 580, 225, 655, 285 };
inline constexpr ClickSpot jellyfishSpot { "jellyfish", 190, 155, 230, 225 };
inline constexpr ClickSpot constellationSpot { "constellation end", 800, 170, 825, 200 };
inline constexpr ClickSpot bubbleSpot { "bubble", 180, 335, 205, 365 };

/** The pedal's enclosure in window pixels. */
inline juce::Rectangle<float> pedalInWindow() { return juce::Rectangle<float>::leftTopRightBottom (163.0f, 78.0f, 837.0f, 536.0f); }

/** Window columns under the meters, darkened by the editor. */
constexpr float leftColumnEnd = 70.0f;
constexpr float rightColumnStart = 930.0f;
} // namespace ArtworkLayout

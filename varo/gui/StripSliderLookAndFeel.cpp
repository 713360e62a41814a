/*
 * Turns a slider's position into a frame number and draws that frame of the strip in place of a
 * rotary knob. The constructor fixes the image, the frame count and the frame size, which stay the
 * same afterwards. For each repaint drawRotarySlider() asks getFrameIndex() for the frame and
 * hands it to drawStripFrame().
 */
#include "varo/gui/StripSliderLookAndFeel.h"

#include "varo/gui/StripFrame.h"

#include <cmath>

namespace juce
{
namespace varo
{
    StripSliderLookAndFeel::StripSliderLookAndFeel (const void* imageData,
                                                    int dataSize,
                                                    int frames,
                                                    float scale,
                                                    bool verticalStrip)
        : stripImage (juce::ImageCache::getFromMemory (imageData, dataSize)),
          numFrames (juce::jmax (1, frames)),
          scaleFactor (scale),
          isVerticalStrip (verticalStrip)
    {
        // A zero count would divide by zero below; callers are meant to pass at least 1.
        jassert (frames >= 1);

        // Divides by the clamped member, not by the argument, so the divisor is at least 1.
        const auto frameSize = stripFrameSize (stripImage, numFrames, isVerticalStrip);
        frameWidth = frameSize.x;
        frameHeight = frameSize.y;
    }

    StripSliderLookAndFeel::~StripSliderLookAndFeel() = default;

    int StripSliderLookAndFeel::getFrameIndex (const juce::Slider& slider, float sliderPosProportional) const
    {
        auto position = (double) sliderPosProportional;

        // The proportional position spans the whole range and is dropped for an endless knob: from
        // -10 to 10, the value 2.25 lies at about 0.61, but the knob has to show a quarter turn.
        if (slider.getMinimum() < 0.0 && slider.getMaximum() > 1.0)
        {
            auto wrapped = std::fmod (slider.getValue(), 1.0);

            // std::fmod keeps the sign of the value: -0.25 stays -0.25, and adding 1 turns it into
            // 0.75.
            if (wrapped < 0.0)
                wrapped += 1.0;

            position = wrapped;
        }

        // There are numFrames - 1 steps between the first frame and the last, so 0 and 1 hit the
        // two ends exactly. With 101 frames, 0.5 gives frame 50.
        const auto frame = juce::roundToInt ((double) (numFrames - 1) * position);
        // A value outside the range (or NaN) must not read beyond the strip.
        return juce::jlimit (0, numFrames - 1, frame);
    }

    void StripSliderLookAndFeel::drawRotarySlider (juce::Graphics& g,
                                                   int x,
                                                   int y,
                                                   int width,
                                                   int height,
                                                   float sliderPosProportional,
                                                   float,
                                                   float,
                                                   juce::Slider& slider)
    {
        // The two rotary angles go unused, because the turn of the knob is already in the
        // pictures.
        drawStripFrame (g,
                        stripImage,
                        { x, y, width, height },
                        getFrameIndex (slider, sliderPosProportional),
                        frameWidth,
                        frameHeight,
                        scaleFactor,
                        isVerticalStrip);
    }
} // namespace varo
} // namespace juce

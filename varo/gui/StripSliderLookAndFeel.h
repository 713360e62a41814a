#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace juce
{
namespace varo
{
    /** Draws rotary sliders from a film strip: one picture holding every knob
        position as equal frames. The slider's position picks the nearest frame,
        which is drawn scaled by scaleFactor and centred in the slider's area;
        the rest of the look is LookAndFeel_V4's.

        A slider whose range starts below 0 and ends above 1 is an endless knob:
        its value is read modulo 1, so the strip wraps around.

        The picture is decoded once per data address through JUCE's image cache
        and shared by every instance; the data must stay at its address for as
        long as the process runs (embedded resources do). Data that does not
        decode gives frames of size 0, and nothing is drawn.

        Message thread only; the constructor decodes (or finds) the picture and
        allocates. Build it before the sliders that use it and keep it alive
        until they have gone.
    */
    class StripSliderLookAndFeel : public juce::LookAndFeel_V4
    {
    public:
        /** numFrames below 1 counts as 1. A vertical strip stacks its frames top
            to bottom (each as wide as the picture); a horizontal one runs them
            left to right (each as high as the picture). Rows or columns left
            over by the division are ignored.
        */
        StripSliderLookAndFeel (const void* imageData,
                                int dataSize,
                                int numFrames,
                                float scaleFactor,
                                bool verticalStrip = true);

        ~StripSliderLookAndFeel() override;

        void drawRotarySlider (juce::Graphics& g,
                               int x,
                               int y,
                               int width,
                               int height,
                               float sliderPosProportional,
                               float rotaryStartAngle,
                               float rotaryEndAngle,
                               juce::Slider& slider) override;

        /** The frame drawn for a slider at this proportional position. */
        int getFrameIndex (const juce::Slider& slider, float sliderPosProportional) const;

        int getNumFrames() const noexcept { return numFrames; }
        int getFrameWidth() const noexcept { return frameWidth; }
        int getFrameHeight() const noexcept { return frameHeight; }
        const juce::Image& getStripImage() const noexcept { return stripImage; }

    private:
        juce::Image stripImage;
        int numFrames = 1;
        int frameWidth = 0;
        int frameHeight = 0;
        float scaleFactor = 1.0f;
        bool isVerticalStrip = true;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StripSliderLookAndFeel)
    };
} // namespace varo
} // namespace juce

#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace juce
{
namespace varo
{
    /** A one-line text that scrolls when it does not fit. A text wider than the
        component rests for waitTimeSeconds, slides left until its end meets the
        right edge (1 pixel inside, as its start is at rest), rests again,
        slides back and repeats, for as long as the text stays the same; a text
        that fits sits still at startOffset.
        Holding a mouse button on it makes rests and slides ten times faster.

        The inner label, always textWidth + 10 wide (its border), is what moves.
        setText() with an unchanged text does nothing, so an owner may pass its
        text on every poll without disturbing the animation.

        Message thread only; any call may allocate.
    */
    class LabelWithAutoScrolling : public juce::Component,
                                   private juce::Timer
    {
    public:
        LabelWithAutoScrolling();
        ~LabelWithAutoScrolling() override;

        /** Restarts the scrolling when the text differs from the current one. */
        void setText (const juce::String& newText);
        const juce::String& getText() const noexcept { return labelText; }

        /** Measures the text and starts (too wide) or stops (fits) the animation,
            from the rest at the start.
        */
        void restartScrolling();

        /** The inner label, for colours. */
        juce::Label& getLabel() noexcept { return *label; }

        /** Where the scrolling stands: 0 resting at the start, 1 sliding left,
            2 resting at the end, 3 sliding back.
        */
        int getScrollState() const noexcept { return scrollState; }
        double getCurrentOffset() const noexcept { return currentOffset; }
        int getTextWidth() const noexcept { return textWidth; }
        bool isScrolling() const noexcept { return isTimerRunning(); }

        void paint (juce::Graphics&) override {}
        void resized() override;

        static constexpr double waitTimeSeconds = 2.0;
        static constexpr double secondsPerPixel = 0.03;
        static constexpr int startOffset = -4;
        /** At the end of a slide the label sits at width - textWidth - endMargin. */
        static constexpr int endMargin = 6;
        static constexpr int timerPeriodMs = 25;

    protected:
        /** One animation step; the timer calls it every timerPeriodMs. */
        void timerCallback() override;

        /** Wall-clock milliseconds that the animation follows. */
        virtual juce::int64 getNowMs() const { return juce::Time::currentTimeMillis(); }

        /** True while a mouse button is held down on the component or its label. */
        virtual bool isHeldDown() const { return isMouseButtonDown() || label->isMouseButtonDown(); }

    private:
        std::unique_ptr<juce::Label> label;
        juce::String labelText;
        juce::Font labelFont;
        juce::int64 lastTimeMs = 0;
        double currentOffset = 0.0;
        int textWidth = 0;
        int scrollState = 0;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LabelWithAutoScrolling)
    };
} // namespace varo
} // namespace juce

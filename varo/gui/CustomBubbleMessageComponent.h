#pragma once

#include <juce_gui_basics/juce_gui_basics.h>
#include <juce_gui_extra/juce_gui_extra.h>

namespace juce
{
namespace varo
{
    /** A speech bubble with a laid-out text, pointing at a component or an area.

        The body is the text layout plus horizontalPadding x verticalPadding,
        drawn through the look-and-feel's drawBubble with a soft shadow. It
        picks the side with the most room (an elongated target prefers its long
        sides) and, inside a parent, shifts so that it stays entirely within the
        parent, its arrow tip moving with it.

        Once shown it expires after the given time with a short fade, and any
        mouse click on the desktop hides it at once (only when it was showing
        when shown). It ignores the mouse itself.

        Message thread only; any call may allocate.
    */
    class CustomBubbleMessageComponent : public juce::Component,
                                         private juce::Timer
    {
    public:
        enum Placement
        {
            above = 1,
            below = 2,
            left = 4,
            right = 8
        };

        CustomBubbleMessageComponent();
        ~CustomBubbleMessageComponent() override;

        /** Lays the text out with balanced line lengths. Call before setPosition(). */
        void setText (const juce::AttributedString& text, float maximumWidth);

        /** Places the bubble beside a component (in the parent's coordinates, or
            on the screen without a parent).
        */
        void setPosition (juce::Component* target);

        /** Places the bubble beside an area of the parent (or of the screen). */
        void setPosition (juce::Rectangle<int> targetArea);

        /** Shows the bubble at full opacity until it expires after durationMs
            (0: never).
        */
        void show (int durationMs);

        /** Stops the bubble's timer and hides it, fading out when asked and showing. */
        void hide (bool fadeOut);

        /** Bitwise or of Placement values. */
        void setAllowedPlacement (int placements) noexcept { allowablePlacements = placements; }

        juce::Rectangle<int> getContentArea() const noexcept { return content; }
        juce::Point<int> getArrowTip() const noexcept { return arrowTip; }
        const juce::TextLayout& getTextLayout() const noexcept { return textLayout; }

        void paint (juce::Graphics& g) override;

        int fadeOutLength = 150;
        float horizontalPadding = 20.0f;
        float verticalPadding = 14.0f;

        static constexpr int distanceFromTarget = 15;
        static constexpr int arrowLength = 10;
        static constexpr int pollPeriodMs = 77;

    private:
        void timerCallback() override;

        int mouseClickCounter = 0;
        juce::TextLayout textLayout;
        juce::uint32 expiryTime = 0;
        bool expires = false;
        juce::Rectangle<int> content;
        juce::Point<int> arrowTip;
        int allowablePlacements = above | below | left | right;
        juce::DropShadowEffect shadow;

        // drawBubble wants a BubbleComponent to read its colours from.
        juce::BubbleMessageComponent shapeSource { 150 };

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CustomBubbleMessageComponent)
    };
} // namespace varo
} // namespace juce

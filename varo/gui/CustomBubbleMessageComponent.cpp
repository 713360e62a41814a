/*
 * Lays out, places, draws and times a speech bubble. setText() makes the text layout,
 * setPosition() derives the body, the arrow tip and the component's bounds from its size, and
 * paint() reads those same fields, so a new text needs a new setPosition(). show() notes a
 * deadline and the desktop's click count, and timerCallback() compares both at each tick until
 * hide() stops the timer.
 */
#include "varo/gui/CustomBubbleMessageComponent.h"

#include <cmath>

namespace juce
{
namespace varo
{
    CustomBubbleMessageComponent::CustomBubbleMessageComponent()
    {
        setInterceptsMouseClicks (false, false);
        shadow.setShadowProperties (juce::DropShadow (juce::Colours::black.withAlpha (0.35f), 5, {}));
        setComponentEffect (&shadow);
    }

    CustomBubbleMessageComponent::~CustomBubbleMessageComponent()
    {
        stopTimer();
        // The shadow is a member and is destroyed before the Component base, which must not be
        // left holding a pointer to it.
        setComponentEffect (nullptr);
    }

    void CustomBubbleMessageComponent::setText (const juce::AttributedString& text, float maximumWidth)
    {
        textLayout.createLayoutWithBalancedLineLengths (text, maximumWidth);
    }

    void CustomBubbleMessageComponent::setPosition (juce::Component* target)
    {
        if (target == nullptr)
            return;

        if (auto* parent = getParentComponent())
        {
            setPosition (parent->getLocalArea (target, target->getLocalBounds()));
            return;
        }

        // Bounds are set before the component's own transform applies, so the screen area is taken
        // back through the inverse first.
        const auto onScreen = target->getScreenBounds();
        setPosition (onScreen.transformedBy (getTransform().inverted()));
    }

    void CustomBubbleMessageComponent::setPosition (juce::Rectangle<int> area)
    {
        // A text of 100.6 x 30 with the default paddings gives a body of 120 x 44 at (15, 15) and
        // a total size of 150 x 74. The margin around the body holds the arrow and the shadow.
        content = { distanceFromTarget,
                    distanceFromTarget,
                    (int) std::floor (textLayout.getWidth() + horizontalPadding),
                    (int) std::floor (textLayout.getHeight() + verticalPadding) };

        const auto totalWidth = content.getWidth() + 2 * distanceFromTarget;
        const auto totalHeight = content.getHeight() + 2 * distanceFromTarget;

        auto* parent = getParentComponent();
        juce::Rectangle<int> space;

        if (parent != nullptr)
        {
            space = parent->getLocalBounds();
        }
        else if (auto* display = juce::Desktop::getInstance().getDisplays().getDisplayForRect (area))
        {
            space = display->userArea.transformedBy (getTransform().inverted());
        }

        // A barred side gets -1, which loses even to an allowed side with no room (0).
        auto room = [this] (int placement, int amount)
        { return (allowablePlacements & placement) != 0 ? juce::jmax (0, amount) : -1; };

        auto spaceAbove = room (above, area.getY() - space.getY());
        auto spaceBelow = room (below, space.getBottom() - area.getBottom());
        auto spaceLeft = room (left, area.getX() - space.getX());
        auto spaceRight = room (right, space.getRight() - area.getRight());

        // A long, flat target is better pointed at from its long side.
        if (area.getWidth() > area.getHeight() * 2 && (spaceAbove > totalHeight + 20 || spaceBelow > totalHeight + 20))
        {
            // The long side has more than totalHeight + 20 here, so zeroing the others settles the
            // choice below. A 200 x 30 target and a 74 high bubble need over 94 pixels above or
            // below.
            spaceLeft = spaceRight = 0;
        }
        else if (area.getWidth() * 2 < area.getHeight() && (spaceLeft > totalWidth + 20 || spaceRight > totalWidth + 20))
        {
            spaceAbove = spaceBelow = 0;
        }

        int targetX, targetY;

        // Ties go to above, then below, then right; with every side barred, all four are -1 and
        // above is used.
        if (juce::jmax (spaceAbove, spaceBelow) >= juce::jmax (spaceLeft, spaceRight))
        {
            targetX = area.getCentreX();
            arrowTip.x = totalWidth / 2;

            if (spaceAbove >= spaceBelow)
            {
                targetY = area.getY();
                // The tip is in the bubble's own coordinates: a body ending at 59 puts it at 69, 5
                // pixels inside a total height of 74.
                arrowTip.y = content.getBottom() + arrowLength;
            }
            else
            {
                targetY = area.getBottom();
                arrowTip.y = content.getY() - arrowLength;
            }
        }
        else
        {
            targetY = area.getCentreY();
            arrowTip.y = totalHeight / 2;

            if (spaceLeft > spaceRight)
            {
                targetX = area.getX();
                arrowTip.x = content.getRight() + arrowLength;
            }
            else
            {
                targetX = area.getRight();
                arrowTip.x = content.getX() - arrowLength;
            }
        }

        if (parent != nullptr)
        {
            // Slide the body inside the parent; the tip keeps pointing at the target.
            if (targetY + totalHeight - arrowTip.y > parent->getHeight())
                arrowTip.y = targetY + totalHeight - parent->getHeight();

            // For a parent 400 wide, targetX 380, total width 150 and tip 75, the right edge would
            // be at 455; the tip becomes 130 and the bubble spans 250 to 400.
            if (targetX + totalWidth - arrowTip.x > parent->getWidth())
                arrowTip.x = targetX + totalWidth - parent->getWidth();

            // The near edges are tested last, so a bubble larger than its parent keeps its left
            // and top edges at 0.
            if (targetX - arrowTip.x < 0)
                arrowTip.x = targetX;

            if (targetY - arrowTip.y < 0)
                arrowTip.y = targetY;
        }

        setBounds (targetX - arrowTip.x, targetY - arrowTip.y, totalWidth, totalHeight);
    }

    void CustomBubbleMessageComponent::show (int durationMs)
    {
        // A fade still running would end by hiding the bubble and moving it back.
        juce::Desktop::getInstance().getAnimator().cancelAnimation (this, false);

        setAlpha (1.0f);
        setVisible (true);

        expires = durationMs > 0;
        expiryTime = juce::Time::getMillisecondCounter() + (juce::uint32) juce::jmax (0, durationMs);

        // A bubble nobody can see cannot be dismissed by clicking elsewhere.
        mouseClickCounter = juce::Desktop::getInstance().getMouseButtonClickCounter();

        // Asked after setVisible (true), so a false result comes from the parents or from not
        // being on the desktop. The raised count puts the click test out of reach.
        if (! isShowing())
            mouseClickCounter += 0xfffff;

        startTimer (pollPeriodMs);
        repaint();
    }

    void CustomBubbleMessageComponent::hide (bool fadeOut)
    {
        // Stopped before the fade, or later ticks would call hide() again while it runs.
        stopTimer();

        if (fadeOut && fadeOutLength > 0)
            juce::Desktop::getInstance().getAnimator().fadeOut (this, fadeOutLength);
        else
            setVisible (false);
    }

    // The click is tested first, so it hides the bubble without a fade even past the deadline. The
    // signed difference survives a wrapped counter: with a deadline of 0x22, a time of 0xFFFFFFF8
    // gives -42 (still waiting) and 0x23 gives 1 (expired).
    void CustomBubbleMessageComponent::timerCallback()
    {
        if (juce::Desktop::getInstance().getMouseButtonClickCounter() > mouseClickCounter)
            hide (false);
        else if (expires && (juce::int32) (juce::Time::getMillisecondCounter() - expiryTime) > 0) // wraps after 49 days
            hide (true);
    }

    void CustomBubbleMessageComponent::paint (juce::Graphics& g)
    {
        auto& lf = getLookAndFeel();

        // findColour() asserts on an ID that the look-and-feel has no colour for, hence the check
        // and the black fallback.
        auto colourOf = [&lf] (int id)
        { return lf.isColourSpecified (id) ? lf.findColour (id) : juce::Colours::black; };

        shapeSource.setColour (juce::BubbleComponent::backgroundColourId, colourOf (juce::BubbleComponent::backgroundColourId));
        shapeSource.setColour (juce::BubbleComponent::outlineColourId, colourOf (juce::BubbleComponent::outlineColourId));
        shapeSource.setBounds (getBounds());

        lf.drawBubble (g, shapeSource, arrowTip.toFloat(), content.toFloat());

        // The clip is given in component coordinates, so it comes before the origin moves to the
        // body. The insets of 10 and 7 are half the default paddings.
        g.reduceClipRegion (content);
        g.setOrigin (content.getPosition());
        textLayout.draw (g, juce::Rectangle<float> (10.0f, 7.0f, (float) content.getWidth() - 20.0f, (float) content.getHeight() - 14.0f));
    }
} // namespace varo
} // namespace juce

/*
 * Moves a child label under a fixed frame according to elapsed wall-clock time, not to a count of
 * timer ticks. setText() hands a new text to restartScrolling(), which measures it, resets offset,
 * state and clock, and starts the timer only when the text is wider than the component.
 * timerCallback() then advances scrollState and currentOffset from the time since lastTimeMs, and
 * resized() turns the offset into the label's bounds.
 */
#include "varo/gui/LabelWithAutoScrolling.h"

#include <cmath>

namespace juce
{
namespace varo
{
    LabelWithAutoScrolling::LabelWithAutoScrolling()
        : label (std::make_unique<juce::Label>())
    {
        label->setJustificationType (juce::Justification::centredLeft);
        label->setFont (labelFont);
        addAndMakeVisible (*label);
    }

    LabelWithAutoScrolling::~LabelWithAutoScrolling()
    {
        stopTimer();
    }

    void LabelWithAutoScrolling::setText (const juce::String& newText)
    {
        if (newText == labelText)
            return;

        labelText = newText;
        restartScrolling();
    }

    void LabelWithAutoScrolling::restartScrolling()
    {
        stopTimer();
        label->setFont (labelFont);

        currentOffset = startOffset;
        textWidth = (int) std::ceil (labelFont.getStringWidthFloat (labelText));
        scrollState = 0;
        lastTimeMs = getNowMs();

        if (getWidth() < textWidth)
        {
            startTimer (timerPeriodMs);
            // A first step with almost no elapsed time puts the label in place and gives it the
            // text now, not one timer period later.
            timerCallback();
            return;
        }

        resized();
        label->setText (labelText, juce::dontSendNotification);
    }

    void LabelWithAutoScrolling::timerCallback()
    {
        const auto now = getNowMs();
        const auto elapsed = (double) (now - lastTimeMs) * 0.001;
        const auto factor = isHeldDown() ? 0.1 : 1.0;

        switch (scrollState)
        {
            case 0:
            case 2:
                // lastTimeMs stays put during a rest, so pressing the button 0.5 s into it ends
                // the rest at the next step: 0.5 already exceeds 0.1 * 2.0 = 0.2 s.
                if (elapsed >= factor * waitTimeSeconds)
                {
                    ++scrollState;
                    lastTimeMs = now;
                }
                break;

            case 1:
            {
                // A 25 ms step moves 0.025 / 0.03 = 0.83 pixel, or 8.3 while held. With width 100
                // and textWidth 150 the slide stops at 100 - 150 - 6 = -56.
                currentOffset -= elapsed / (factor * secondsPerPixel);
                // The text starts 5 pixels into the label (its border): stop where
                // its end is 1 pixel inside, as its start is at rest.
                const auto limit = getWidth() - textWidth - endMargin;

                if (currentOffset <= limit)
                {
                    // A component that grew wider than the text comes to rest at the start.
                    currentOffset = limit > startOffset ? startOffset : limit;
                    scrollState = 2;
                }

                lastTimeMs = now;
                break;
            }

            default:
                currentOffset += elapsed / (factor * secondsPerPixel);

                if (currentOffset >= startOffset)
                {
                    currentOffset = startOffset;
                    scrollState = 0;
                }

                lastTimeMs = now;
                break;
        }

        resized();

        if (label->getText() != labelText)
            label->setText (labelText, juce::dontSendNotification);
    }

    void LabelWithAutoScrolling::resized()
    {
        // Rounding happens only here, so currentOffset keeps the fractions that steps of less than
        // a pixel need to add up.
        label->setBounds (juce::roundToInt (currentOffset), 0, textWidth + 10, getHeight());
    }
} // namespace varo
} // namespace juce

#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** A mouse event at `position` on `component` with the given buttons held,
    the button having gone down at `mouseDownPosition`, for calling mouse
    handlers directly without a window.
*/
inline juce::MouseEvent makeMouseEvent (juce::Component& component, juce::Point<float> position, juce::ModifierKeys modifiers, int numberOfClicks, juce::Point<float> mouseDownPosition)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(),
                             position,
                             modifiers,
                             juce::MouseInputSource::defaultPressure,
                             juce::MouseInputSource::defaultOrientation,
                             juce::MouseInputSource::defaultRotation,
                             juce::MouseInputSource::defaultTiltX,
                             juce::MouseInputSource::defaultTiltY,
                             &component,
                             &component,
                             now,
                             mouseDownPosition,
                             now,
                             numberOfClicks,
                             false);
}

/** The same, the button having gone down where the event is. */
inline juce::MouseEvent makeMouseEvent (juce::Component& component, juce::Point<float> position, juce::ModifierKeys modifiers, int numberOfClicks)
{
    return makeMouseEvent (component, position, modifiers, numberOfClicks, position);
}

/** A plain left click at `position` on `component`. */
inline juce::MouseEvent makeMouseDownEvent (juce::Component& component, juce::Point<float> position = {})
{
    return makeMouseEvent (component, position, juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier), 1);
}

/** A move with no button held at `position` on `component`. */
inline juce::MouseEvent makeMouseMoveEvent (juce::Component& component, juce::Point<float> position = {})
{
    return makeMouseEvent (component, position, juce::ModifierKeys(), 0);
}

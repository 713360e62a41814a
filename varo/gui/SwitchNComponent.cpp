/*
 * Turns mouse positions into a row index and publishes the selection to listeners. mouseMove() and
 * mouseDown() share rowAt() for the vertical hit test; a hover only updates hoveredIndex, while a
 * click goes through setIndex(), which stores the index, queues the notification and repaints, and
 * the click then flushes that notification. Drawing is left to the look-and-feel, which receives
 * the switch itself.
 */
#include "varo/gui/SwitchNComponent.h"

#include "varo/gui/CustomLookAndFeelGeneral.h"

#include <cmath>

namespace juce
{
namespace varo
{

    SwitchNComponent::SwitchNComponent (const StringArray& itemTexts)
        : items (itemTexts)
    {
    }

    SwitchNComponent::~SwitchNComponent()
    {
        // AsyncUpdater expects no update to be pending when it is destroyed, so a queued one is
        // dropped and listeners do not hear of it.
        cancelPendingUpdate();
    }

    void SwitchNComponent::setIndex (int index, NotificationType notification)
    {
        if (! isInteractive)
            return;

        selectedIndex.exchange (index);

        if (notification != dontSendNotification)
            triggerAsyncUpdate();

        repaint();
    }

    String SwitchNComponent::getItemText (int index) const
    {
        return isPositiveAndBelow (index, items.size()) ? items[index] : String();
    }

    void SwitchNComponent::setItems (const StringArray& itemTexts)
    {
        // The selected and hovered indices stay as they were, and no listener is told.
        items = itemTexts;
        repaint();
    }

    void SwitchNComponent::paint (Graphics& g)
    {
        if (auto* look = dynamic_cast<CustomLookAndFeelGeneral*> (&getLookAndFeel()))
            look->drawSwitchNComponent (g, *this);
    }

    int SwitchNComponent::rowAt (float y, int count) const
    {
        const auto span = (float) (getHeight() - 1);

        // No rows, or a height of one pixel or less: no division by zero and no
        // NaN turned into an int.
        if (count <= 0 || span <= 0.0f)
            return -1;

        // With a height of 101 and three rows, y = 50 gives 3 * 50 / 100 = 1.5, so row 1; y = 100
        // gives 3, which the clamp turns into 2.
        const auto row = std::floor ((float) count * y / span);
        return (int) jlimit (0.0f, (float) (count - 1), row);
    }

    void SwitchNComponent::mouseMove (const MouseEvent& e)
    {
        if (! isInteractive)
            return;

        const auto numItems = items.size();
        int hovered = -1;

        // Boxes are square, so the row height is also the width that reacts: a height of 90 with
        // three items gives 30.
        if (numItems > 0 && e.position.x >= 0.0f && e.position.x <= (float) (getHeight() / numItems))
        {
            if (useBoundaryZones && numItems > 1)
            {
                // Three items make five bands: 0, 2 and 4 are items 0, 1 and 2, while 1 and 3 are
                // the gaps and highlight nothing.
                const auto zone = rowAt (e.position.y, 2 * numItems - 1);
                hovered = (zone < 0 || zone % 2 != 0) ? -1 : zone / 2;
            }
            else
            {
                hovered = rowAt (e.position.y, numItems);
            }
        }

        if (hoveredIndex.exchange (hovered) != hovered)
            repaint();
    }

    void SwitchNComponent::mouseExit (const MouseEvent&)
    {
        if (isInteractive && hoveredIndex.exchange (-1) != -1)
            repaint();
    }

    void SwitchNComponent::mouseDown (const MouseEvent& e)
    {
        const auto numItems = items.size();

        if (! isInteractive || numItems <= 0)
            return;

        // The stored index may be negative, where % yields a negative remainder, so numItems is
        // added. With three items, -5 gives -4 % 3 = -1, then 2.
        const auto next = ((getIndex() + 1) % numItems + numItems) % numItems;
        int selection;

        // Boundary zones win over cycleOnClick when both are set; a single item has no gap, so the
        // later branches decide.
        if (useBoundaryZones && numItems > 1)
        {
            const auto zone = rowAt (e.position.y, 2 * numItems - 1);

            if (zone < 0)
                return;

            selection = zone % 2 != 0 ? next : zone / 2;
        }
        else if (cycleOnClick)
        {
            selection = next;
        }
        else
        {
            selection = rowAt (e.position.y, numItems);

            if (selection < 0)
                return;
        }

        if (selection != getIndex())
        {
            setIndex (selection, sendNotificationAsync);

            // Heard at once, as a button's click is: a bound editor's poll queued
            // before the posted call would put the old index back first.
            handleUpdateNowIfNeeded();
        }
    }

    void SwitchNComponent::handleAsyncUpdate()
    {
        listeners.call ([this] (Listener& l)
                        { l.switchNComponentChanged (this); });
    }

} // namespace varo
} // namespace juce

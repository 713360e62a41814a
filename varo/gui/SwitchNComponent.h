#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>

namespace juce
{
namespace varo
{

    /** An N-position switch: a column of square boxes, one row per item, one
        of them selected. Clicking a row selects it (or, with cycleOnClick, any
        click steps to the next position; with boundary zones a click between
        two rows steps); hovering a box highlights it. Listeners hear of a
        click at once, and of a notified setIndex asynchronously, once per
        message however many changes came before.

        Drawn by the look-and-feel's drawSwitchNComponent (CustomLookAndFeelGeneral);
        with any other look-and-feel it draws nothing. Colours: ComboBox::outlineColourId
        (boxes), Slider::thumbColourId (selection), Label::textColourId (texts).

        Message thread only; any call may allocate.
    */
    class SwitchNComponent : public Component,
                             private AsyncUpdater
    {
    public:
        class Listener
        {
        public:
            virtual ~Listener() = default;
            virtual void switchNComponentChanged (SwitchNComponent* switchThatChanged) = 0;
        };

        /** Interactive, first item selected, no boundary zones, no cycling. */
        explicit SwitchNComponent (const StringArray& itemTexts = {});
        ~SwitchNComponent() override;

        /** Stores index (unchecked) and repaints; ignored while not interactive. */
        void setIndex (int index, NotificationType notification);

        int getIndex() const noexcept { return selectedIndex.load(); }
        int getHoveredIndex() const noexcept { return hoveredIndex.load(); }
        int getNumItems() const noexcept { return items.size(); }

        /** Empty outside 0 .. getNumItems() - 1. */
        String getItemText (int index) const;

        void setItems (const StringArray& itemTexts);

        void setInteractive (bool shouldBeInteractive) noexcept { isInteractive = shouldBeInteractive; }
        bool getInteractive() const noexcept { return isInteractive; }

        /** A click in the band between two rows steps to the next position. */
        void setUseBoundaryZones (bool shouldUse) noexcept { useBoundaryZones = shouldUse; }

        /** Any click steps to the next position, the last back to the first. */
        void setCycleOnClick (bool shouldCycle) noexcept { cycleOnClick = shouldCycle; }

        void addListener (Listener* listener) { listeners.add (listener); }
        void removeListener (Listener* listener) { listeners.remove (listener); }

        void paint (Graphics& g) override;
        void mouseMove (const MouseEvent& e) override;
        void mouseExit (const MouseEvent& e) override;
        void mouseDown (const MouseEvent& e) override;

    private:
        void handleAsyncUpdate() override;

        /** The row (of count equal bands over the height) under y; -1 when
            count or the height leave no rows. */
        int rowAt (float y, int count) const;

        StringArray items;
        std::atomic<int> selectedIndex { 0 };
        std::atomic<int> hoveredIndex { -1 };
        bool isInteractive = true;
        bool useBoundaryZones = false;
        bool cycleOnClick = false;
        ListenerList<Listener> listeners;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SwitchNComponent)
    };

} // namespace varo
} // namespace juce

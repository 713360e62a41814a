#pragma once

#include "varo/gui/CustomBubbleMessageComponent.h"
#include "varo/processors/CustomAudioParameterGeneral.h"
#include "varo/processors/SuperAudioProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>

namespace juce
{
namespace varo
{
    /** Hover help for an editor. Controls are registered under a help
        identifier whose text comes from a help XML document:

            <AnyRoot><Parameters GAIN="sets the gain. " .../></AnyRoot>

        When the mouse rests on a registered control for hoverDelayMs, that
        control's help becomes current: the help line (the entry's title, then
        its text) is kept for the owner to show, change listeners are told the
        new entry index, and with showBubbles the text also appears in a bubble
        pointing at the control. Leaving the controls, or hiding this component
        or the watched parent, clears the help line.

        The component is a transparent child laid over the editor: it paints
        nothing and ignores clicks. It listens to the mouse events of the
        watched parent and of every registered control (their nested children
        included; the inner label of a combo box counts as the combo box), and
        stops listening to those that are still alive when it goes. Controls
        and bubble targets are held as safe pointers, so a control that has
        gone is simply never matched.

        The document is parsed once, when the component is made; registration
        looks up its texts and hovering never reads it. A document that does
        not parse, has no child element childElementName (matched ignoring
        case), or has no text or an empty text for an identifier leaves the
        control unregistered. "CMD" in a text reads "CTRL". An empty identifier
        registers an entry with no text: hovering it empties the help line.

        With no bounds of its own the component takes the watched parent's
        area when it first shows a bubble, so that the bubble has room.

        Message thread only; any call may allocate.
    */
    class InteractiveHelpComponent : public juce::Component,
                                     public juce::MultiTimer,
                                     public juce::ChangeBroadcaster
    {
    public:
        InteractiveHelpComponent (SuperAudioProcessor& processor,
                                  juce::Component& parentComponent,
                                  const juce::String& helpXmlText);

        ~InteractiveHelpComponent() override;

        /** Registers a control; bubbleTarget is what the bubble points at. A
            non-empty hoverArea (in the control's coordinates) is the only part
            of the control that counts. An identifier already registered reuses
            its entry and ignores the new title.
        */
        void addHelpEntry (juce::Component* control,
                           juce::Component* bubbleTarget,
                           const juce::String& id,
                           const juce::String& title,
                           juce::Rectangle<int> hoverArea = {});

        void addHelpEntry (juce::Component* control,
                           const juce::String& id,
                           const juce::String& title,
                           juce::Rectangle<int> hoverArea = {});

        /** Registers under the parameter's identifier, titled with its name and
            ": " (" : " with spacedColon).
        */
        void addHelpEntryForParameter (juce::Component* control,
                                       juce::Component* bubbleTarget,
                                       CustomAudioParameterGeneral& parameter,
                                       juce::Rectangle<int> hoverArea = {});

        void addHelpEntryForParameter (juce::Component* control,
                                       CustomAudioParameterGeneral& parameter,
                                       juce::Rectangle<int> hoverArea = {});

        /** When off, every mouse move counts as a move over no control. */
        void enableHelp (bool shouldBeEnabled) noexcept { helpEnabled = shouldBeEnabled; }

        /** The current help line, or an empty text. */
        juce::String getCurrentHelpText() const { return currentHelpText; }

        /** The entry under the mouse (possibly still waiting for its delay), or -1. */
        int getCurrentIndex() const noexcept { return currentIndex.load(); }

        int getNumEntries() const noexcept { return entryIds.size(); }
        int getNumRegistrations() const noexcept { return registeredComponents.size(); }
        CustomBubbleMessageComponent& getBubble() noexcept { return *bubble; }

        void mouseMove (const juce::MouseEvent& event) override;
        void mouseExit (const juce::MouseEvent& event) override;
        void timerCallback (int timerID) override;

        bool showBubbles = false;
        bool spacedColon = false;
        juce::Font bubbleFont;
        juce::String childElementName { "Parameters" };

        static constexpr int hoverDelayMs = 250;
        static constexpr int quickDelayMs = 10;
        static constexpr int visibilityPollMs = 200;
        static constexpr int bubbleDurationMs = 2000;
        static constexpr float bubbleMaximumWidth = 256.0f;

    protected:
        /** Milliseconds on the clock that times the hover delay. */
        virtual double getClockMs() const { return juce::Time::getMillisecondCounterHiRes(); }

    private:
        enum TimerIds
        {
            hoverTimerId = 1,
            visibilityTimerId = 2
        };

        int findEntry (const juce::String& id) const;
        int findRegistrationUnder (const juce::MouseEvent& event) const;
        void restartHoverTimer (int delayMs);
        void clearCurrent();
        void showBubbleFor (int entryIndex);

        std::unique_ptr<CustomBubbleMessageComponent> bubble;
        /** The parsed help document; nullptr when it does not parse. */
        std::unique_ptr<juce::XmlElement> helpDocument;
        SuperAudioProcessor& processor;
        juce::Component::SafePointer<juce::Component> watchedParent;

        juce::StringArray entryIds;
        juce::StringArray entryTexts;
        juce::StringArray entryTitles;
        juce::String currentHelpText;

        juce::Array<juce::Component::SafePointer<juce::Component>> registeredComponents;
        juce::Array<juce::Component::SafePointer<juce::Component>> bubbleTargets;
        juce::Array<int> entryIndices;
        juce::Array<juce::Rectangle<int>> hoverAreas;

        double hoverDelayEndMs = 0.0;
        std::atomic<int> currentIndex { -1 };
        int lastNotifiedIndex = -1;
        bool helpEnabled = true;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (InteractiveHelpComponent)
    };
} // namespace varo
} // namespace juce

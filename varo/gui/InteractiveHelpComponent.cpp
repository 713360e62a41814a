/*
 * Turns mouse moves over registered controls into a current help entry, then uses a short timer to
 * publish its text and, if wanted, a bubble. Mouse handlers only set currentIndex and restart the
 * hover timer; timerCallback does the showing and hiding when the delay has run out. A second,
 * slower timer drops the help once the editor is hidden. Entries (texts) and registrations
 * (controls) are numbered separately, and entryIndices maps a registration to its entry, so
 * several controls can share one text.
 */
#include "varo/gui/InteractiveHelpComponent.h"

#include <cmath>

namespace juce
{
namespace varo
{
    InteractiveHelpComponent::InteractiveHelpComponent (SuperAudioProcessor& owner,
                                                        juce::Component& parent,
                                                        const juce::String& xmlText)
        : bubble (std::make_unique<CustomBubbleMessageComponent>()),
          helpDocument (juce::XmlDocument::parse (xmlText)),
          processor (owner),
          watchedParent (&parent)
    {
        juce::ignoreUnused (processor);

        // Neither this overlay nor its bubble takes the mouse, so events still reach the controls
        // underneath.
        setInterceptsMouseClicks (false, false);
        setMouseClickGrabsKeyboardFocus (false);

        addChildComponent (*bubble);
        // Listening to the parent and its nested children also reports moves over unregistered
        // areas, which is how mouseMove learns that a control was left. A move over a registered
        // control can therefore arrive twice; the second finds the same entry and changes nothing.
        parent.addMouseListener (this, true);
        startTimer (visibilityTimerId, visibilityPollMs);
    }

    InteractiveHelpComponent::~InteractiveHelpComponent()
    {
        // Timers stop before the bubble and listeners are taken down, so no callback meets a
        // half-dismantled object.
        stopTimer (hoverTimerId);
        stopTimer (visibilityTimerId);
        bubble->hide (false);

        // The controls and the parent would otherwise keep a pointer to this destroyed listener.
        // Those already deleted read as null and are skipped.
        for (auto& control : registeredComponents)
            if (auto* c = control.getComponent())
                c->removeMouseListener (this);

        if (auto* p = watchedParent.getComponent())
            p->removeMouseListener (this);
    }

    // Returns an index valid for entryIds, entryTexts and entryTitles alike, or -1. It is not a
    // registration index.
    int InteractiveHelpComponent::findEntry (const juce::String& id) const
    {
        for (int i = 0; i < entryIds.size(); ++i)
            if (entryIds[i] == id) // case-sensitive, as identifiers are everywhere
                return i;

        return -1;
    }

    void InteractiveHelpComponent::addHelpEntry (juce::Component* control,
                                                 juce::Component* bubbleTarget,
                                                 const juce::String& id,
                                                 const juce::String& title,
                                                 juce::Rectangle<int> hoverArea)
    {
        if (control == nullptr)
            return;

        // With GAIN registered for a slider and then for its caption, both registrations (0 and 1)
        // point at entry 0.
        auto index = findEntry (id);

        if (index < 0 && id.isEmpty())
        {
            // The stored id is not the empty one that was passed in, so a later empty id finds no
            // match here and gets an entry of its own.
            index = entryIds.size();
            entryIds.add ("BK");
            entryTexts.add ({});
            entryTitles.add ({});
            control->setDescription ({});
        }
        else if (index < 0)
        {
            if (helpDocument == nullptr)
                return;

            // The element's name in any letter case; JUCE's getChildByName
            // matches so too, but asserts on it.
            const juce::XmlElement* texts = nullptr;

            for (auto* child : helpDocument->getChildIterator())
                if (texts == nullptr && child->getTagName().equalsIgnoreCase (childElementName))
                    texts = child;

            if (texts == nullptr)
                return;

            auto text = texts->getStringAttribute (id);

            // A missing attribute also reads as empty. Returning before anything is added keeps
            // the entry arrays the same length and the control without a listener.
            if (text.isEmpty())
                return;

            text = text.replace ("CMD", "CTRL");

            // The size before the adds is the index the new entry will have in the three arrays.
            index = entryIds.size();
            entryIds.add (id);
            entryTexts.add (text);
            entryTitles.add (title);
            control->setDescription (text);
        }

        control->addMouseListener (this, true);

        // These four arrays are parallel: element i of each describes registration i, so they must
        // be appended to together, after the last early return.
        registeredComponents.add (control);
        bubbleTargets.add (bubbleTarget);
        entryIndices.add (index);
        hoverAreas.add (hoverArea);
    }

    void InteractiveHelpComponent::addHelpEntry (juce::Component* control,
                                                 const juce::String& id,
                                                 const juce::String& title,
                                                 juce::Rectangle<int> hoverArea)
    {
        addHelpEntry (control, control, id, title, hoverArea);
    }

    void InteractiveHelpComponent::addHelpEntryForParameter (juce::Component* control,
                                                             juce::Component* bubbleTarget,
                                                             CustomAudioParameterGeneral& parameter,
                                                             juce::Rectangle<int> hoverArea)
    {
        // The argument of getName is a maximum length, large enough here not to shorten ordinary
        // names. A parameter named Gain is titled "Gain: ", which timerCallback puts straight in
        // front of the text.
        const auto title = parameter.getName (1000) + (spacedColon ? " : " : ": ");
        addHelpEntry (control, bubbleTarget, parameter.getParameterID(), title, hoverArea);
    }

    void InteractiveHelpComponent::addHelpEntryForParameter (juce::Component* control,
                                                             CustomAudioParameterGeneral& parameter,
                                                             juce::Rectangle<int> hoverArea)
    {
        addHelpEntryForParameter (control, control, parameter, hoverArea);
    }

    // Returns the first match in registration order, so where hover areas overlap, the control
    // registered earlier wins. The result indexes the registration arrays; callers go through
    // entryIndices to reach the text.
    int InteractiveHelpComponent::findRegistrationUnder (const juce::MouseEvent& event) const
    {
        auto* under = event.eventComponent;

        if (under == nullptr)
            return -1;

        for (int i = 0; i < registeredComponents.size(); ++i)
        {
            auto* control = registeredComponents.getReference (i).getComponent();

            if (control == nullptr)
                continue;

            const auto isControl = control == under;
            const auto isComboText = control == under->getParentComponent() && dynamic_cast<juce::ComboBox*> (control) != nullptr;

            if (! isControl && ! isComboText)
                continue;

            const auto area = hoverAreas.getReference (i);

            // A default rectangle means the whole control counts.
            if (area != juce::Rectangle<int>())
            {
                // The event position is relative to the component that received it, while the area
                // is relative to the control. For a combo box label placed at x = 10, an event at
                // x = 5 is tested as x = 15.
                const auto position = control->getLocalPoint (under, event.getPosition());

                if (! area.contains (position))
                    continue;
            }

            return i;
        }

        return -1;
    }

    // Starts the delay over from now. The deadline is stored as well as the timer interval because
    // timerCallback checks it against the clock before acting.
    void InteractiveHelpComponent::restartHoverTimer (int delayMs)
    {
        hoverDelayEndMs = getClockMs() + delayMs;
        stopTimer (hoverTimerId);
        startTimer (hoverTimerId, delayMs);
    }

    void InteractiveHelpComponent::clearCurrent()
    {
        // The bubble is left alone here; callers restart the hover timer, which hides it when it
        // finds no entry.
        currentIndex.exchange (-1);
        currentHelpText.clear();

        // No message is sent when listeners were last told -1. The text is cleared first, so a
        // listener reading it finds it empty.
        if (lastNotifiedIndex != -1)
        {
            lastNotifiedIndex = -1;
            sendChangeMessage();
        }
    }

    void InteractiveHelpComponent::mouseMove (const juce::MouseEvent& event)
    {
        // With help switched off this takes the path for leaving a control, so a help line still
        // showing is cleared by the next move.
        const auto registration = helpEnabled ? findRegistrationUnder (event) : -1;

        if (registration >= 0)
        {
            const auto entry = entryIndices[registration];

            // Moves inside the same control keep the delay running.
            if (currentIndex.exchange (entry) != entry)
                restartHoverTimer (bubble->isVisible() || showBubbles ? quickDelayMs : hoverDelayMs);

            return;
        }

        // Nothing is current, so moves over empty areas do not keep restarting the timer.
        if (currentIndex.load() == -1)
            return;

        // The short delay lets the bubble survive a quick crossing to a neighbour: if another
        // control becomes current first, the timer callback finds that entry instead of -1.
        restartHoverTimer (quickDelayMs);
        clearCurrent();
    }

    // Covers the mouse leaving without a further move over the parent, for instance straight out
    // of the window. If it is still inside a registered control, the entry stays and mouseMove
    // replaces it if needed.
    void InteractiveHelpComponent::mouseExit (const juce::MouseEvent& event)
    {
        if (currentIndex.load() == -1)
            return;

        // Leaving one component for another registered one is not leaving.
        for (auto& registered : registeredComponents)
            if (auto* control = registered.getComponent())
                if (control->contains (control->getLocalPoint (event.eventComponent, event.position)))
                    return;

        restartHoverTimer (showBubbles ? quickDelayMs : hoverDelayMs);
        clearCurrent();
    }

    void InteractiveHelpComponent::showBubbleFor (int entryIndex)
    {
        const auto registration = entryIndices.indexOf (entryIndex);

        if (registration < 0)
            return;

        auto* target = bubbleTargets.getReference (registration).getComponent();

        // A bubble target that is null or has been deleted is replaced by the control itself.
        if (target == nullptr)
            target = registeredComponents.getReference (registration).getComponent();

        if (target == nullptr)
            return;

        auto* watched = watchedParent.getComponent();

        // Bounds given by the owner are kept. Otherwise the watched area is converted to the
        // coordinates of this component's parent: a watched component at (20, 30) sized 400 x 300
        // inside that parent gives exactly those bounds. If the parent is the watched component
        // itself, its local bounds already fit.
        if (getLocalBounds().isEmpty() && watched != nullptr)
        {
            auto* owner = getParentComponent();
            setBounds (owner == nullptr || owner == watched
                           ? watched->getLocalBounds()
                           : owner->getLocalArea (watched, watched->getLocalBounds()));
        }

        juce::AttributedString text;
        text.append (entryTexts[entryIndex], bubbleFont, juce::Colours::white);

        bubble->setText (text, bubbleMaximumWidth);
        bubble->setPosition (target);
        bubble->show (bubbleDurationMs);
    }

    void InteractiveHelpComponent::timerCallback (int timerID)
    {
        auto k = currentIndex.load();

        if (timerID == hoverTimerId)
        {
            // JUCE's timer thread may call a newly started timer up to 100 ms early.
            const auto remainingMs = (int) std::ceil (hoverDelayEndMs - getClockMs());

            // Rounding up avoids a zero wait while time is left: 69.6 ms remaining restarts the
            // timer with 70 ms.
            if (remainingMs > 0)
            {
                startTimer (hoverTimerId, remainingMs);
                return;
            }

            // JUCE timers repeat, so stopping here makes the hover delay fire once.
            stopTimer (hoverTimerId);

            if (k < 0)
            {
                bubble->setVisible (false);
                currentHelpText.clear();
            }
            else if (showBubbles && entryTexts[k].isEmpty())
            {
                // An entry without text takes down the bubble of the previous control.
                // currentIndex keeps the entry, so further moves inside the control do not restart
                // the delay.
                bubble->setVisible (false);
                currentHelpText.clear();
                k = -1;
            }
            else
            {
                if (showBubbles)
                    showBubbleFor (k);

                // The help line is filled whether or not bubbles are in use.
                currentHelpText = entryTitles[k] + entryTexts[k];
            }
        }
        else if (timerID == visibilityTimerId)
        {
            auto* watched = watchedParent.getComponent();

            if (! isVisible() || watched == nullptr || ! watched->isVisible())
            {
                // Forget the entry too, so that hovering it again after the editor
                // comes back brings its help back.
                bubble->hide (false);
                currentIndex.exchange (-1);
                currentHelpText.clear();
                k = -1;
            }
        }

        // Both timers end here, and an unchanged index sends nothing, so the repeating poll does
        // not flood the listeners.
        if (k != lastNotifiedIndex)
        {
            lastNotifiedIndex = k;
            sendChangeMessage();
        }
    }
} // namespace varo
} // namespace juce

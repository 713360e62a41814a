#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace juce
{
namespace varo
{
    /** A titled section of an editor: draws a caption across its top and shows
        or hides a group of components together with itself, whether or not
        they are its children.

        The group is not owned: the component holds safe pointers and deletes
        nothing; a member that has gone is skipped. The caption is drawn in the
        look-and-feel's Label::textColourId, centred at the top of a band
        titleHeight high (the whole height when the component is lower), on one
        line, squeezed as JUCE's fitted text does. An empty title draws nothing.

        Message thread only; any call may allocate.
    */
    class SuperPluginLayoutComponent : public juce::Component
    {
    public:
        explicit SuperPluginLayoutComponent (const juce::String& title = {},
                                             int titleHeight = 20,
                                             const juce::Font& titleFont = juce::Font (15.0f, juce::Font::bold));

        /** Forgets the group without deleting anything. */
        ~SuperPluginLayoutComponent() override;

        void setTitle (const juce::String& newTitle);
        void setTitleHeight (int newTitleHeight);
        void setTitleFont (const juce::Font& newFont);

        const juce::String& getTitle() const noexcept { return title; }
        int getTitleHeight() const noexcept { return titleHeight; }
        const juce::Font& getTitleFont() const noexcept { return titleFont; }

        /** Adds a component to the group (once); its visibility follows from the next setVisible(). */
        void addComponent (juce::Component& component);
        void removeComponent (juce::Component& component);
        int getNumComponents() const noexcept { return components.size(); }

        void paint (juce::Graphics& g) override;
        void resized() override {}

        /** Shows or hides the group, then this component. */
        void setVisible (bool shouldBeVisible) override;

    private:
        juce::String title;
        int titleHeight = 20;
        juce::Font titleFont;
        juce::Array<juce::Component::SafePointer<juce::Component>> components;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SuperPluginLayoutComponent)
    };
} // namespace varo
} // namespace juce

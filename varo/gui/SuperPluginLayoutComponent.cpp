/*
 * Keeps a caption and a list of weak references to other components. The setters store a new
 * caption property and request a repaint, which later reaches paint(). Registering a component
 * only records it; the list is read again when setVisible() passes one visibility on to each
 * survivor and then to this component.
 */
#include "varo/gui/SuperPluginLayoutComponent.h"

namespace juce
{
namespace varo
{
    SuperPluginLayoutComponent::SuperPluginLayoutComponent (const juce::String& newTitle,
                                                            int newTitleHeight,
                                                            const juce::Font& newFont)
        : title (newTitle),
          titleHeight (newTitleHeight),
          titleFont (newFont)
    {
    }

    SuperPluginLayoutComponent::~SuperPluginLayoutComponent() = default;

    void SuperPluginLayoutComponent::setTitle (const juce::String& newTitle)
    {
        title = newTitle;
        repaint();
    }

    void SuperPluginLayoutComponent::setTitleHeight (int newTitleHeight)
    {
        titleHeight = newTitleHeight;
        repaint();
    }

    void SuperPluginLayoutComponent::setTitleFont (const juce::Font& newFont)
    {
        titleFont = newFont;
        repaint();
    }

    void SuperPluginLayoutComponent::addComponent (juce::Component& component)
    {
        // A deleted component's entry turns null and stays in the list, so it matches no live
        // component here but still counts in getNumComponents().
        if (components.contains (&component))
            return;

        components.add (&component);
    }

    void SuperPluginLayoutComponent::removeComponent (juce::Component& component)
    {
        components.removeFirstMatchingValue (&component);
    }

    void SuperPluginLayoutComponent::paint (juce::Graphics& g)
    {
        if (title.isEmpty())
            return;

        g.setColour (getLookAndFeel().findColour (juce::Label::textColourId));
        g.setFont (titleFont);
        // The 1 allows a single line; 0.0f leaves the narrowest squeeze to JUCE's default scale.
        g.drawFittedText (title,
                          0,
                          0,
                          getWidth(),
                          juce::jmin (titleHeight, getHeight()),
                          juce::Justification::centredTop,
                          1,
                          0.0f);
    }

    void SuperPluginLayoutComponent::setVisible (bool shouldBeVisible)
    {
        for (int i = 0; i < components.size(); ++i)
            if (auto* c = components.getReference (i).getComponent())
                c->setVisible (shouldBeVisible);

        // The base class must be named: an unqualified call would re-enter this override without
        // end.
        juce::Component::setVisible (shouldBeVisible);
    }
} // namespace varo
} // namespace juce

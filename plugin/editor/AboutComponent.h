#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The About panel: a veil over the product window's middle band with a
    card holding the title lettering, a few words about the product and its
    version. Any click on it asks to close it, by a change message that the
    owner answers by hiding it.

    It has no look of its own: its colours come from the parent's look.

    Message thread only.
*/
class AboutComponent : public juce::Component,
                       public juce::ChangeBroadcaster
{
public:
    AboutComponent();
    ~AboutComponent() override;

    void paint (juce::Graphics& g) override;
    void mouseDown (const juce::MouseEvent& e) override;

    static juce::String getPresentationText();
    static juce::String getVersionText();

    /** Card, its bottom strip, the title band and the two text boxes for a
        panel of this size. */
    struct Layout
    {
        juce::Rectangle<int> card, strip, title, text, version;
    };

    static Layout getLayout (int width, int height);

private:
    juce::Image titleImage;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AboutComponent)
};

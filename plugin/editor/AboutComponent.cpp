/*
 * Draws the About card and reports clicks on it. paint asks getLayout for its rectangles on each
 * call, so a resize needs no stored positions, and being static getLayout can be used without a
 * component. A click only sends a change message; hiding the panel is left to the listener.
 */
#include "AboutComponent.h"

#include "BinaryData.h"

AboutComponent::AboutComponent()
{
    // If the data cannot be decoded the image is invalid, and paint then leaves the title out.
    titleImage = juce::ImageCache::getFromMemory (BinaryData::LogoMarivelMarivel_png, BinaryData::LogoMarivelMarivel_pngSize);
}

AboutComponent::~AboutComponent() = default;

juce::String AboutComponent::getPresentationText()
{
    return "Marivel Marivel by Corvanel is a shimmer-like reverb processor and textures generator, "
           "developed for a plug-in contest in 2026 by its author, ten years after an earlier Corvanel plug-in.\n\n"
           "Many thanks to the users who have supported me and Corvanel over the years, to the community "
           "and the organisers of the contest for their enthusiasm and hard work, to the other contestants "
           "for the friendly rivalry and the inspired ideas, and to my family, for their love and their patience, "
           "with a special thought for the one who lent a hand with the graphic design.";
}

juce::String AboutComponent::getVersionText()
{
    return juce::String ("Marivel Marivel version ") + JucePlugin_VersionString + "\nMade by Corvanel";
}

// Height is given out in order: the strip takes up to 70, the title up to 60 and the text the
// rest. A panel of 860 x 510 gives a card of 360 x 350, a strip at y 360, a title 60 high and a
// text box at y 170, 320 x 180.
AboutComponent::Layout AboutComponent::getLayout (int W, int H)
{
    // Margins of 250 on the left and right and 80 above and below; a smaller panel gives an empty
    // card, not a negative size.
    const auto w = juce::jmax (W - 500, 0);
    const auto h = juce::jmax (H - 160, 0);
    const auto b = juce::jmin (h, 70);
    auto r = h - b;
    const auto t = juce::jmin (r, 60);
    r -= t;

    Layout layout;
    layout.card = { 250, 80, w, h };
    layout.strip = { 250, 80 + h - b, w, b };
    layout.title = { 250, 100, w, t };
    layout.text = { 270, t + 110, juce::jmax (w - 40, 0), juce::jmax (r - 40, 0) };
    layout.version = { 270, 80 + h - b + 20, juce::jmax (w - 40, 0), juce::jmax (b - 40, 0) };
    return layout;
}

void AboutComponent::paint (juce::Graphics& g)
{
    const auto layout = getLayout (getWidth(), getHeight());
    const auto background = findColour (juce::ResizableWindow::backgroundColourId);

    // Half a veil: the knobs stay faintly visible around the card.
    g.setColour (background.withAlpha ((juce::uint8) 0x80));
    g.fillRect (getLocalBounds());

    g.setColour (background);
    g.fillRect (layout.card);
    g.setColour (background.brighter (0.03f));
    g.fillRect (layout.strip);

    // A lettering smaller than its band is centred at its own size, never enlarged.
    if (titleImage.isValid() && ! layout.title.isEmpty())
        g.drawImage (titleImage, layout.title.toFloat(), juce::RectanglePlacement::centred | juce::RectanglePlacement::onlyReduceInSize);

    g.setColour (juce::Colours::white);
    g.setFont (juce::Font (15.0f));
    g.drawFittedText (getPresentationText(), layout.text, juce::Justification::centredLeft, 12, 0.0f);

    g.setFont (juce::Font (14.0f));
    g.drawFittedText (getVersionText(), layout.version, juce::Justification::centredLeft, 12, 0.0f);
}

void AboutComponent::mouseDown (const juce::MouseEvent&)
{
    // The message is delivered asynchronously, so listeners react after this handler has returned.
    sendChangeMessage();
}

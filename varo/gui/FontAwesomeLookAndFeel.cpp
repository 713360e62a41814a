/*
 * Swaps the caption font of text buttons for the icon font, resized per button from one stored
 * Font.
 */
#include "varo/gui/FontAwesomeLookAndFeel.h"

#include "varo/gui/EmbeddedFonts.h"

namespace juce
{
namespace varo
{

    FontAwesomeLookAndFeel::FontAwesomeLookAndFeel()
        : iconFont (Font (EmbeddedFonts::getIconTypeface()).withHeight (14.0f))
    {
    }

    Font FontAwesomeLookAndFeel::getTextButtonFont (TextButton&, int buttonHeight)
    {
        // Height 20 gives 12; height 30 gives 16, not 18.
        return iconFont.withHeight (jmin (0.6f * (float) buttonHeight, 16.0f));
    }

} // namespace varo
} // namespace juce

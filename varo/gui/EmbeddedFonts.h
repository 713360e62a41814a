#pragma once

#include <juce_graphics/juce_graphics.h>

namespace juce
{
namespace varo
{

    /** The fonts compiled into the module, each loaded once on first use
        (thread-safe static initialisation) and shared until the module
        unloads.

        getIconTypeface: FontAwesome 4 (OpenType CFF); an icon is drawn by
        giving its code point as text. getBoldTypeface: Noto Sans Bold, for
        captions and body text whose fit must not depend on the system fonts.

        The first call of each loads its font and allocates; later calls only
        hand out the shared typeface.
    */
    struct EmbeddedFonts
    {
        static Typeface::Ptr getIconTypeface();
        static Typeface::Ptr getBoldTypeface();
    };

} // namespace varo
} // namespace juce

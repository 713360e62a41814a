/*
 * Builds each typeface from font data linked into the binary, so drawing does not depend on which
 * fonts the machine has installed; callers share one reference-counted instance per font.
 */
#include "varo/gui/EmbeddedFonts.h"

#include "VaroBinaryData.h"

namespace juce
{
namespace varo
{

    Typeface::Ptr EmbeddedFonts::getIconTypeface()
    {
        // The static local makes later calls skip the parsing.
        static const Typeface::Ptr typeface = Typeface::createSystemTypefaceFor (VaroBinaryData::FontAwesome_otf,
                                                                                 (size_t) VaroBinaryData::FontAwesome_otfSize);
        return typeface;
    }

    Typeface::Ptr EmbeddedFonts::getBoldTypeface()
    {
        static const Typeface::Ptr typeface = Typeface::createSystemTypefaceFor (VaroBinaryData::NotoSansBold_ttf,
                                                                                 (size_t) VaroBinaryData::NotoSansBold_ttfSize);
        return typeface;
    }

} // namespace varo
} // namespace juce

#pragma once

#include <juce_core/juce_core.h>

namespace juce
{
namespace varo
{

    /** Reads the integer at the start of text like atoi (leading blanks and a sign
        allowed, reading stops at the first non-digit, no digits give 0), but
        saturates at +-2^40 instead of overflowing on a huge number. */
    int64 readLeadingInteger (const String& text);

} // namespace varo
} // namespace juce

#pragma once

#include <juce_core/juce_core.h>

namespace juce
{
namespace varo
{

    /** Reads value text with an SI prefix: "4k7" is 4700, "2meg" 2000000, "1e3"
        1000. Letters that are no prefix leave the number unscaled ("10xyz" is 10).
        "m" is milli; mega is written "meg". */
    double parseValueWithSIPrefix (const String& text);

    /** Writes v scaled to an SI prefix with the given decimals (0 rounds to an
        integer): 1500 with 2 decimals is "1.50k", or "1.5k" with trimZeros. */
    String formatValueWithSIPrefix (double v, int decimals, bool trimZeros);

} // namespace varo
} // namespace juce

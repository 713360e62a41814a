#pragma once

#include <juce_graphics/juce_graphics.h>

namespace avir
{
/** High-quality image resampler for the editor's background pictures.

    JUCE's software renderer draws "high quality" as bilinear, which aliases
    badly once a picture shrinks by more than 2x (the 1920 x 980 pictures go
    to 860 x 510). This one is separable: a Lanczos kernel with three lobes,
    widened by the shrink factor so that it low-passes at the new size's
    Nyquist frequency; when enlarging it interpolates with the plain kernel.

    - Every channel of the source's format (RGB, ARGB, single channel) is
      filtered alike, in floating point, with weights that sum to one, so a
      constant picture stays exactly constant. ARGB is filtered premultiplied,
      as JUCE stores it, and each colour is clamped to its alpha afterwards:
      the kernel's negative lobes could otherwise ring above it.
    - Taps outside the picture are mirrored about its edge pixels.

    Allocates (the new image and its scratch); call it off the audio thread.
*/
class CImageResizer
{
public:
    /** Lobes of the Lanczos kernel on either side of its centre. */
    static constexpr int lobes = 3;

    /** A new image of newWidth x newHeight in the source's pixel format;
        an invalid image when the source is invalid or a size is below 1.
    */
    juce::Image resizeImage (const juce::Image& source, int newWidth, int newHeight) const;
};
} // namespace avir

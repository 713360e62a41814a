#pragma once

// JUCE's JPEG loader names jpeglib's boolean inside its own namespace on MinGW,
// where jpeglib.h skips that typedef once <windows.h> has been read.
namespace juce
{
namespace jpeglibNamespace
{
    typedef unsigned char boolean;
}
} // namespace juce

#pragma once

#include <juce_graphics/juce_graphics.h>

/** The colours the pictures share: a deep sea at the left, night sky at the
    right, aqua and lavender light between them (the meters' cyan and purple),
    and one warm accent. */
namespace Palette
{
inline const juce::Colour aqua { 0xff6fe6ff };
inline const juce::Colour lavender { 0xffc3a3ff };
inline const juce::Colour gold { 0xffffd88a };
inline const juce::Colour ember { 0xffff9a4a };
inline const juce::Colour mist { 0xffd6dcea };
inline const juce::Colour moon { 0xfff6ecd2 };
/** The editor's bar colour, under the opaque badge. */
inline const juce::Colour bar { 0xff0e0e0e };

inline const juce::Colour seaDeep { 0xff0d3542 };
inline const juce::Colour indigo { 0xff172654 };
inline const juce::Colour violet { 0xff2c1a50 };
} // namespace Palette

#pragma once

#include "varo/gui/CustomLookAndFeel_V4.h"

namespace juce
{
namespace varo
{

    /** The library look whose text buttons draw their caption in the embedded
        icon font: a button whose text is an icon's code point ("\xef\x80\x93",
        U+F013) shows that icon. Every instance shares one typeface.

        Message thread only; any call may allocate (the first construction
        loads the icon font). */
    class FontAwesomeLookAndFeel : public CustomLookAndFeel_V4
    {
    public:
        FontAwesomeLookAndFeel();

        /** The icon font at 0.6 of the button height, at most 16. */
        Font getTextButtonFont (TextButton& button, int buttonHeight) override;

    private:
        Font iconFont;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FontAwesomeLookAndFeel)
    };

} // namespace varo
} // namespace juce

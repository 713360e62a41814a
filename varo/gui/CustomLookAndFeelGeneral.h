#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace juce
{
namespace varo
{

    class SwitchNComponent;

    /** How the library's own widgets, which JUCE's look-and-feels do not know,
        ask a look-and-feel to draw them. A widget finds it by a dynamic cast
        of its look-and-feel and draws nothing when the cast fails. */
    class CustomLookAndFeelGeneral
    {
    public:
        virtual ~CustomLookAndFeelGeneral() = default;

        virtual void drawSwitchNComponent (Graphics& g, SwitchNComponent& switchComponent) = 0;
    };

} // namespace varo
} // namespace juce

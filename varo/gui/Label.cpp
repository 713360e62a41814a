/*
 * Extends JUCE's label through its own hooks: painting goes to the justified multi-line layout,
 * the owner's move callback places the label on one of four sides, and the inline editor receives
 * the label's font. Listener calls pass through a private relay registered with the base class,
 * which forwards them to a separate list with this label type as the argument.
 */
#include "varo/gui/Label.h"

#include "varo/gui/JustifiedText.h"

namespace juce
{
namespace varo
{

    Label::Label (const String& name, const String& labelText)
        : juce::Label (name, labelText)
    {
        juce::Label::addListener (&relay);
    }

    Label::~Label()
    {
        // The relay is a member and is destroyed before the base class, which must not be left
        // holding a pointer to it.
        juce::Label::removeListener (&relay);
    }

    void Label::attachToComponent (Component* owner, int side)
    {
        // Set first: JUCE's attach lays the label out straight away.
        attachmentSide = jlimit ((int) leftOfOwner, (int) belowOwner, side);
        // The base only distinguishes left from not left; the other sides come from the override
        // of componentMovedOrResized.
        juce::Label::attachToComponent (owner, attachmentSide == leftOfOwner);
    }

    void Label::componentMovedOrResized (Component& owner, bool, bool)
    {
        const auto ownFont = getFont();
        const auto ownBorder = getBorderSize();

        if (attachmentSide == leftOfOwner || attachmentSide == rightOfOwner)
        {
            // Text 40.2 wide with borders of 5 and 5 gives 41 + 10 = 51, so beside an owner at x =
            // 100 the label starts at 49. The added half keeps rounding from cutting a fraction
            // off the text.
            const auto width = jmin (roundToInt (ownFont.getStringWidthFloat (getText()) + 0.5f) + ownBorder.getLeftAndRight(), owner.getX());
            const auto x = attachmentSide == leftOfOwner ? owner.getX() - width : owner.getRight();
            setBounds (x, owner.getY(), width, owner.getHeight());
        }
        else
        {
            // A font height of 15.2 with borders of 1 and 1 gives 2 + 6 + 16 = 24.
            const auto height = ownBorder.getTopAndBottom() + 6 + roundToInt (ownFont.getHeight() + 0.5f);
            const auto y = attachmentSide == aboveOwner ? owner.getY() - height : owner.getBottom();
            setBounds (owner.getX(), y, owner.getWidth(), height);
        }
    }

    void drawLabelJustified (Graphics& g, juce::Label& label, const Font& font, BorderSize<int> border)
    {
        g.fillAll (label.findColour (juce::Label::backgroundColourId));

        // While editing, the text editor shows the text, so painting it here as well would double
        // it.
        if (! label.isBeingEdited())
        {
            const auto alpha = label.isEnabled() ? 1.0f : 0.5f;

            g.setColour (label.findColour (juce::Label::textColourId).withMultipliedAlpha (alpha));
            g.setFont (font);
            drawMultiLineTextJustified (g, label.getText(), border.subtractedFrom (label.getLocalBounds()), label.getJustificationType().getFlags());
            // Sets the colour for the outline, which is drawn last so that it lies over background
            // and text.
            g.setColour (label.findColour (juce::Label::outlineColourId).withMultipliedAlpha (alpha));
        }
        else if (label.isEnabled())
        {
            g.setColour (label.findColour (juce::Label::outlineColourId));
        }

        g.drawRect (label.getLocalBounds());
    }

    void Label::paint (Graphics& g)
    {
        drawLabelJustified (g, *this, getFont(), getBorderSize());
    }

    TextEditor* Label::createEditorComponent()
    {
        auto* textEditor = juce::Label::createEditorComponent();
        // The base takes the editor's font from the look-and-feel; this replaces it, so text keeps
        // its appearance when editing starts.
        textEditor->applyFontToAllText (getFont());
        return textEditor;
    }

    //==============================================================================
    void Label::Relay::labelTextChanged (juce::Label*)
    {
        // A listener may delete the label. The checker notices this, and callChecked then stops
        // before it touches the destroyed list.
        Component::BailOutChecker checker (&label);
        label.ownListeners.callChecked (checker, [this] (varo::Label::Listener& l)
                                        { l.labelTextChanged (&label); });
    }

    void Label::Relay::editorShown (juce::Label*, TextEditor& editor)
    {
        Component::BailOutChecker checker (&label);
        label.ownListeners.callChecked (checker, [this, &editor] (varo::Label::Listener& l)
                                        { l.editorShown (&label, editor); });
    }

    void Label::Relay::editorHidden (juce::Label*, TextEditor& editor)
    {
        Component::BailOutChecker checker (&label);
        label.ownListeners.callChecked (checker, [this, &editor] (varo::Label::Listener& l)
                                        { l.editorHidden (&label, editor); });
    }

} // namespace varo
} // namespace juce

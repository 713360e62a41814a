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
        juce::Label::removeListener (&relay);
    }

    void Label::attachToComponent (Component* owner, int side)
    {
        // Set first: JUCE's attach lays the label out straight away.
        attachmentSide = jlimit ((int) leftOfOwner, (int) belowOwner, side);
        juce::Label::attachToComponent (owner, attachmentSide == leftOfOwner);
    }

    void Label::componentMovedOrResized (Component& owner, bool, bool)
    {
        const auto ownFont = getFont();
        const auto ownBorder = getBorderSize();

        if (attachmentSide == leftOfOwner || attachmentSide == rightOfOwner)
        {
            const auto width = jmin (roundToInt (ownFont.getStringWidthFloat (getText()) + 0.5f) + ownBorder.getLeftAndRight(), owner.getX());
            const auto x = attachmentSide == leftOfOwner ? owner.getX() - width : owner.getRight();
            setBounds (x, owner.getY(), width, owner.getHeight());
        }
        else
        {
            const auto height = ownBorder.getTopAndBottom() + 6 + roundToInt (ownFont.getHeight() + 0.5f);
            const auto y = attachmentSide == aboveOwner ? owner.getY() - height : owner.getBottom();
            setBounds (owner.getX(), y, owner.getWidth(), height);
        }
    }

    void Label::paint (Graphics& g)
    {
        g.fillAll (findColour (backgroundColourId));

        if (! isBeingEdited())
        {
            const auto alpha = isEnabled() ? 1.0f : 0.5f;

            g.setColour (findColour (textColourId).withMultipliedAlpha (alpha));
            g.setFont (getFont());
            drawMultiLineTextJustified (g, getText(), getBorderSize().subtractedFrom (getLocalBounds()), getJustificationType().getFlags());
            g.setColour (findColour (outlineColourId).withMultipliedAlpha (alpha));
        }
        else if (isEnabled())
        {
            g.setColour (findColour (outlineColourId));
        }

        g.drawRect (getLocalBounds());
    }

    TextEditor* Label::createEditorComponent()
    {
        auto* textEditor = juce::Label::createEditorComponent();
        textEditor->applyFontToAllText (getFont());
        return textEditor;
    }

    //==============================================================================
    void Label::Relay::labelTextChanged (juce::Label*)
    {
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

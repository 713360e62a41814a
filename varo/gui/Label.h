#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace juce
{
namespace varo
{

    /** JUCE's label with three differences: it draws its text word-wrapped
        with the justified multi-line layout (every justification flag counts,
        nothing is squeezed), it uses its own font where JUCE's label asks the
        look-and-feel (drawing, the inline editor, the size next to its owner),
        and it attaches to any side of its owner component.

        Text model, editing, focus, accessibility and JUCE's own listeners are
        JUCE's label's; the Listener here hands out this label type.

        Message thread only; any call may allocate.
    */
    class Label : public juce::Label
    {
    public:
        enum AttachmentSide
        {
            leftOfOwner = 0,
            aboveOwner = 1,
            rightOfOwner = 2,
            belowOwner = 3
        };

        class Listener
        {
        public:
            virtual ~Listener() = default;
            virtual void labelTextChanged (Label* labelThatHasChanged) = 0;
            virtual void editorShown (Label*, TextEditor&) {}
            virtual void editorHidden (Label*, TextEditor&) {}
        };

        explicit Label (const String& name = {}, const String& labelText = {});
        ~Label() override;

        /** Sticks to side of owner (AttachmentSide), following its moves and
            size; nullptr detaches. A label on the left or right is as wide as
            its text, at most the owner's x; above or below it is one line high. */
        void attachToComponent (Component* owner, int side);

        // JUCE's form: its true means left, which as a side would read as above.
        void attachToComponent (Component*, bool) = delete;

        int getAttachmentSide() const noexcept { return attachmentSide; }

        using juce::Label::addListener;
        using juce::Label::removeListener;
        void addListener (Listener* listener) { ownListeners.add (listener); }
        void removeListener (Listener* listener) { ownListeners.remove (listener); }

        void paint (Graphics& g) override;

    protected:
        TextEditor* createEditorComponent() override;
        void componentMovedOrResized (Component& owner, bool wasMoved, bool wasResized) override;

    private:
        // JUCE's label calls its own listener type; this one passes the calls on.
        struct Relay : public juce::Label::Listener
        {
            explicit Relay (Label& l) : label (l) {}
            void labelTextChanged (juce::Label*) override;
            void editorShown (juce::Label*, TextEditor&) override;
            void editorHidden (juce::Label*, TextEditor&) override;
            Label& label;
        };

        int attachmentSide = aboveOwner;
        ListenerList<Listener> ownListeners;
        Relay relay { *this };

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Label)
    };

    /** Paints any JUCE label as this Label paints itself, with the given font
        and border: background, the justified text unless it is being edited,
        and the outline, text and outline faded when the label is disabled. */
    void drawLabelJustified (Graphics& g, juce::Label& label, const Font& font, BorderSize<int> border);

} // namespace varo
} // namespace juce

/*
 * Puts the plug-in's editor into a desktop window and keeps the two the same size by listening to
 * the editor. If no editor is created, the window never opens and the screen bounds are empty.
 */
#include "HostedEditorWindow.h"

HostedEditorWindow::HostedEditorWindow (juce::AudioPluginInstance& instance, juce::Point<int> topLeft)
{
    editor.reset (instance.createEditorIfNeeded());

    if (editor == nullptr)
        return;

    window.setOpaque (true);
    window.addAndMakeVisible (*editor);
    // The window takes the editor's size before the editor moves to the window's origin.
    window.setBounds (editor->getBounds().withPosition (topLeft));
    editor->setTopLeftPosition (0, 0);
    editor->addComponentListener (this);
    window.addToDesktop (0);
    window.setVisible (true);
}

HostedEditorWindow::~HostedEditorWindow()
{
    if (editor != nullptr)
    {
        // Stop listening and detach the editor before deleting it, so that its teardown does not
        // resize the window.
        editor->removeComponentListener (this);
        window.removeChildComponent (editor.get());
        editor.reset();
    }
}

juce::Rectangle<int> HostedEditorWindow::getScreenBounds() const
{
    if (auto* peer = window.getPeer())
        return juce::Desktop::getInstance().getDisplays().logicalToPhysical (peer->getBounds());

    return {};
}

void HostedEditorWindow::componentMovedOrResized (juce::Component&, bool, bool wasResized)
{
    if (wasResized && editor != nullptr)
        window.setSize (editor->getWidth(), editor->getHeight());
}

#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

/** A hosted plug-in's editor in a borderless window of its own on the
    desktop, as a host shows it: the window follows the editor's size (the
    plug-in's view size, its scale included). Closing is destroying this.
    Plain JUCE, so the Windows build of the render tool can use it too.
    Message thread only.
*/
class HostedEditorWindow : private juce::ComponentListener
{
public:
    /** Opens the editor with its window's top-left corner at topLeft; check
        getEditor() for nullptr (no editor). */
    HostedEditorWindow (juce::AudioPluginInstance& instance, juce::Point<int> topLeft);
    ~HostedEditorWindow() override;

    juce::AudioProcessorEditor* getEditor() const noexcept { return editor.get(); }

    /** Where the window is on the screen, in physical pixels. */
    juce::Rectangle<int> getScreenBounds() const;

private:
    void componentMovedOrResized (juce::Component&, bool, bool wasResized) override;

    /** Black where the editor leaves it uncovered (while it shrinks). */
    struct Window : juce::Component
    {
        void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::black); }
    };

    Window window;
    std::unique_ptr<juce::AudioProcessorEditor> editor;

    JUCE_DECLARE_NON_COPYABLE (HostedEditorWindow)
};

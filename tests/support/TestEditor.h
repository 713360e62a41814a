#pragma once

#include "support/TestProcessor.h"
#include "varo/gui/CustomLookAndFeel_V4.h"
#include "varo/gui/Label.h"
#include "varo/gui/SuperAudioProcessorEditor.h"
#include "varo/gui/SwitchNComponent.h"
#include "varo/processors/CustomAudioParameterInt.h"

/** The test processor with an integer host parameter as well, so that the
    test editor covers every parameter class.
    STEPS: 0..4, default 1, initial 2. */
class EditorTestProcessor : public TestProcessor
{
public:
    EditorTestProcessor();

    juce::varo::CustomAudioParameterInt* steps = nullptr;
};

/** An editor on the library base with one widget per parameter class and
    widget kind (see the constructor for which widget shows what). Counts the
    refreshes it is asked for. */
class TestEditor : public juce::varo::SuperAudioProcessorEditor
{
public:
    explicit TestEditor (EditorTestProcessor& processor);
    ~TestEditor() override;

    void updateControls (const juce::String& parameterId) override;
    void updateEditorState() override { ++editorStateCount; }
    void resized() override;
    void paint (juce::Graphics& g) override;

    int updateCount = 0;
    int editorStateCount = 0;

    juce::Slider gainSlider, frequencySlider, stepsSlider, colourSlider, modeSlider;
    juce::ToggleButton enableButton, bypassButton;
    juce::TextButton blueButton { "Blue" };
    juce::ComboBox sizeComboBox;
    juce::ScrollBar mixScrollBar { true };
    juce::varo::SwitchNComponent colourSwitch;
    juce::TextEditor mixTextEditor;
    juce::varo::Label gainLabel;

private:
    juce::varo::CustomLookAndFeel_V4 look;
};

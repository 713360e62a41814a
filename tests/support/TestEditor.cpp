/*
 * Builds an editor whose widgets are bound to the test processor's parameters, several of them
 * sharing one parameter. The constructor styles the widgets, registers them with the base class,
 * sets the size, which lays them out, and only then starts the control sync. Refreshes pass
 * through a counter on their way to the base class.
 */
#include "support/TestEditor.h"

using namespace juce::varo;

EditorTestProcessor::EditorTestProcessor()
{
    addParameter (steps = new CustomAudioParameterInt ("STEPS", "Steps", "STEPS", 0, 4, 1, 2, getStandardCallback(), "", wrapperType));
}

TestEditor::TestEditor (EditorTestProcessor& p)
    : SuperAudioProcessorEditor (p)
{
    setLookAndFeel (&look);

    for (auto* slider : { &gainSlider, &frequencySlider, &stepsSlider, &colourSlider })
    {
        slider->setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
        slider->setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
    }

    modeSlider.setSliderStyle (juce::Slider::LinearHorizontal);
    modeSlider.setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);

    addSlider (gainSlider, *p.gain, 16);
    addSlider (frequencySlider, *p.frequency, 2);
    addSlider (stepsSlider, *p.steps, 5);
    addSlider (colourSlider, *p.colour, 16);
    addSlider (modeSlider, *p.mode, 7);

    enableButton.setButtonText ("Enable");
    addButton (enableButton, *p.enable);
    bypassButton.setButtonText ("Bypass");
    addButton (bypassButton, *p.bypass);
    // The colour parameter now has a slider and this button, and gets a switch below, so one
    // change concerns three widgets. Gain and mix have two each.
    addButtonForValue (blueButton, *p.colour, 2);

    addComboBox (sizeComboBox, *p.size, 1);
    addScrollBar (mixScrollBar, *p.mix, 14);
    addSwitch (colourSwitch, *p.colour, 1);
    addTextEditor (mixTextEditor, *p.mix, 7);
    gainLabel.setJustificationType (juce::Justification::centred);
    gainLabel.setEditable (true);
    addLabel (gainLabel, *p.gain, 1);

    // Setting the size calls resized(), which looks up the registered components, so it must
    // follow the add calls above.
    setSize (640, 300);
    startControlSync();
}

TestEditor::~TestEditor()
{
    // The look is a member and is destroyed before the base class, so the editor must let go of it
    // first.
    setLookAndFeel (nullptr);
}

void TestEditor::updateControls (const juce::String& parameterId)
{
    ++updateCount;
    // Without this call the refresh would be counted but the widgets would not be updated.
    SuperAudioProcessorEditor::updateControls (parameterId);
}

void TestEditor::paint (juce::Graphics& g)
{
    g.fillAll (getLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId));
}

void TestEditor::resized()
{
    auto place = [this] (juce::Component& control, juce::Rectangle<int> bounds)
    {
        // Positions the component that the base class returns for the control, and skips a control
        // for which it returns null.
        if (auto* component = getSuperAudioComponent (&control))
            component->setBounds (bounds);
    };

    place (gainSlider, { 10, 10, 100, 100 });
    place (frequencySlider, { 120, 10, 100, 100 });
    place (stepsSlider, { 230, 10, 100, 120 });
    place (colourSlider, { 340, 10, 100, 100 });
    place (mixScrollBar, { 450, 10, 50, 200 });
    place (colourSwitch, { 510, 10, 120, 110 });
    place (modeSlider, { 10, 150, 300, 30 });
    place (mixTextEditor, { 10, 200, 300, 30 });
    place (sizeComboBox, { 340, 140, 110, 60 });
    place (gainLabel, { 510, 140, 120, 60 });

    // The three buttons are positioned directly, without that lookup.
    enableButton.setBounds (10, 250, 120, 30);
    bypassButton.setBounds (140, 250, 120, 30);
    blueButton.setBounds (280, 250, 80, 30);
}

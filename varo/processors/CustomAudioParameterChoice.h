/*
 * Declares a parameter that selects one entry of a fixed list. The list and its size are const, so
 * an index and its normalised value keep the same meaning for the object's lifetime, and
 * setValue() changes only the index. The host side works in normalised floats through getValue()
 * and setValue(), and the public conversion helpers give other code the same mapping.
 */
#pragma once

#include "varo/processors/CustomAudioParameterGeneral.h"

namespace juce
{
namespace varo
{

    /** Choice parameter (at least two choices) whose normalised value is
        index / (number of choices - 1). */
    class CustomAudioParameterChoice : public CustomAudioParameterGeneral
    {
    public:
        // initialIndex sets the current index; defaultIndex is only reported. The callback may be
        // empty and is not run during construction.
        CustomAudioParameterChoice (const String& parameterID,
                                    const String& parameterName,
                                    const String& parameterShortLabel,
                                    const StringArray& choices,
                                    int defaultIndex,
                                    int initialIndex,
                                    std::function<void()> callback,
                                    int processorWrapperType);

        /** The name doubles as the short label. */
        CustomAudioParameterChoice (const String& parameterID,
                                    const String& parameterName,
                                    const StringArray& choices,
                                    int defaultIndex,
                                    int initialIndex,
                                    std::function<void()> callback,
                                    int processorWrapperType);

        ~CustomAudioParameterChoice() override;

        /** The current index; lock-free, safe on the audio thread. */
        int getIndex() const noexcept { return index.load(); }
        int getNumChoices() const noexcept { return numChoices; }

        float getValue() const override;
        void setValue (float newValue) override;
        float getDefaultValue() const override;
        // One step per choice: five choices have five steps, spaced 0.25 apart in normalised
        // value.
        int getNumSteps() const override { return numChoices; }
        bool isDiscrete() const override { return true; }
        bool isBoolean() const override { return false; }
        String getText (float normalisedValue, int maximumStringLength) const override;
        float getValueForText (const String& text) const override;

        float getDefaultValueNormalised() const override;
        float getNormalisedValue() const override { return getValue(); }

        /** Index for a normalised value: rounded to the nearest, clamped. */
        int convertFrom0to1 (float normalisedValue) const noexcept;
        // Clamped to 0..1; returns 0 when there are fewer than two choices.
        float convertTo0to1 (int choiceIndex) const noexcept;
        // Moves an index outside the list to its nearest end: with five choices, -2 becomes 0 and
        // 9 becomes 4.
        int snapToLegalValue (int choiceIndex) const noexcept;

        const StringArray choices;

    private:
        // Atomic so that setValue() can write it while another thread reads it without a lock.
        std::atomic<int> index;
        int defaultIndex;
        const int numChoices;
        std::function<void()> callback;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CustomAudioParameterChoice)
    };

} // namespace varo
} // namespace juce

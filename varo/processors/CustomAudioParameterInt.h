/*
 * Declares a parameter whose state is one atomic int in real units, while the host sees only
 * normalised floats. getValue and setValue translate between the two through convertTo0to1 and
 * convertFrom0to1, which share the clamping of snapToLegalValue.
 */
#pragma once

#include "varo/processors/CustomAudioParameterGeneral.h"

namespace juce
{
namespace varo
{

    /** Integer parameter over [minimum, maximum] (minimum < maximum). */
    class CustomAudioParameterInt : public CustomAudioParameterGeneral
    {
    public:
        // Minimum, maximum, default and initial value are all in real units, and the callback may
        // be empty.
        CustomAudioParameterInt (const String& parameterID,
                                 const String& parameterName,
                                 const String& parameterShortLabel,
                                 int minimum,
                                 int maximum,
                                 int defaultValue,
                                 int initialValue,
                                 std::function<void()> callback,
                                 const String& unit,
                                 int processorWrapperType);

        ~CustomAudioParameterInt() override;

        /** The current value; lock-free, safe on the audio thread. */
        int get() const noexcept { return value.load(); }

        float getValue() const override;
        void setValue (float newValue) override;
        float getDefaultValue() const override;
        // Both ends count: 0..10 has 11 steps.
        int getNumSteps() const override { return maximum - minimum + 1; }
        bool isDiscrete() const override { return true; }
        bool isBoolean() const override { return false; }
        String getText (float normalisedValue, int maximumStringLength) const override;
        float getValueForText (const String& text) const override;

        float getDefaultValueNormalised() const override;
        float getNormalisedValue() const override { return getValue(); }

        // Rounds to the nearest integer, so different normalised values can give the same result.
        int convertFrom0to1 (float normalisedValue) const noexcept;
        float convertTo0to1 (int realValue) const noexcept;
        int snapToLegalValue (int realValue) const noexcept;

    private:
        // The limits are const, so the conversions can read them on any thread without locking.
        const int minimum;
        const int maximum;
        // Written by setValue and read by get() and getValue, possibly on different threads.
        std::atomic<int> value;
        int defaultValue;
        std::function<void()> callback;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CustomAudioParameterInt)
    };

} // namespace varo
} // namespace juce

#pragma once

#include "varo/processors/CustomAudioParameterGeneral.h"

namespace juce
{
namespace varo
{

    /** Double parameter mapped logarithmically between minimum and maximum
        (0 < minimum < maximum): normalised 0.5 of 10..1000 is 100. */
    class CustomAudioParameterDoubleLog : public CustomAudioParameterGeneral
    {
    public:
        CustomAudioParameterDoubleLog (const String& parameterID,
                                       const String& parameterName,
                                       const String& parameterShortLabel,
                                       double minimum,
                                       double maximum,
                                       double defaultValue,
                                       double initialValue,
                                       std::function<void()> callback,
                                       const String& unit,
                                       int processorWrapperType);

        /** The name doubles as the short label. */
        CustomAudioParameterDoubleLog (const String& parameterID,
                                       const String& parameterName,
                                       double minimum,
                                       double maximum,
                                       double defaultValue,
                                       double initialValue,
                                       std::function<void()> callback,
                                       const String& unit,
                                       int processorWrapperType);

        ~CustomAudioParameterDoubleLog() override;

        /** The current value in real units; lock-free, safe on the audio thread. */
        double get() const noexcept { return value.load(); }

        float getValue() const override;
        void setValue (float newValue) override;
        float getDefaultValue() const override;
        int getNumSteps() const override;
        bool isDiscrete() const override { return false; }
        bool isBoolean() const override { return false; }
        String getText (float normalisedValue, int maximumStringLength) const override;
        float getValueForText (const String& text) const override;

        float getDefaultValueNormalised() const override;
        float getNormalisedValue() const override { return getValue(); }

        /** Sets the real value (clamped) and runs the callback when it changed.
            Neither the host nor JUCE's parameter listeners hear of it. */
        void setUnnormalisedValue (double newValue);

        double convertFrom0to1 (double normalisedValue) const noexcept;
        double convertTo0to1 (double realValue) const noexcept;
        double snapToLegalValue (double realValue) const noexcept;

        double getMinimum() const noexcept { return minimum; }
        double getMaximum() const noexcept { return maximum; }

    private:
        std::atomic<double> value;
        double defaultValue;
        double minimum;
        double maximum;
        std::function<void()> callback;
        int numDecimals = 2;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CustomAudioParameterDoubleLog)
    };

} // namespace varo
} // namespace juce

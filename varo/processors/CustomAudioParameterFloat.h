#pragma once

#include "varo/processors/CustomAudioParameterGeneral.h"

namespace juce
{
namespace varo
{

    /** Linear float parameter in real units. */
    class CustomAudioParameterFloat : public CustomAudioParameterGeneral
    {
    public:
        /** defaultValue is what the host's reset goes to; initialValue is where a
            new instance (and a reset to the default preset) starts. */
        CustomAudioParameterFloat (const String& parameterID,
                                   const String& parameterName,
                                   const String& parameterShortLabel,
                                   float minimum,
                                   float maximum,
                                   float defaultValue,
                                   float initialValue,
                                   std::function<void()> callback,
                                   const String& unit,
                                   int processorWrapperType);

        ~CustomAudioParameterFloat() override;

        /** The current value in real units; lock-free, safe on the audio thread. */
        float get() const noexcept { return value.load(); }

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

        const NormalisableRange<float>& getRange() const noexcept { return range; }

        /** Decimal places of the value text; 0 writes a rounded integer. */
        void setNumDecimals (int decimals) noexcept { numDecimals = decimals; }

    private:
        std::atomic<float> value;
        float defaultValue;
        NormalisableRange<float> range;
        std::function<void()> callback;
        int numDecimals = 1;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CustomAudioParameterFloat)
    };

} // namespace varo
} // namespace juce

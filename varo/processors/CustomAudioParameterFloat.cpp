/*
 * Keeps a float in real units and converts it to and from the host's normalised 0..1 through a
 * linear range. setValue stores the converted value before it runs the callback, so the callback
 * can already read the new value with get(). Both text directions try the end texts of the base
 * class first and handle numbers only when none applies. Finite input outside the range is clamped
 * to the nearest end.
 */
#include "varo/processors/CustomAudioParameterFloat.h"

#include <cmath>
#include <limits>

namespace juce
{
namespace varo
{

    // The interval of 0 switches snapping off and the skew of 1 keeps the mapping linear.
    CustomAudioParameterFloat::CustomAudioParameterFloat (const String& parameterID,
                                                          const String& parameterName,
                                                          const String& parameterShortLabel,
                                                          float minimum,
                                                          float maximum,
                                                          float defaultValueToUse,
                                                          float initialValue,
                                                          std::function<void()> callbackToUse,
                                                          const String& unit,
                                                          int processorWrapperType)
        : CustomAudioParameterGeneral (parameterID, parameterName, parameterShortLabel, unit, processorWrapperType),
          value (initialValue),
          defaultValue (defaultValueToUse),
          range (minimum, maximum, 0.0f, 1.0f),
          callback (std::move (callbackToUse))
    {
        jassert (minimum < maximum);
        initialValueNormalised = range.convertTo0to1 (initialValue);
    }

    CustomAudioParameterFloat::~CustomAudioParameterFloat() = default;

    float CustomAudioParameterFloat::getValue() const
    {
        return jlimit (0.0f, 1.0f, range.convertTo0to1 (value.load()));
    }

    void CustomAudioParameterFloat::setValue (float newValue)
    {
        // jlimit alone would not stop a NaN, because its comparisons with the limits are all
        // false.
        if (! std::isfinite (newValue))
            return;

        value.exchange (range.convertFrom0to1 (jlimit (0.0f, 1.0f, newValue)));

        if (callback)
            callback();
    }

    // AAX gets the starting value here, while getDefaultValueNormalised works from defaultValue
    // under every wrapper.
    float CustomAudioParameterFloat::getDefaultValue() const
    {
        return isAAX() ? initialValueNormalised : getDefaultValueNormalised();
    }

    int CustomAudioParameterFloat::getNumSteps() const
    {
        return std::numeric_limits<int>::max();
    }

    String CustomAudioParameterFloat::getText (float normalisedValue, int maximumStringLength) const
    {
        if (const auto endText = getEndText (normalisedValue))
            return *endText;

        // Over -20..20 with one decimal, 0.75 becomes 10 and is written as "10.0".
        return formatValueText ((double) range.convertFrom0to1 (jlimit (0.0f, 1.0f, normalisedValue)), numDecimals, maximumStringLength);
    }

    float CustomAudioParameterFloat::getValueForText (const String& text) const
    {
        if (const auto endValue = getEndValueForText (text))
            return *endValue;

        const auto number = parseValueText (text, "-0123456789. ", false);

        // Typed "nan" or "inf" keeps the current value.
        if (! std::isfinite (number))
            return getValue();

        // The inner limit works on the double, before the cast: "1e300" becomes the range's end
        // and then 1, where casting it first would exceed what a float can hold.
        return jlimit (0.0f, 1.0f, range.convertTo0to1 ((float) jlimit ((double) range.start, (double) range.end, number)));
    }

    float CustomAudioParameterFloat::getDefaultValueNormalised() const
    {
        return jlimit (0.0f, 1.0f, range.convertTo0to1 (defaultValue));
    }

} // namespace varo
} // namespace juce

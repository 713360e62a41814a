/*
 * Stores an integer and presents it to the host as evenly spaced points in 0..1. All conversions
 * go through snapToLegalValue, so a normalised value maps to an integer inside the range and an
 * integer maps back into 0..1. setValue stores first and runs the callback afterwards, which lets
 * the callback read the new value. Text is matched against the end texts before it is read as a
 * number.
 */
#include "varo/processors/CustomAudioParameterInt.h"

#include "varo/processors/LeadingInteger.h"

#include <cmath>

namespace juce
{
namespace varo
{

    CustomAudioParameterInt::CustomAudioParameterInt (const String& parameterID,
                                                      const String& parameterName,
                                                      const String& parameterShortLabel,
                                                      int minimumToUse,
                                                      int maximumToUse,
                                                      int defaultValueToUse,
                                                      int initialValue,
                                                      std::function<void()> callbackToUse,
                                                      const String& unit,
                                                      int processorWrapperType)
        : CustomAudioParameterGeneral (parameterID, parameterName, parameterShortLabel, unit, processorWrapperType),
          minimum (minimumToUse),
          maximum (maximumToUse),
          value (initialValue),
          defaultValue (defaultValueToUse),
          callback (std::move (callbackToUse))
    {
        jassert (minimum < maximum);
        initialValueNormalised = convertTo0to1 (initialValue);
    }

    CustomAudioParameterInt::~CustomAudioParameterInt() = default;

    // jmax keeps the upper limit from falling below the lower one, as jlimit expects ordered
    // limits; with a reversed range the result is minimum.
    int CustomAudioParameterInt::snapToLegalValue (int realValue) const noexcept
    {
        return jlimit (minimum, jmax (minimum, maximum), realValue);
    }

    int CustomAudioParameterInt::convertFrom0to1 (float normalisedValue) const noexcept
    {
        // The calculation runs in double because a float cannot hold every large int exactly. Over
        // -5..5, 0.33 gives -1.7 and rounds to -2.
        const auto x = (double) jlimit (0.0f, 1.0f, normalisedValue);
        return snapToLegalValue (roundToInt ((double) (maximum - minimum) * x + (double) minimum));
    }

    float CustomAudioParameterInt::convertTo0to1 (int realValue) const noexcept
    {
        // Avoids a division by zero when the range is empty, which the constructor's jassert
        // reports only in debug builds.
        if (maximum <= minimum)
            return 0.0f;

        // Over 1..5, the value 2 gives 1 / 4 = 0.25.
        return (float) (snapToLegalValue (realValue) - minimum) / (float) (maximum - minimum);
    }

    float CustomAudioParameterInt::getValue() const
    {
        return convertTo0to1 (value.load());
    }

    void CustomAudioParameterInt::setValue (float newValue)
    {
        // A NaN would pass through jlimit and reach roundToInt, which has no meaningful integer
        // for it.
        if (! std::isfinite (newValue))
            return;

        value.exchange (convertFrom0to1 (newValue));

        // The callback also runs when the integer stays the same: over 0..10, both 0.30 and 0.34
        // store 3.
        if (callback)
            callback();
    }

    float CustomAudioParameterInt::getDefaultValue() const
    {
        return isAAX() ? initialValueNormalised : getDefaultValueNormalised();
    }

    String CustomAudioParameterInt::getText (float normalisedValue, int) const
    {
        if (const auto endText = getEndText (normalisedValue))
            return *endText;

        return String (convertFrom0to1 (normalisedValue));
    }

    float CustomAudioParameterInt::getValueForText (const String& text) const
    {
        if (const auto endValue = getEndValueForText (text))
            return *endValue;

        // The limit is applied in 64 bits because readLeadingInteger can return up to 2^40, which
        // would not survive the cast to int. Text without digits reads as 0 and is then clamped,
        // so over 1..8 it selects 1; "7.9" selects 7.
        const auto number = jlimit ((int64) minimum, (int64) maximum, readLeadingInteger (text));
        return convertTo0to1 ((int) number);
    }

    float CustomAudioParameterInt::getDefaultValueNormalised() const
    {
        return convertTo0to1 (defaultValue);
    }

} // namespace varo
} // namespace juce

/*
 * Keeps a real value in an atomic double and presents it to the host on a logarithmic 0..1 scale,
 * so that equal steps of the control multiply the value by equal factors. Input arrives normalised
 * through setValue() or in real units through setUnnormalisedValue(); both limit it to
 * minimum..maximum before storing it and then running the callback. convertTo0to1() and
 * convertFrom0to1() are inverses inside the range, apart from rounding, and also serve the
 * defaults and texts.
 */
#include "varo/processors/CustomAudioParameterDoubleLog.h"

#include <cmath>
#include <limits>

namespace juce
{
namespace varo
{

    CustomAudioParameterDoubleLog::CustomAudioParameterDoubleLog (const String& parameterID,
                                                                  const String& parameterName,
                                                                  const String& parameterShortLabel,
                                                                  double minimumToUse,
                                                                  double maximumToUse,
                                                                  double defaultValueToUse,
                                                                  double initialValue,
                                                                  std::function<void()> callbackToUse,
                                                                  const String& unit,
                                                                  int processorWrapperType)
        : CustomAudioParameterGeneral (parameterID, parameterName, parameterShortLabel, unit, processorWrapperType),
          value (initialValue),
          defaultValue (defaultValueToUse),
          minimum (minimumToUse),
          maximum (maximumToUse),
          callback (std::move (callbackToUse))
    {
        // The logarithm needs a minimum above zero, and equal ends would make the divisor in
        // convertTo0to1() zero. Checked in debug builds only.
        jassert (0.0 < minimum && minimum < maximum);
        // Only this normalised form is limited to the range; the stored value is initialValue as
        // given.
        initialValueNormalised = (float) convertTo0to1 (initialValue);
    }

    CustomAudioParameterDoubleLog::CustomAudioParameterDoubleLog (const String& parameterID,
                                                                  const String& parameterName,
                                                                  double minimumToUse,
                                                                  double maximumToUse,
                                                                  double defaultValueToUse,
                                                                  double initialValue,
                                                                  std::function<void()> callbackToUse,
                                                                  const String& unit,
                                                                  int processorWrapperType)
        : CustomAudioParameterDoubleLog (parameterID, parameterName, parameterName, minimumToUse, maximumToUse, defaultValueToUse, initialValue, std::move (callbackToUse), unit, processorWrapperType)
    {
    }

    CustomAudioParameterDoubleLog::~CustomAudioParameterDoubleLog() = default;

    double CustomAudioParameterDoubleLog::convertFrom0to1 (double normalisedValue) const noexcept
    {
        const auto lo = std::log10 (minimum);
        const auto hi = std::log10 (maximum);
        // With a range of 20 to 20000, lo is about 1.301 and hi - lo is 3, so 0.5 gives 10 ^
        // 2.801, about 632. The clamp catches rounding at the ends and normalised values outside
        // 0..1.
        return snapToLegalValue (std::pow (10.0, lo + normalisedValue * (hi - lo)));
    }

    double CustomAudioParameterDoubleLog::convertTo0to1 (double realValue) const noexcept
    {
        const auto lo = std::log10 (minimum);
        const auto hi = std::log10 (maximum);
        // Limited first because log10 of zero or a negative number is not finite. With a range of
        // 20 to 20000, 200 gives (2.301 - 1.301) / 3, about 0.333.
        return (std::log10 (snapToLegalValue (realValue)) - lo) / (hi - lo);
    }

    double CustomAudioParameterDoubleLog::snapToLegalValue (double realValue) const noexcept
    {
        return jlimit (minimum, maximum, realValue);
    }

    float CustomAudioParameterDoubleLog::getValue() const
    {
        return (float) convertTo0to1 (value.load());
    }

    void CustomAudioParameterDoubleLog::setValue (float newValue)
    {
        // NaN would pass through both pow() and the clamp and be stored, so it is refused before
        // anything changes.
        if (! std::isfinite (newValue))
            return;

        value.exchange (convertFrom0to1 ((double) newValue));

        // Runs even when the value is unchanged, unlike in setUnnormalisedValue().
        if (callback)
            callback();
    }

    void CustomAudioParameterDoubleLog::setUnnormalisedValue (double newValue)
    {
        if (! std::isfinite (newValue))
            return;

        const auto v = snapToLegalValue (newValue);

        // Compared after limiting: with a maximum of 20000 already held, 30000 becomes 20000 and
        // neither stores nor calls back. This also stops a callback that sets the same value again
        // from recursing.
        if (v == value.load())
            return;

        value.exchange (v);

        if (callback)
            callback();
    }

    float CustomAudioParameterDoubleLog::getDefaultValue() const
    {
        return isAAX() ? initialValueNormalised : getDefaultValueNormalised();
    }

    int CustomAudioParameterDoubleLog::getNumSteps() const
    {
        // JUCE uses the largest int as the step count of a continuous parameter.
        return std::numeric_limits<int>::max();
    }

    String CustomAudioParameterDoubleLog::getText (float normalisedValue, int maximumStringLength) const
    {
        if (const auto endText = getEndText (normalisedValue))
            return *endText;

        return formatValueText (convertFrom0to1 ((double) normalisedValue), numDecimals, maximumStringLength);
    }

    float CustomAudioParameterDoubleLog::getValueForText (const String& text) const
    {
        // Consulted before the text is parsed as a number, just as getText() asks for an end text
        // before it formats one.
        if (const auto endValue = getEndValueForText (text))
            return *endValue;

        const auto number = parseValueText (text, "-0123456789. \n\r", true);

        // Typed "nan" or "inf" keeps the current value.
        if (! std::isfinite (number))
            return getValue();

        // A number outside the range lands on the nearer end, 0 or 1, through the clamp in
        // convertTo0to1().
        return (float) convertTo0to1 (number);
    }

    float CustomAudioParameterDoubleLog::getDefaultValueNormalised() const
    {
        return (float) convertTo0to1 (defaultValue);
    }

} // namespace varo
} // namespace juce

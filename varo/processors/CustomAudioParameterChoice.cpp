/*
 * Stores the chosen position as an atomic integer and converts between it, the host's 0..1 value
 * and the choice texts. setValue() goes through convertFrom0to1(), which limits the index to the
 * list, and the callback follows the store. The reverse path, used by getValue(), the default
 * queries and text entry, is convertTo0to1(), which spreads the choices evenly with the first at 0
 * and the last at 1.
 */
#include "varo/processors/CustomAudioParameterChoice.h"

#include <cmath>

namespace juce
{
namespace varo
{

    CustomAudioParameterChoice::CustomAudioParameterChoice (const String& parameterID,
                                                            const String& parameterName,
                                                            const String& parameterShortLabel,
                                                            const StringArray& choicesToUse,
                                                            int defaultIndexToUse,
                                                            int initialIndex,
                                                            std::function<void()> callbackToUse,
                                                            int processorWrapperType)
        : CustomAudioParameterGeneral (parameterID, parameterName, parameterShortLabel, {}, processorWrapperType),
          choices (choicesToUse),
          index (initialIndex),
          defaultIndex (defaultIndexToUse),
          numChoices (choicesToUse.size()),
          callback (std::move (callbackToUse))
    {
        // Checked in debug builds only. initialIndex is stored as given, while its normalised form
        // is clamped, so callers must pass an index within the list.
        jassert (numChoices >= 2);
        initialValueNormalised = convertTo0to1 (initialIndex);
    }

    CustomAudioParameterChoice::CustomAudioParameterChoice (const String& parameterID,
                                                            const String& parameterName,
                                                            const StringArray& choicesToUse,
                                                            int defaultIndexToUse,
                                                            int initialIndex,
                                                            std::function<void()> callbackToUse,
                                                            int processorWrapperType)
        : CustomAudioParameterChoice (parameterID, parameterName, parameterName, choicesToUse, defaultIndexToUse, initialIndex, std::move (callbackToUse), processorWrapperType)
    {
    }

    CustomAudioParameterChoice::~CustomAudioParameterChoice() = default;

    int CustomAudioParameterChoice::snapToLegalValue (int choiceIndex) const noexcept
    {
        // The inner jmax keeps the upper limit from dropping below the lower one when the list is
        // empty.
        return jlimit (0, jmax (0, numChoices - 1), choiceIndex);
    }

    int CustomAudioParameterChoice::convertFrom0to1 (float normalisedValue) const noexcept
    {
        // Clamped first so that a huge value cannot overflow the rounding.
        const auto x = jlimit (0.0f, 1.0f, normalisedValue);
        // With five choices, 0.7 gives 4 * 0.7 = 2.8, rounded to index 3.
        return snapToLegalValue (roundToInt ((float) (numChoices - 1) * x));
    }

    float CustomAudioParameterChoice::convertTo0to1 (int choiceIndex) const noexcept
    {
        if (numChoices < 2)
            return 0.0f;

        // With five choices, index 3 gives 3 / 4 = 0.75, and convertFrom0to1 (0.75) returns 3
        // again.
        return jlimit (0.0f, 1.0f, (float) choiceIndex / (float) (numChoices - 1));
    }

    float CustomAudioParameterChoice::getValue() const
    {
        return convertTo0to1 (index.load());
    }

    void CustomAudioParameterChoice::setValue (float newValue)
    {
        // jlimit lets NaN through, so it would reach the rounding; non-finite input leaves the
        // index alone and does not run the callback.
        if (! std::isfinite (newValue))
            return;

        index.exchange (convertFrom0to1 (newValue));

        // Runs even if the index did not change, on the thread that called setValue().
        if (callback)
            callback();
    }

    float CustomAudioParameterChoice::getDefaultValue() const
    {
        return isAAX() ? initialValueNormalised : getDefaultValueNormalised();
    }

    String CustomAudioParameterChoice::getText (float normalisedValue, int) const
    {
        return choices[convertFrom0to1 (normalisedValue)];
    }

    float CustomAudioParameterChoice::getValueForText (const String& text) const
    {
        // Here false means that case matters, and of equal texts the first wins. Unknown text
        // selects the last choice, whose normalised value is 1.0.
        const auto found = choices.indexOf (text, false);
        return found >= 0 ? convertTo0to1 (found) : 1.0f;
    }

    float CustomAudioParameterChoice::getDefaultValueNormalised() const
    {
        return convertTo0to1 (defaultIndex);
    }

} // namespace varo
} // namespace juce

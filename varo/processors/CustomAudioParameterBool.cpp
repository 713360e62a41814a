/*
 * Holds an on/off state as one atomic bool and translates it to and from the host's 0..1 range and
 * two texts. A host write enters through setValue(), which stores the state and then runs the
 * callback on the calling thread; reads of the current state go straight to the atomic. Normalised
 * input counts as on above 0.5, so exactly 0.5 is off.
 */
#include "varo/processors/CustomAudioParameterBool.h"

#include <cmath>

namespace juce
{
namespace varo
{

    CustomAudioParameterBool::CustomAudioParameterBool (const String& parameterID,
                                                        const String& parameterName,
                                                        const String& parameterShortLabel,
                                                        bool defaultStateToUse,
                                                        bool initialState,
                                                        std::function<void()> callbackToUse,
                                                        const String& offTextToUse,
                                                        const String& onTextToUse,
                                                        int processorWrapperType)
        : CustomAudioParameterGeneral (parameterID, parameterName, parameterShortLabel, {}, processorWrapperType),
          state (initialState),
          defaultState (defaultStateToUse),
          offText (offTextToUse),
          onText (onTextToUse),
          callback (std::move (callbackToUse))
    {
        // Kept apart from defaultState because getDefaultValue() reports it when isAAX() is true;
        // setValue() does not touch it.
        initialValueNormalised = initialState ? 1.0f : 0.0f;
    }

    CustomAudioParameterBool::CustomAudioParameterBool (const String& parameterID,
                                                        const String& parameterName,
                                                        bool defaultStateToUse,
                                                        bool initialState,
                                                        std::function<void()> callbackToUse,
                                                        const String& offTextToUse,
                                                        const String& onTextToUse,
                                                        int processorWrapperType)
        : CustomAudioParameterBool (parameterID, parameterName, parameterName, defaultStateToUse, initialState, std::move (callbackToUse), offTextToUse, onTextToUse, processorWrapperType)
    {
    }

    CustomAudioParameterBool::~CustomAudioParameterBool() = default;

    float CustomAudioParameterBool::getValue() const
    {
        return state.load() ? 1.0f : 0.0f;
    }

    void CustomAudioParameterBool::setValue (float newValue)
    {
        // NaN compares false with 0.5 and would otherwise switch the parameter off. Infinities are
        // dropped too, and the callback does not run.
        if (! std::isfinite (newValue))
            return;

        state.exchange (newValue > 0.5f);

        // Comes after the store so that the callback reads the new state through get(). It also
        // runs when the state is unchanged.
        if (callback)
            callback();
    }

    float CustomAudioParameterBool::getDefaultValue() const
    {
        // With initialState true and defaultState false, this reports 1.0 when isAAX() is true and
        // 0.0 otherwise.
        if (isAAX())
            return initialValueNormalised > 0.5f ? 1.0f : 0.0f;

        return getDefaultValueNormalised();
    }

    String CustomAudioParameterBool::getText (float normalisedValue, int) const
    {
        return normalisedValue > 0.5f ? onText : offText;
    }

    float CustomAudioParameterBool::getValueForText (const String& text) const
    {
        // The false makes the comparison ignore case. Text that does not match onText counts as
        // off, whether or not it is offText.
        return text.compareNatural (onText, false) == 0 ? 1.0f : 0.0f;
    }

    float CustomAudioParameterBool::getDefaultValueNormalised() const
    {
        return defaultState ? 1.0f : 0.0f;
    }

} // namespace varo
} // namespace juce

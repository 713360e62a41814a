/*
 * Declares a two-state parameter that answers the host's normalised interface from a single atomic
 * flag. The class's other members are set once at construction, and get(), getValue() and
 * getNormalisedValue() all read that flag. The two default queries can differ:
 * getDefaultValueNormalised() reports the given default, while getDefaultValue() may report the
 * initial state instead.
 */
#pragma once

#include "varo/processors/CustomAudioParameterGeneral.h"

namespace juce
{
namespace varo
{

    /** On/off parameter with its own texts for the two states. */
    class CustomAudioParameterBool : public CustomAudioParameterGeneral
    {
    public:
        // initialState is the value held until setValue() changes it; defaultState is only
        // reported and does not affect the current state.
        CustomAudioParameterBool (const String& parameterID,
                                  const String& parameterName,
                                  const String& parameterShortLabel,
                                  bool defaultState,
                                  bool initialState,
                                  std::function<void()> callback,
                                  const String& offText,
                                  const String& onText,
                                  int processorWrapperType);

        /** The name doubles as the short label. */
        CustomAudioParameterBool (const String& parameterID,
                                  const String& parameterName,
                                  bool defaultState,
                                  bool initialState,
                                  std::function<void()> callback,
                                  const String& offText,
                                  const String& onText,
                                  int processorWrapperType);

        ~CustomAudioParameterBool() override;

        /** The current state; lock-free, safe on the audio thread. */
        bool get() const noexcept { return state.load(); }

        float getValue() const override;
        void setValue (float newValue) override;
        float getDefaultValue() const override;
        int getNumSteps() const override { return 2; }
        bool isDiscrete() const override { return true; }
        bool isBoolean() const override { return true; }
        // maximumStringLength is ignored; the state's text is returned in full.
        String getText (float normalisedValue, int maximumStringLength) const override;
        float getValueForText (const String& text) const override;

        float getDefaultValueNormalised() const override;
        float getNormalisedValue() const override { return getValue(); }

        const String& getOffText() const noexcept { return offText; }
        const String& getOnText() const noexcept { return onText; }

    private:
        // Atomic because one thread may write through setValue() while another reads.
        std::atomic<bool> state;
        bool defaultState;
        String offText;
        String onText;
        // May be empty. It runs inside setValue(), so on whichever thread calls that, and its work
        // must suit that thread.
        std::function<void()> callback;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CustomAudioParameterBool)
    };

} // namespace varo
} // namespace juce

#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace juce
{
namespace varo
{

    /** Base of the library's parameters.

        Adds what the editor needs beside the JUCE interface: a short upper-case
        title, texts that replace the number at the ends of the range ("OFF"), a
        lock that keeps the parameter out of preset loads, and the value text
        shown next to a control.

        Subclasses keep their value in real units in an atomic and run their
        callback after every accepted setValue. setValue is called from the host's
        audio thread and from the message thread, so callbacks must be lock-free.
        Non-finite normalised values are refused (the parameter keeps its value):
        a NaN that got in would stay in the audio for good.

        Construction, the setters of the flags and texts and the editor's toggling
        of lockedForPresets belong on the message thread.
    */
    class CustomAudioParameterGeneral : public AudioProcessorParameterWithID
    {
    public:
        CustomAudioParameterGeneral (const String& parameterID,
                                     const String& parameterName,
                                     const String& parameterShortLabel,
                                     const String& parameterUnit,
                                     int processorWrapperType);

        ~CustomAudioParameterGeneral() override;

        bool isOrientationInverted() const override { return inverted; }
        bool isAutomatable() const override { return automatable; }
        bool isMetaParameter() const override { return meta; }

        /** Normalised default value, as the host's reset-to-default sees it. */
        virtual float getDefaultValueNormalised() const = 0;

        /** Normalised current value. */
        virtual float getNormalisedValue() const = 0;

        /** The value that a new instance and a reset to the default preset start at. */
        float getInitialValueNormalised() const noexcept { return initialValueNormalised; }

        /** Shows text in place of the number at normalised 0. */
        void setTextForMinimum (const String& text);

        /** Shows text in place of the number at normalised 1. */
        void setTextForMaximum (const String& text);

        /** Value text with SI prefixes (1.5k); trimZeros drops trailing zeros. */
        void setUseSIPrefix (bool shouldUseSIPrefix, bool shouldTrimTrailingZeros);

        /** The value text shown beside a control. fullText false shows the integer
            part only (12.5 dB becomes 12 dB). */
        String getDisplayText (bool fullText) const;

        /** True when the processor runs under the AAX wrapper, where the host's
            default is the initial value. */
        bool isAAX() const noexcept { return wrapperType == (int) AudioProcessor::wrapperType_AAX; }

        String shortLabel;

        /** Preset loads that honour locks leave a locked parameter alone. */
        bool lockedForPresets = false;

    protected:
        String getTextForMinimum() const;
        String getTextForMaximum() const { return textForMaximum; }

        /** The minimum and maximum texts match typed text trimmed and in any case. */
        bool matchesTextForMinimum (const String& text) const;
        bool matchesTextForMaximum (const String& text) const;

        /** The text that stands in place of the number at normalised 0 or 1, when
            one is set for that end. */
        std::optional<String> getEndText (float normalisedValue) const;

        /** Normalised 0 or 1 when typed text is the minimum or maximum text. */
        std::optional<float> getEndValueForText (const String& text) const;

        /** A real value as value text: with SI prefixes when they are on, else with
            numDecimals decimals (0 writes a rounded integer); cut to
            maximumStringLength characters when that is positive. */
        String formatValueText (double value, int numDecimals, int maximumStringLength) const;

        /** Typed text to a real value; with SI prefixes on, the characters of
            numberCharacters are stripped to find the prefix and unit letters, and
            stripUnit strips them from the unit too. */
        double parseValueText (const String& text, const String& numberCharacters, bool stripUnit) const;

        const bool meta = false;
        const bool automatable = true;
        const bool inverted = false;

        float initialValueNormalised = 0.0f;
        const int wrapperType;

        bool useSIPrefix = false;
        bool trimTrailingZeros = false;

        std::atomic<bool> useTextForMinimum { false };
        bool useTextForMaximum = false;
        String textForMaximum { "OFF" };

    private:
        // Readers on other threads load the pointer; a replaced text stays alive
        // until the parameter goes, so a reader never sees a freed string.
        std::atomic<const String*> textForMinimum;
        std::vector<std::unique_ptr<String>> minimumTexts;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CustomAudioParameterGeneral)
    };

} // namespace varo
} // namespace juce

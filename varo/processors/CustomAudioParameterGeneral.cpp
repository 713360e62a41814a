/*
 * Implements the text handling that the parameters share: end texts, formatting, parsing and the
 * line shown beside a control. A subclass asks getEndText or getEndValueForText first and turns to
 * number handling only when they return nothing, so an end text wins over the number.
 * getDisplayText runs the other way round: it calls the subclass's virtual getText and then
 * shortens the result and adds the unit. useSIPrefix picks the path in formatting, parsing and
 * display alike, so a change to the written form has to be followed through all three.
 */
#include "varo/processors/CustomAudioParameterGeneral.h"

#include "varo/processors/SIPrefix.h"

namespace juce
{
namespace varo
{

    CustomAudioParameterGeneral::CustomAudioParameterGeneral (const String& parameterID,
                                                              const String& parameterName,
                                                              const String& parameterShortLabel,
                                                              const String& parameterUnit,
                                                              int processorWrapperType)
        : AudioProcessorParameterWithID (ParameterID { parameterID, 1 },
                                         parameterName,
                                         AudioProcessorParameterWithIDAttributes()
                                             .withLabel (parameterUnit)
                                             .withCategory (AudioProcessorParameter::genericParameter)
                                             .withMeta (false)
                                             .withAutomatable (true)
                                             .withInverted (false)),
          shortLabel (parameterShortLabel),
          wrapperType (processorWrapperType)
    {
        // This first entry gives textForMinimum a valid target, since getTextForMinimum
        // dereferences it without a null check. It is not displayed yet, because useTextForMinimum
        // starts out false.
        minimumTexts.push_back (std::make_unique<String> ("OFF"));
        textForMinimum.store (minimumTexts.back().get());
    }

    CustomAudioParameterGeneral::~CustomAudioParameterGeneral() = default;

    void CustomAudioParameterGeneral::setTextForMinimum (const String& text)
    {
        // The order matters: the string is stored, then its pointer is published, then the flag is
        // raised, so a thread that sees the flag set loads a finished string. A growing vector
        // moves the unique_ptrs but not the Strings they own, which keeps earlier pointers valid.
        minimumTexts.push_back (std::make_unique<String> (text));
        textForMinimum.exchange (minimumTexts.back().get());
        useTextForMinimum = true;
    }

    void CustomAudioParameterGeneral::setTextForMaximum (const String& text)
    {
        textForMaximum = text;
        useTextForMaximum = true;
    }

    // Trimming has an effect only together with SI prefixes, as formatValueText passes the flag on
    // in that branch alone.
    void CustomAudioParameterGeneral::setUseSIPrefix (bool shouldUseSIPrefix, bool shouldTrimTrailingZeros)
    {
        useSIPrefix = shouldUseSIPrefix;
        trimTrailingZeros = shouldTrimTrailingZeros;
    }

    String CustomAudioParameterGeneral::getTextForMinimum() const
    {
        return *textForMinimum.load();
    }

    bool CustomAudioParameterGeneral::matchesTextForMinimum (const String& text) const
    {
        return useTextForMinimum && text.trim().equalsIgnoreCase (getTextForMinimum());
    }

    bool CustomAudioParameterGeneral::matchesTextForMaximum (const String& text) const
    {
        return useTextForMaximum && text.trim().equalsIgnoreCase (textForMaximum);
    }

    // The comparisons are exact, so a value just above the minimum, such as 0.0001, still shows
    // its number.
    std::optional<String> CustomAudioParameterGeneral::getEndText (float normalisedValue) const
    {
        if (useTextForMinimum && normalisedValue == 0.0f)
            return getTextForMinimum();

        if (useTextForMaximum && normalisedValue == 1.0f)
            return textForMaximum;

        return {};
    }

    // The minimum is tested first: when both ends carry the same text, typing it gives 0.
    std::optional<float> CustomAudioParameterGeneral::getEndValueForText (const String& text) const
    {
        if (matchesTextForMinimum (text))
            return 0.0f;

        if (matchesTextForMaximum (text))
            return 1.0f;

        return {};
    }

    String CustomAudioParameterGeneral::formatValueText (double value, int numDecimals, int maximumStringLength) const
    {
        String text;

        // With SI prefixes on, numDecimals applies to the scaled number: 1500 with two decimals
        // gives "1.50k", or "1.5k" when zeros are trimmed.
        if (useSIPrefix)
            text = formatValueWithSIPrefix (value, numDecimals, trimTrailingZeros);
        else if (numDecimals > 0)
            text = String (value, numDecimals);
        else
            text = String (roundToInt (value));

        return maximumStringLength > 0 ? text.substring (0, maximumStringLength) : text;
    }

    double CustomAudioParameterGeneral::parseValueText (const String& text,
                                                        const String& numberCharacters,
                                                        bool stripUnit) const
    {
        const auto number = text.getDoubleValue();

        if (! useSIPrefix)
            return number;

        auto letters = text.removeCharacters (numberCharacters);
        const auto unit = stripUnit ? label.removeCharacters (numberCharacters) : label;

        // With the label "Hz", "1.5 kHz" leaves the letters "kHz", and cutting out the unit leaves
        // "k", so 1.5 is read as 1500. The unit has to go first because parseValueWithSIPrefix
        // compares the whole run of letters and would leave "khz" unscaled.
        if (unit.isEmpty() || letters.containsIgnoreCase (unit))
        {
            if (unit.isNotEmpty())
            {
                const auto at = letters.indexOfIgnoreCase (unit);
                letters = letters.substring (0, at) + letters.substring (at + unit.length());
            }

            // An exponent survives this step: "1e3 Hz" has already become 1000, and the leftover
            // "e" has no digits after it, which counts as a power of 0.
            return parseValueWithSIPrefix (String (number, 15) + letters);
        }

        // The unit was not typed, so the whole text is passed on and digits after the prefix still
        // count: "4k7" gives 4700.
        return parseValueWithSIPrefix (text.removeCharacters (" "));
    }

    namespace
    {
        String removeLettersAndBlanks (const String& text)
        {
            return text.removeCharacters ("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ ");
        }

        bool startsWithLineBreak (const String& unit)
        {
            return unit.startsWithChar ('\n') || unit.startsWithChar ('\r');
        }
    } // namespace

    String CustomAudioParameterGeneral::getDisplayText (bool fullText) const
    {
        if (const auto endText = getEndText (getNormalisedValue()))
            return *endText;

        // The limit of 1000 characters is far longer than a number needs, so formatting does not
        // cut the text.
        auto text = getText (getValue(), 1000);
        const auto& unit = label;

        if (! useSIPrefix)
        {
            if (! fullText)
            {
                // Cutting at the point truncates towards zero instead of rounding: "-12.7" becomes
                // "-12".
                text = text.upToFirstOccurrenceOf (".", false, false);

                // The integer part of -0.4 is 0, not -0.
                if (text.startsWith ("-0"))
                    text = text.substring (1);
            }

            return unit.isEmpty() ? text : text + " " + unit;
        }

        if (! fullText && text.containsChar ('.'))
        {
            const auto beforePoint = text.upToFirstOccurrenceOf (".", false, false);
            const auto prefixLetters = text.removeCharacters ("0123456789.-");

            // A single digit before the point keeps up to two decimals, since the integer alone
            // would say too little: "1.234k" becomes "1.23k", while "12.5k" becomes "12k". In
            // "1.5k" the cut still includes the "k", so letters are removed before the prefix is
            // appended once.
            if (beforePoint.length() == 1)
            {
                const auto point = text.indexOfChar ('.');
                text = removeLettersAndBlanks (text.substring (0, point + 3)) + prefixLetters;
            }
            else
            {
                text = beforePoint + prefixLetters;
            }
        }

        if (unit.isEmpty())
            return text;

        // A unit that begins with a line break asks for two lines: "1.5k" with "\nHz" puts "1.5"
        // on the first and "kHz" on the second.
        if (startsWithLineBreak (unit))
            return removeLettersAndBlanks (text.toLowerCase()) + " \n"
                   + text.removeCharacters ("-0123456789. ") + unit.trimCharactersAtStart ("\r\n");

        if (fullText)
        {
            // Moves the prefix from the number to the unit: "1.5k" and "Hz" become "1.5 kHz". The
            // search is case-sensitive, so "Meg" is not taken for "m".
            for (auto prefix : { "k", "m", "u" })
            {
                if (text.contains (prefix))
                    return text.upToFirstOccurrenceOf (prefix, false, false) + " " + prefix + unit;
            }
        }

        return text + " " + unit;
    }

} // namespace varo
} // namespace juce

/*
 * Converts between numbers and text with an SI prefix, using one table for each direction. Writing
 * picks the largest scale that the magnitude reaches, divides by it and appends the letters.
 * Reading first handles exponents, then finds the number, with the prefix either behind it or in
 * place of the decimal point, and finally scales by the letters.
 */
#include "varo/processors/SIPrefix.h"

#include <cmath>

namespace juce
{
namespace varo
{

    namespace
    {
        struct Prefix
        {
            const char* letters;
            double scale;
        };

        // The order matters only for writing: the first threshold reached wins.
        constexpr Prefix writtenPrefixes[] = { { "T", 1.0e12 }, { "G", 1.0e9 }, { "Meg", 1.0e6 }, { "k", 1.0e3 }, { "", 1.0 }, { "m", 1.0e-3 }, { "u", 1.0e-6 }, { "n", 1.0e-9 }, { "p", 1.0e-12 }, { "f", 1.0e-15 } };

        // The letters are in lower case because the input is lowered before the comparison, so "M"
        // reads as milli and mega has to be typed as "meg". A plain number matches no entry and
        // stays unscaled.
        constexpr Prefix readPrefixes[] = { { "k", 1.0e3 }, { "meg", 1.0e6 }, { "g", 1.0e9 }, { "t", 1.0e12 }, { "m", 1.0e-3 }, { "u", 1.0e-6 }, { "n", 1.0e-9 }, { "p", 1.0e-12 }, { "f", 1.0e-15 } };

        bool isLowerLetter (juce_wchar c) noexcept { return c >= 'a' && c <= 'z'; }
        bool isDigit (juce_wchar c) noexcept { return c >= '0' && c <= '9'; }

        // Like atoi: optional blanks and sign, then the leading decimal digits.
        // The sign comes back apart so that "-0k5" keeps it.
        double leadingIntegerMagnitude (const String& text, bool& negative)
        {
            auto t = text.trimStart();
            negative = t.startsWithChar ('-');

            if (t.startsWithChar ('-') || t.startsWithChar ('+'))
                t = t.substring (1);

            // Summing in a double lets a long run of digits lose precision instead of overflowing
            // an integer.
            double result = 0.0;

            for (auto p = t.getCharPointer(); isDigit (*p); ++p)
                result = result * 10.0 + (double) (*p - '0');

            return result;
        }
    } // namespace

    double parseValueWithSIPrefix (const String& input)
    {
        const auto text = input.toLowerCase();

        // The "e" in "meg" must not be taken for an exponent. "1.5e3" splits into 1.5 and 3 and
        // gives 1500; an empty exponent reads as 0 and leaves the mantissa as it is.
        if (text.containsChar ('e') && ! text.contains ("meg"))
        {
            const auto mantissa = text.upToFirstOccurrenceOf ("e", false, false).retainCharacters ("0123456789.-");
            const auto exponent = text.fromFirstOccurrenceOf ("e", false, false).retainCharacters ("0123456789.-+");
            return mantissa.getDoubleValue() * std::pow (10.0, exponent.getDoubleValue());
        }

        int firstLetter = -1;

        for (int i = 0; i < text.length(); ++i)
        {
            if (isLowerLetter (text[i]))
            {
                firstLetter = i;
                break;
            }
        }

        int firstDigitAfterLetter = -1;

        if (firstLetter >= 0)
        {
            for (int i = firstLetter + 1; i < text.length(); ++i)
            {
                if (isDigit (text[i]))
                {
                    firstDigitAfterLetter = i;
                    break;
                }
            }
        }

        double value;

        if (firstDigitAfterLetter >= 0)
        {
            // "4k7": the prefix letter stands for the decimal point. The fraction
            // takes the integer's sign: "-4k7" is -4.7k, not -3.3k.
            const auto fraction = text.substring (firstDigitAfterLetter).retainCharacters ("0123456789");
            bool negative = false;
            // The fraction is divided by ten for each of its digits, so leading zeros count:
            // "4k07" gives 4 + 7 / 100 = 4.07, which the prefix turns into 4070.
            const auto magnitude = leadingIntegerMagnitude (text.substring (0, firstLetter), negative)
                                   + fraction.getDoubleValue() * std::pow (10.0, -(double) fraction.length());
            value = negative ? -magnitude : magnitude;
        }
        else
        {
            value = text.retainCharacters ("0123456789.-").getDoubleValue();
        }

        // The letters must equal a prefix as a whole. Any other sequence, such as "khz", leaves
        // the value unscaled, so callers have to remove the unit first.
        const auto letters = text.retainCharacters ("abcdefghijklmnopqrstuvwxyz");

        for (const auto& prefix : readPrefixes)
            if (letters == prefix.letters)
                return value * prefix.scale;

        return value;
    }

    String formatValueWithSIPrefix (double v, int decimals, bool trimZeros)
    {
        const auto magnitude = std::abs (v);
        double scale = 1.0;
        const char* letters = "";

        // 1500 stops at "k" and becomes 1.5. Zero and magnitudes below 1e-15 reach no threshold
        // and keep the scale of 1 without letters.
        for (const auto& prefix : writtenPrefixes)
        {
            if (magnitude >= prefix.scale)
            {
                scale = prefix.scale;
                letters = prefix.letters;
                break;
            }
        }

        const auto scaled = v / scale;
        auto text = decimals > 0 ? String (scaled, decimals) : String (roundToInt (scaled));

        // Only text with a point is trimmed, otherwise "100" would shrink to "1". "1.50" becomes
        // "1.5", and "2.00" loses its zeros and then the point.
        if (trimZeros && text.containsChar ('.'))
            text = text.trimCharactersAtEnd ("0").trimCharactersAtEnd (".");

        return text + letters;
    }

} // namespace varo
} // namespace juce

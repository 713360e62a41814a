/*
 * Reads in a single pass: whitespace, at most one sign, then digits.
 */
#include "varo/processors/LeadingInteger.h"

namespace juce
{
namespace varo
{

    int64 readLeadingInteger (const String& text)
    {
        auto p = text.getCharPointer().findEndOfWhitespace();
        const auto negative = *p == '-';

        if (*p == '-' || *p == '+')
            ++p;

        int64 result = 0;

        // Capping after each digit keeps the next result * 10 + 9 near 1.1e13, well inside int64.
        for (; *p >= '0' && *p <= '9'; ++p)
            result = jmin ((int64) 1 << 40, result * 10 + (int64) (*p - '0'));

        return negative ? -result : result;
    }

} // namespace varo
} // namespace juce

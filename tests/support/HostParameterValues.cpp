/*
 * Reads the current value of each parameter that hostParameters() lists, in that order.
 */
#include "support/HostParameterValues.h"

std::vector<float> hostParameterValues (const TestProcessor& p)
{
    std::vector<float> values;

    for (auto* parameter : p.hostParameters())
        values.push_back (parameter->getValue());

    return values;
}

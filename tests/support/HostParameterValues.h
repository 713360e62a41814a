#pragma once

#include "support/TestProcessor.h"

#include <vector>

/** The normalised values of the processor's host parameters in host order,
    to compare a whole state before and after a load. */
std::vector<float> hostParameterValues (const TestProcessor& p);

/*
 * Gives the convolution tests a slow but direct reference, a measure of how far a result is from
 * it, and repeatable noise as input. Products and sums are kept in double, so that rounding in the
 * reference stays far below that of float results.
 */
#include "DirectConvolution.h"

#include <algorithm>
#include <cmath>
#include <random>

namespace direct
{

// Each input sample adds a scaled copy of h, starting at its own position: {1, 2} with {3, 4}
// first gives 3, 4, 0, then adds 6 and 8 one place later for 3, 10, 8.
std::vector<double> convolve (const std::vector<float>& x, const std::vector<float>& h)
{
    // Without this the length below would be wrong; for two empty inputs 0 + 0 - 1 wraps around to
    // a huge size.
    if (x.empty() || h.empty())
        return {};

    std::vector<double> y (x.size() + h.size() - 1, 0.0);

    // Input-major: the input is short next to the long responses measured.
    for (size_t i = 0; i < x.size(); ++i)
    {
        const auto xi = (double) x[i];

        if (xi == 0.0)
            continue;

        auto* out = y.data() + i;

        for (size_t j = 0; j < h.size(); ++j)
            out[j] += xi * (double) h[j];
    }

    return y;
}

double relativeErrorDb (const std::vector<float>& y, const std::vector<double>& reference)
{
    double error = 0.0, energy = 0.0;

    for (size_t i = 0; i < reference.size(); ++i)
    {
        const auto value = i < y.size() ? (double) y[i] : 0.0;
        error += (value - reference[i]) * (value - reference[i]);
        energy += reference[i] * reference[i];
    }

    // A silent reference has no energy to divide by, so an exact match gives -400 dB and any error
    // +400 dB.
    if (energy == 0.0)
        return error == 0.0 ? -400.0 : 400.0;

    // The floor keeps the logarithm finite for an exact match: with a reference energy of 1 it
    // gives -400 dB.
    return 10.0 * std::log10 (std::max (error, 1.0e-40) / energy);
}

std::vector<float> noise (int length, unsigned seed)
{
    std::mt19937 generator (seed);
    std::uniform_real_distribution<float> distribution (-1.0f, 1.0f);
    std::vector<float> signal ((size_t) std::max (0, length));

    for (auto& v : signal)
        v = distribution (generator);

    return signal;
}

} // namespace direct

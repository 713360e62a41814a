#pragma once

#include <vector>

/** The convolution by its definition, in double: the reference that the FFT
    convolutions are measured against. */
namespace direct
{

/** y[t] = sum over j of h[j] x[t - j], for t < x.size() + h.size() - 1. */
std::vector<double> convolve (const std::vector<float>& x, const std::vector<float>& h);

/** 10 log10 (sum (y - reference)^2 / sum reference^2), over the reference's
    length (y shorter than it counts as zeros). */
double relativeErrorDb (const std::vector<float>& y, const std::vector<double>& reference);

/** Uniform noise in [-1, 1) from a fixed seed. */
std::vector<float> noise (int length, unsigned seed);

} // namespace direct

/*
 * Runs samples through a curve with antiderivative antialiasing: at orders 1 and 2 it returns
 * divided differences of the curve's antiderivatives across recent inputs instead of f (x).
 * Subclasses supply the functions; the evaluate methods read a lookup table when the input is in
 * its range and call the subclass otherwise. processSample() carries the last two inputs and
 * cached antiderivative values from call to call, so one object serves one channel. Which caches
 * it refreshes depends on the order, so a change of order has to go through setOrder(), which
 * rebuilds them.
 */
#include "ADAAWaveshapers.h"

#include <algorithm>
#include <cmath>

namespace juce
{
namespace varo
{

    namespace
    {
        constexpr double pi = 3.141592653589793238462643383279502884;
        // For inputs closer together than this, rounding errors would dominate the divided
        // difference, so the code evaluates at the midpoint instead.
        constexpr double firstOrderThreshold = 1.0e-5;
        constexpr double secondOrderThreshold = 1.0e-4;

        double horner (const double (&coefficients)[8], double z) noexcept
        {
            auto sum = coefficients[7];

            for (int i = 6; i >= 0; --i)
                sum = sum * z + coefficients[i];

            return sum;
        }
    } // namespace

    ADAAWaveshapers::~ADAAWaveshapers() = default;

    // Li2 (x), or its real part for x above 1. Each range uses an identity of the form Li2 (x) = r
    // + s Li2 (y). For x = 4: y = 0.25, r = pi^2/3 - 1/2 ln^2 4 = 2.329 and s = -1, so with Li2
    // (0.25) = 0.2677 the result is about 2.061.
    double ADAAWaveshapers::dilogarithm (double x) noexcept
    {
        constexpr double pi2over6 = 1.6449340668482264, pi2over3 = 3.289868133696453;

        if (x == -1.0)
            return -0.8224670334241132;
        if (x == 0.0)
            return 0.0;
        // Needs its own case: the range for x < 2 would get y = 0 and multiply ln 1 = 0 by an
        // infinite logarithm, giving NaN.
        if (x == 1.0)
            return pi2over6;

        // Reduced to y in [0, 1/2], where the rational fit holds.
        double y, r, s;

        if (x < -1.0)
        {
            const auto l = std::log (1.0 - x);
            y = 1.0 / (1.0 - x);
            r = -pi2over6 + l * (0.5 * l - std::log (-x));
            s = 1.0;
        }
        else if (x < 0.0)
        {
            const auto l = std::log1p (-x);
            y = x / (x - 1.0);
            r = -0.5 * l * l;
            s = -1.0;
        }
        else if (x < 0.5)
        {
            y = x;
            r = 0.0;
            s = 1.0;
        }
        else if (x < 1.0)
        {
            y = 1.0 - x;
            r = pi2over6 - std::log (x) * std::log1p (-x);
            s = -1.0;
        }
        else if (x < 2.0)
        {
            const auto l = std::log (x);
            y = 1.0 - 1.0 / x;
            r = pi2over6 - l * (std::log (y) + 0.5 * l);
            s = 1.0;
        }
        else
        {
            const auto l = std::log (x);
            y = 1.0 / x;
            r = pi2over3 - 0.5 * l * l;
            s = -1.0;
        }

        static constexpr double P[8] = { 1.0706105563309305, -4.53535627302014, 7.481965759628641, -6.051612431513241, 2.4733515209909815, -0.4693756514375463, 0.03160891044068722, -0.0002463061261464504 };
        static constexpr double Q[8] = { 1.0, -4.535568212185605, 8.179002977324743, -7.463419085376747, 3.624539250392529, -0.8993678474004118, 0.098554565816757, -0.0032116618742475188 };

        // The fit is centred on 1/4, so z stays within +-1/4; the quotient approximates Li2 (y) /
        // y.
        const auto z = y - 0.25;
        return r + s * y * horner (P, z) / horner (Q, z);
    }

    // Acts as if the last two inputs had been 0. The caches hold the functions at 0, which need
    // not be 0 themselves, and for two equal inputs the difference quotient of F2 becomes F1.
    void ADAAWaveshapers::resetState() noexcept
    {
        previousInput = 0.0;
        inputBeforeThat = 0.0;
        cachedFirstAntiderivative = firstAntiderivative (0.0);
        cachedDifference = firstAntiderivative (0.0);
        previousSecondAntiderivative = secondAntiderivative (0.0);
    }

    // Orders outside 0 to 2 are clamped. Order 0 refreshes no cache and order 1 only that of F1,
    // so without the rebuild the first outputs after a switch would mix in values from older
    // inputs.
    void ADAAWaveshapers::setOrder (int newOrder) noexcept
    {
        order = std::clamp (newOrder, 0, 2);

        // Whatever ran before, the caches now describe the last two inputs.
        cachedFirstAntiderivative = evaluateFirstAntiderivative (previousInput);
        previousSecondAntiderivative = evaluateSecondAntiderivative (previousInput);
        const auto d = previousInput - inputBeforeThat;
        cachedDifference = std::abs (d) > firstOrderThreshold
                               ? (previousSecondAntiderivative - evaluateSecondAntiderivative (inputBeforeThat)) / d
                               : evaluateFirstAntiderivative (0.5 * (previousInput + inputBeforeThat));
    }

    double ADAAWaveshapers::processSample (double x) noexcept
    {
        if (order == 0)
        {
            // The inputs are kept, so a switch to ADAA starts from them.
            inputBeforeThat = previousInput;
            previousInput = x;
            return evaluateNonlinearity (x);
        }

        if (order == 1)
        {
            const auto F1 = evaluateFirstAntiderivative (x);
            const auto d = x - previousInput;
            // This is the mean of f between the two inputs. A hard clip going from 0 to 2 gives
            // (1.5 - 0) / 2 = 0.75, where plain clipping gives 1.
            const auto y = std::abs (d) > firstOrderThreshold ? (F1 - cachedFirstAntiderivative) / d
                                                              : evaluateNonlinearity (0.5 * (x + previousInput));
            inputBeforeThat = previousInput;
            previousInput = x;
            cachedFirstAntiderivative = F1;
            return y;
        }

        const auto F2 = evaluateSecondAntiderivative (x);
        const auto d1 = x - previousInput;
        const auto D = std::abs (d1) > firstOrderThreshold ? (F2 - previousSecondAntiderivative) / d1
                                                           : evaluateFirstAntiderivative (0.5 * (x + previousInput));
        const auto d2 = x - inputBeforeThat;
        double y;

        if (std::abs (d2) > secondOrderThreshold)
        {
            // After two zeros, an input of 2 into the hard clip has F2 = 7/6 and D = 0.583, so y =
            // 2 * 0.583 / 2 = 0.583.
            y = 2.0 * (D - cachedDifference) / d2;
        }
        else
        {
            // x is back near the input before last, as when a signal alternates between two
            // values, so d2 is too small to divide by. The limit for equal outer points replaces
            // it: 0, 2, 0 into the hard clip has mean = 0 and d = -2, giving 2 / -2 * (0 + (7/6) /
            // -2) = 0.583.
            const auto mean = 0.5 * (x + inputBeforeThat);
            const auto d = mean - previousInput;
            y = std::abs (d) > secondOrderThreshold
                    ? 2.0 / d * (evaluateFirstAntiderivative (mean) + (previousSecondAntiderivative - evaluateSecondAntiderivative (mean)) / d)
                    : evaluateNonlinearity (0.5 * (mean + previousInput));
        }

        inputBeforeThat = previousInput;
        previousInput = x;
        cachedDifference = D;
        previousSecondAntiderivative = F2;
        return y;
    }

    void ADAAWaveshapers::process (float* samples, int numSamples) noexcept
    {
        for (int i = 0; i < numSamples; ++i)
            samples[i] = (float) processSample ((double) samples[i]);
    }

    double ADAAWaveshapers::evaluateNonlinearity (double x) const noexcept
    {
        const auto& t = tables[0];
        // The range test also keeps the table index valid; a NaN fails it and goes to the direct
        // function.
        return t.kind != noTable && x >= t.minimum && x <= t.maximum ? t.evaluate (x) : nonlinearity (x);
    }

    double ADAAWaveshapers::evaluateFirstAntiderivative (double x) const noexcept
    {
        const auto& t = tables[1];
        return t.kind != noTable && x >= t.minimum && x <= t.maximum ? t.evaluate (x) : firstAntiderivative (x);
    }

    double ADAAWaveshapers::evaluateSecondAntiderivative (double x) const noexcept
    {
        const auto& t = tables[2];
        return t.kind != noTable && x >= t.minimum && x <= t.maximum ? t.evaluate (x) : secondAntiderivative (x);
    }

    // Builds one table each for f, F1 and F2. Unusable arguments clear the existing tables, which
    // returns evaluation to the direct functions. It allocates and replaces what processSample()
    // reads, so the two must not overlap.
    void ADAAWaveshapers::initLookupTable (int tableKind, int tableSize, float minimumInput, float maximumInput)
    {
        // By order of differentiation: table k holds entry k + 2, and its first
        // and second derivatives are the entries one and two places lower.
        using Function = double (ADAAWaveshapers::*) (double) const noexcept;
        static constexpr Function chain[] = { &ADAAWaveshapers::secondDerivative,
                                              &ADAAWaveshapers::firstDerivative,
                                              &ADAAWaveshapers::nonlinearity,
                                              &ADAAWaveshapers::firstAntiderivative,
                                              &ADAAWaveshapers::secondAntiderivative };

        const bool usable = tableKind >= linearTable && tableKind <= splineTable && maximumInput > minimumInput && tableSize > 0;

        for (auto& t : tables)
        {
            t = Table();

            if (! usable)
                continue;

            auto size = std::max (16, tableSize);
            while (! isMultipleOf16 (size))
                ++size;

            t.kind = tableKind;
            t.minimum = minimumInput;
            t.maximum = maximumInput;
            t.step = (t.maximum - t.minimum) / (size - 1);
            t.inverseStep = 1.0 / t.step;
            t.values.resize ((size_t) size);
        }

        if (! usable)
            return;

        for (int k = 0; k < 3; ++k)
        {
            auto& t = tables[k];
            const auto size = (int) t.values.size();
            const auto at = [&t] (int i)
            { return t.minimum + i * t.step; };
            const auto value = chain[k + 2];

            if (tableKind == cubicTable)
            {
                // One guard point on each side for the four-point cubic.
                t.values.resize ((size_t) size + 2);
                for (int i = -1; i <= size; ++i)
                    t.values[(size_t) (i + 1)] = (this->*value) (at (i));
                continue;
            }

            for (int i = 0; i < size; ++i)
                t.values[(size_t) i] = (this->*value) (at (i));

            if (tableKind == hermiteTable || tableKind == splineTable)
            {
                // Hermite tables store slopes and spline tables second derivatives: for F1 (k = 1)
                // these are f and f'.
                const auto derivative = chain[tableKind == hermiteTable ? k + 1 : k];
                t.derivatives.resize ((size_t) size);

                for (int i = 0; i < size; ++i)
                    t.derivatives[(size_t) i] = (this->*derivative) (at (i));
            }
        }
    }

    double ADAAWaveshapers::Table::evaluate (double x) const noexcept
    {
        const auto points = (int) (kind == cubicTable ? values.size() - 2 : values.size());
        const auto position = (x - minimum) * inverseStep;
        // With 16 points from -3 to 3 the step is 0.4, so x = 0.1 lands at position 7.75: i = 7, t
        // = 0.75. The limit matters at the maximum, where position 15 becomes i = 14 with t = 1
        // and i + 1 stays inside the table.
        const auto i = std::min ((int) position, points - 2);
        const auto t = position - i;

        switch (kind)
        {
            case linearTable:
                return values[(size_t) i] + t * (values[(size_t) i + 1] - values[(size_t) i]);

            case cubicTable:
            {
                // The guard point shifts the storage by one, so values[i] is the point before the
                // interval, and p1 and p2 enclose x.
                const auto p0 = values[(size_t) i], p1 = values[(size_t) i + 1], p2 = values[(size_t) i + 2], p3 = values[(size_t) i + 3];
                return p1 + 0.5 * t * ((p2 - p0) + t * ((2.0 * p0 - 5.0 * p1 + 4.0 * p2 - p3) + t * (3.0 * (p1 - p2) + p3 - p0)));
            }

            case hermiteTable:
            {
                const auto t2 = t * t, t3 = t2 * t;
                return values[(size_t) i] * (2.0 * t3 - 3.0 * t2 + 1.0) + step * derivatives[(size_t) i] * (t3 - 2.0 * t2 + t)
                       + values[(size_t) i + 1] * (3.0 * t2 - 2.0 * t3) + step * derivatives[(size_t) i + 1] * (t3 - t2);
            }

            default:
            {
                const auto u = 1.0 - t;
                // The second-derivative terms vanish at t = 0 and t = 1, so the curve passes
                // through the table points.
                return u * values[(size_t) i] + t * values[(size_t) i + 1]
                       + step * step / 6.0 * ((u * u * u - u) * derivatives[(size_t) i] + (t * t * t - t) * derivatives[(size_t) i + 1]);
            }
        }
    }

} // namespace varo
} // namespace juce

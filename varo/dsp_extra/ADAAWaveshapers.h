#pragma once

#include <vector>

namespace juce
{
namespace varo
{

    /** A memoryless saturator with antiderivative anti-aliasing (ADAA).

        A shape supplies f, its first and second antiderivatives F1 and F2 and
        its first and second derivatives. processSample() then runs one of:

        - order 0: y[n] = f(x[n]), the plain shaper;
        - order 1: y[n] = (F1(x[n]) - F1(x[n-1])) / (x[n] - x[n-1]), falling back
          to f at the midpoint when the two inputs are within 1e-5;
          half a sample of delay;
        - order 2: with D(a, b) = (F2(a) - F2(b)) / (a - b) (F1 at the midpoint
          when a and b are within 1e-5),
          y[n] = 2 (D(x[n], x[n-1]) - D(x[n-1], x[n-2])) / (x[n] - x[n-2]);
          when x[n] and x[n-2] are within 1e-4 it uses the limit about their
          mean m: 2 / d (F1(m) + (F2(x[n-1]) - F2(m)) / d), d = m - x[n-1]
          (or f at the mean of m and x[n-1] when d is within 1e-4 too);
          one sample of delay.

        The thresholds keep the difference quotients well conditioned in double
        precision: F2 grows as x^2, and dividing twice by a small step would
        leave only rounding.

        Lookup tables (initLookupTable) replace the closed forms inside their
        input range; outside it, and without tables, the closed forms are used.

        State: the two previous inputs, F1 of the previous input (order 1), the
        previous D (order 2) and F2 of the previous input. Call resetState()
        before processing and whenever the signal restarts. One object per
        channel and thread. initLookupTable() allocates; everything else is
        allocation- and lock-free.
    */
    class ADAAWaveshapers
    {
    public:
        /** initLookupTable kinds: the interpolation between grid points. */
        enum TableKind
        {
            noTable = 0,
            linearTable = 1, // f, F1, F2 at the points, linear in between
            cubicTable = 2, // the same values, Catmull-Rom cubic through four points
            hermiteTable = 3, // values and first derivatives, cubic Hermite
            splineTable = 4 // values and second derivatives, cubic spline form
        };

        ADAAWaveshapers() = default;
        virtual ~ADAAWaveshapers();

        /** One output sample at the chosen order; see the class description. */
        virtual double processSample (double x) noexcept;

        virtual double nonlinearity (double x) const noexcept = 0;
        virtual double firstAntiderivative (double x) const noexcept = 0;
        virtual double secondAntiderivative (double x) const noexcept = 0;
        virtual double firstDerivative (double x) const noexcept = 0;
        virtual double secondDerivative (double x) const noexcept = 0;

        /** Previous inputs 0, cached values from F1(0) and F2(0). */
        void resetState() noexcept;

        /** Tabulates f, F1 and F2 over [minimumInput, maximumInput] with the kind's
            interpolation; tableSize grid points, rounded up to a multiple of 16
            (at least 16). noTable, or an empty or reversed range, removes the tables.
        */
        void initLookupTable (int tableKind, int tableSize, float minimumInput, float maximumInput);

        /** 0 (plain), 1 (the default) or 2; other values are clamped. The cached
            values are brought up to the new order, so a change mid-stream does
            not click.
        */
        void setOrder (int newOrder) noexcept;
        int getOrder() const noexcept { return order; }

        /** Processes a run of samples in place. */
        void process (float* samples, int numSamples) noexcept;

        /** f, F1 and F2 as processing sees them: from the tables where built. */
        double evaluateNonlinearity (double x) const noexcept;
        double evaluateFirstAntiderivative (double x) const noexcept;
        double evaluateSecondAntiderivative (double x) const noexcept;

        /** The real dilogarithm Li2(x) = -integral from 0 to x of ln(1 - t) / t dt. */
        static double dilogarithm (double x) noexcept;

        static bool isMultipleOf16 (int n) noexcept { return (n & 15) == 0; }

    private:
        struct Table
        {
            double evaluate (double x) const noexcept;

            std::vector<double> values, derivatives;
            double minimum = 0.0, maximum = 0.0, step = 1.0, inverseStep = 1.0;
            int kind = noTable;
        };

        double previousInput = 0.0, inputBeforeThat = 0.0;
        double cachedFirstAntiderivative = 0.0, cachedDifference = 0.0;
        double previousSecondAntiderivative = 0.0;
        int order = 1;
        Table tables[3]; // f, F1, F2
    };

} // namespace varo
} // namespace juce

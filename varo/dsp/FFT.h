#pragma once

#include <complex>
#include <memory>

namespace juce
{
namespace varo
{

    /** Fast Fourier transform of power-of-two size.

    Each FFT owns one transform instance, made by the highest-priority registered
    engine that accepts the order. Conventions (every engine):

    - perform: forward X[k] = sum x[n] e^(-2 pi i kn/N); inverse scales by 1/N.
      Input and output are N interleaved complex values and may be the same array.
    - performRealOnlyForwardTransform: data has room for 2N floats, the first N
      hold the real input. On return it holds bins 0..N/2 interleaved (bins 0 and
      N/2 with imaginary part 0); unless onlyCalculateNonNegativeFrequencies,
      bins N/2+1..N-1 are filled with the conjugates of bins N/2-1..1.
    - performRealOnlyInverseTransform: data holds bins 0..N/2 interleaved (room
      for 2N floats); on return the first N floats hold the real signal, scaled
      by 1/N. The second half of the array is left unspecified.

    Construction allocates (the engine's tables): make FFTs off the audio thread.
    The transforms themselves allocate nothing. One thread at a time per object.
*/
    class FFT
    {
    public:
        using Complex = std::complex<float>;

        /** The transform of one size, made by an engine. */
        struct Instance
        {
            virtual ~Instance() = default;
            virtual void perform (const Complex* input, Complex* output, bool inverse) const noexcept = 0;
            virtual void performRealOnlyForwardTransform (float* data, bool onlyCalculateNonNegativeFrequencies) const noexcept = 0;
            virtual void performRealOnlyInverseTransform (float* data) const noexcept = 0;
        };

        /** An engine registers itself on construction; the list stays sorted by
        descending priority and is never shrunk, so engines must be static.
    */
        struct Engine
        {
            explicit Engine (int priority);
            virtual ~Engine() = default;

            /** Returns a new instance for the order, or null when this engine cannot serve it. */
            virtual Instance* create (int order) const = 0;

            const int priority;
        };

        template <typename InstanceType>
        struct EngineImpl : public Engine
        {
            explicit EngineImpl (int priorityToUse) : Engine (priorityToUse) {}
            Instance* create (int order) const override { return InstanceType::create (order); }
        };

        /** Uses the highest-priority engine that accepts the order. */
        explicit FFT (int order);

        /** Uses the highest-priority engine whose priority is at most maximumPriority.
        Lets tests and benchmarks pin a lower-priority engine (e.g. the fallback
        at -1) to compare it against the preferred one.
    */
        FFT (int order, int maximumPriority);

        FFT (FFT&&)
        noexcept;
        FFT& operator= (FFT&&) noexcept;
        ~FFT();

        void perform (const Complex* input, Complex* output, bool inverse) const noexcept;
        void performRealOnlyForwardTransform (float* data, bool onlyCalculateNonNegativeFrequencies = false) const noexcept;
        void performRealOnlyInverseTransform (float* data) const noexcept;

        int getSize() const noexcept { return size; }

        /** The engine's instance, or null when no engine accepted the order. */
        const Instance* getInstance() const noexcept { return engine.get(); }

    private:
        std::unique_ptr<Instance> engine;
        int size = 1;
    };

} // namespace varo
} // namespace juce

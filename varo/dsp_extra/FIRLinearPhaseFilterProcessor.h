#pragma once

#include "varo/dsp/FFT.h"
#include "varo/dsp_extra/PartitionedConvolution.h"
#include "varo/dsp_extra/SmoothedValueBank.h"

#include <juce_dsp/juce_dsp.h>

#include <atomic>
#include <memory>

namespace juce
{
namespace varo
{

    /** Turns a filter that a subclass can run over a test signal into a
    linear-phase FIR with the same magnitude response, run through a
    PartitionedConvolution.

    A design runs the subclass's filter over a unit impulse (2N samples, N the
    design size), takes the magnitude spectrum, gives it a delay of N/2 and
    windows it (Hamming) into a kernel of N - 1 taps centred on tap N/2: the
    latency is N/2 samples. The design thread publishes each kernel through a
    spin-locked slot, but only once the convolution is neither crossfading nor
    loading (so no crossfade is cut short); process() collects it and posts it
    to the convolution, which fades to it after holding the old filter for the
    latency. The design lock covers the design, not that wait, and a kernel
    that waited never replaces one designed after it.

    Life cycle: the subclass constructs; prepare() (designs the first kernel for
    a new rate or block size on the calling thread and installs it before
    returning); process() per block; requestKernelUpdate() whenever the
    subclass's filter changes; the subclass's destructor calls
    stopDesignThread(), so the thread never calls into a half-destroyed object.

    The design thread starts with the first prepare() and then waits, woken by
    requestKernelUpdate() or every pollIntervalMs: from the audio thread, a
    subclass raises updateRequested and the thread finds it there. A request
    made during a design is not lost: the thread designs again.

    Threads: construction, prepare(), reset() and requestKernelUpdate() are not
    for the audio thread (they allocate, start or signal the thread); process()
    never allocates, frees or locks.
*/
    class FIRLinearPhaseFilterProcessor : public Thread
    {
    public:
        static constexpr int pollIntervalMs = 20;

        /** designSize is rounded up to a power of two (at least 4). */
        FIRLinearPhaseFilterProcessor (int designSize = 4096,
                                       double crossfadeRampSeconds = 0.05,
                                       int numSmoothedValues = 0,
                                       double smoothingSeconds = 0.05,
                                       const String& designThreadName = "FIR design");

        /** Stops the design thread if the subclass has not (it should have). */
        ~FIRLinearPhaseFilterProcessor() override;

        /** The design thread: designs while updates are requested, then waits. */
        void run() override;

        virtual void prepare (double sampleRate, int maximumBlockSize, int numChannels);

        /** Clears the convolution (dry copy, crossfade, engines) and snaps the smoothers. */
        virtual void reset();

        /** Replaces, in place, the unit impulse in samples[0 .. numSamples) (numSamples
        = 2N) with the response of the filter to be made linear-phase. Only the
        magnitude of its spectrum is used. Runs on the design thread, or on the
        thread that called prepare() or requestKernelUpdate() for the first kernel.
    */
        virtual void processDesignImpulse (float* samples, int numSamples) = 0;

        /** The subclass's own hook for taking its parameter values into the
        smoothers' targets and raising updateRequested when its filter changed.
        Nothing in this class calls it: the subclass calls it where its
        parameters change, on whichever thread that is.
    */
        virtual void updateParameters() = 0;

        /** Designs at once on this thread if no kernel exists yet for the present
        rate and block size; otherwise asks the design thread (starting it if need be).
    */
        virtual void requestKernelUpdate();

        /** Takes a published kernel to the convolution, heads the smoothers for their
        targets and convolves the block.
    */
        void process (const dsp::ProcessContextReplacing<float>& context) noexcept;

        int getDesignSize() const noexcept { return designSize; }
        int getLatencyInSamples() const noexcept { return designSize / 2; }
        double getLatencyInSeconds() const noexcept;
        double getSampleRate() const noexcept { return sampleRate.load(); }
        bool isKernelDesigned() const noexcept { return kernelDesigned.load() != 0; }
        bool isPrepared() const noexcept { return prepared; }

        /** Number of designs finished (published or interrupted), for inspection. */
        int getNumDesigns() const noexcept { return numDesigns.load(); }

        SmoothedValueBank& getSmoothedValues() noexcept { return smoothers; }
        PartitionedConvolution& getConvolution() noexcept { return convolution; }

        /** The newest kernel waiting in the slot (empty when none waits), for inspection. */
        AudioBuffer<float> getPublishedKernel() const;

    protected:
        /** Stops the design thread, waiting for a design in progress to give up.
        Call it first thing in the most-derived destructor.
    */
        void stopDesignThread();

        /** Raised by the subclass when its filter changed; cleared when a design starts. */
        std::atomic<int> updateRequested { 0 };

    private:
        void designKernel (bool onDesignThread);
        void publish (AudioBuffer<float>&& kernel, double rate, uint64 serial);
        void collectKernel() noexcept;
        void updateLatency();

        std::atomic<double> sampleRate { 0.0 };
        int blockSize = 0;
        const int designSize;
        std::unique_ptr<FFT> transform;
        AudioBuffer<float> designBuffer;
        bool prepared = false;
        const double crossfadeRampTime;
        PartitionedConvolution convolution;

        struct KernelSlot
        {
            AudioBuffer<float> kernel;
            double sampleRate = 0.0;
            uint64 serial = 0;
            bool ready = false;
            SpinLock lock;
        };

        KernelSlot slot;
        std::atomic<int> kernelDesigned { 0 };
        std::atomic<int> numDesigns { 0 };
        CriticalSection designLock;
        uint64 designSerial = 0; // under the design lock
        SmoothedValueBank smoothers;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FIRLinearPhaseFilterProcessor)
    };

} // namespace varo
} // namespace juce

#include "varo/dsp_extra/FIRLinearPhaseFilterProcessor.h"

#include <cmath>

namespace juce
{
namespace varo
{

    namespace
    {
        /** Kernels go in as they are: no resampling, no gain, no trimming. A rate of
        0 tells the builder the kernel is at the processing rate already.
    */
        ImpulseResponseOptions kernelOptions() noexcept
        {
            ImpulseResponseOptions options;
            options.resamplingQuality = 0;
            return options;
        }
    } // namespace

    FIRLinearPhaseFilterProcessor::FIRLinearPhaseFilterProcessor (int size,
                                                                  double crossfadeRampSeconds,
                                                                  int numSmoothedValues,
                                                                  double smoothingSeconds,
                                                                  const String& designThreadName)
        : Thread (designThreadName),
          designSize (jmax (4, (int) nextPowerOfTwo (size))),
          crossfadeRampTime (crossfadeRampSeconds),
          smoothers (numSmoothedValues, smoothingSeconds)
    {
    }

    FIRLinearPhaseFilterProcessor::~FIRLinearPhaseFilterProcessor()
    {
        // The subclass is gone by now: a design still running would call into it.
        jassert (! isThreadRunning());
        stopDesignThread();
    }

    void FIRLinearPhaseFilterProcessor::stopDesignThread()
    {
        signalThreadShouldExit();
        notify();
        stopThread (-1);
    }

    double FIRLinearPhaseFilterProcessor::getLatencyInSeconds() const noexcept
    {
        const auto rate = sampleRate.load();
        return rate > 0.0 ? (double) designSize * 0.5 / rate : 0.0;
    }

    void FIRLinearPhaseFilterProcessor::prepare (double newSampleRate, int maximumBlockSize, int numChannels)
    {
        const bool changed = ! (sampleRate.load() == newSampleRate) || blockSize != maximumBlockSize || updateRequested.load() != 0;

        // The rate first: a design thread finishing now must see that its kernel is for the old one.
        sampleRate.store (newSampleRate);
        blockSize = maximumBlockSize;

        if (changed)
            kernelDesigned.store (0);

        smoothers.prepare (newSampleRate, maximumBlockSize, numChannels);
        requestKernelUpdate();

        // A kernel designed just now goes in with the engine prepare builds, so the
        // first block is filtered already rather than faded to.
        {
            const SpinLock::ScopedLockType lock (slot.lock);

            if (slot.ready && slot.sampleRate == newSampleRate && convolution.loadImpulseResponse (std::move (slot.kernel), 0.0, kernelOptions()))
                slot.ready = false;
        }

        convolution.prepare ({ newSampleRate, (uint32) jmax (1, maximumBlockSize), (uint32) jmax (1, numChannels) });
        updateLatency();
        reset();

        // Running from here on, so that a request raised on the audio thread is found.
        if (! isThreadRunning())
            startThread();

        prepared = true;
    }

    void FIRLinearPhaseFilterProcessor::updateLatency()
    {
        convolution.setCrossfadeTimes (crossfadeRampTime, getLatencyInSeconds());
    }

    void FIRLinearPhaseFilterProcessor::reset()
    {
        convolution.reset();
        smoothers.reset();
    }

    void FIRLinearPhaseFilterProcessor::requestKernelUpdate()
    {
        if (kernelDesigned.load() == 0)
        {
            updateRequested.store (0);
            designKernel (false);
            return;
        }

        updateRequested.store (1);

        if (! isThreadRunning())
            startThread();

        notify();
    }

    void FIRLinearPhaseFilterProcessor::run()
    {
        while (! threadShouldExit())
        {
            if (updateRequested.exchange (0) != 0)
                designKernel (true);
            else
                wait (pollIntervalMs);
        }
    }

    void FIRLinearPhaseFilterProcessor::designKernel (bool onDesignThread)
    {
        const auto exitRequested = [&]
        { return onDesignThread && threadShouldExit(); };
        AudioBuffer<float> kernel;
        double rate;
        uint64 serial;

        {
            const ScopedLock lock (designLock);
            const auto n = designSize;
            rate = sampleRate.load();
            serial = ++designSerial;

            designBuffer.setSize (1, 4 * n, false, false, true);
            designBuffer.clear();
            designBuffer.setSample (0, 0, 1.0f);

            processDesignImpulse (designBuffer.getWritePointer (0), 2 * n);

            if (exitRequested())
            {
                ++numDesigns;
                return;
            }

            if (transform == nullptr || transform->getSize() != 2 * n)
                transform = std::make_unique<FFT> (roundToInt (std::log2 ((double) (2 * n))));

            auto* data = designBuffer.getWritePointer (0);
            transform->performRealOnlyForwardTransform (data, true);

            // Zero phase, then (-1)^k: a delay of N, half the transform, so the
            // response sits in the middle of the 2N samples, symmetric about N.
            for (int k = 0; k <= n; ++k)
            {
                const auto magnitude = std::hypot (data[2 * k], data[2 * k + 1]);
                data[2 * k] = (k % 2 == 0) ? magnitude : -magnitude;
                data[2 * k + 1] = 0.0f;
            }

            transform->performRealOnlyInverseTransform (data);

            // Centred on sample N/2 of the kernel, and windowed.
            for (int j = 0; j < n; ++j)
                data[j] = data[j + n / 2] * (float) (0.54 - 0.46 * std::cos (MathConstants<double>::twoPi * j / (double) (n - 1)));

            kernel.setSize (1, n - 1);
            kernel.copyFrom (0, 0, data, n - 1);
        }

        // Outside the design lock: with audio stopped mid-fade this wait only ends
        // at exit, and a prepare() meanwhile must still be able to design.
        if (onDesignThread)
        {
            while (convolution.isCrossfading() || convolution.isLoadPending())
            {
                if (threadShouldExit())
                {
                    ++numDesigns;
                    return;
                }

                wait (10);
            }
        }

        publish (std::move (kernel), rate, serial);
        ++numDesigns;
    }

    void FIRLinearPhaseFilterProcessor::publish (AudioBuffer<float>&& kernel, double rate, uint64 serial)
    {
        {
            const SpinLock::ScopedLockType lock (slot.lock);

            // A design that waited may finish after a later one: the later one stays.
            if (serial < slot.serial)
                return;

            std::swap (slot.kernel, kernel);
            slot.sampleRate = rate;
            slot.serial = serial;
            slot.ready = true;
        }

        // Only a kernel for the rate in force counts as the current design.
        if (rate == sampleRate.load())
            kernelDesigned.store (1);
    }

    void FIRLinearPhaseFilterProcessor::collectKernel() noexcept
    {
        const SpinLock::ScopedTryLockType lock (slot.lock);

        if (! lock.isLocked() || ! slot.ready)
            return;

        if (slot.sampleRate != sampleRate.load())
        {
            slot.ready = false; // designed for a rate no longer in force
            return;
        }

        if (convolution.loadImpulseResponseFromAudioThread (slot.kernel, 0.0, kernelOptions()))
            slot.ready = false;
    }

    void FIRLinearPhaseFilterProcessor::process (const dsp::ProcessContextReplacing<float>& context) noexcept
    {
        collectKernel();
        smoothers.updateTargets();
        convolution.process (context);
    }

    AudioBuffer<float> FIRLinearPhaseFilterProcessor::getPublishedKernel() const
    {
        const SpinLock::ScopedLockType lock (slot.lock);
        return slot.ready ? slot.kernel : AudioBuffer<float>();
    }

} // namespace varo
} // namespace juce

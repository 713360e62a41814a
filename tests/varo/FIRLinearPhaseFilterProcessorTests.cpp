#include "varo/dsp_extra/FIRLinearPhaseFilterProcessor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <complex>
#include <mutex>
#include <thread>
#include <vector>

using juce::varo::FIRLinearPhaseFilterProcessor;

namespace
{
using Clock = std::chrono::steady_clock;
constexpr double twoPi = 6.283185307179586476925;

/** The textbook peaking biquad (RBJ), with its exact response. */
struct Peak
{
    double frequency = 1000.0, q = 1.0, gainDb = 6.0;

    struct Coefficients
    {
        double b0, b1, b2, a1, a2;
    };

    Coefficients coefficients (double rate) const
    {
        const auto a = std::pow (10.0, gainDb / 40.0), w = twoPi * frequency / rate, alpha = std::sin (w) / (2.0 * q);
        const auto a0 = 1.0 + alpha / a;
        return { (1.0 + alpha * a) / a0, -2.0 * std::cos (w) / a0, (1.0 - alpha * a) / a0, -2.0 * std::cos (w) / a0, (1.0 - alpha / a) / a0 };
    }

    double magnitudeDb (double f, double rate) const
    {
        const auto c = coefficients (rate);
        const auto z = std::polar (1.0, -twoPi * f / rate);
        return 20.0 * std::log10 (std::abs ((c.b0 + c.b1 * z + c.b2 * z * z) / (1.0 + c.a1 * z + c.a2 * z * z)));
    }
};

/** A linear-phase version of a peaking filter; its design may be held on a gate. */
class LinearPhasePeak final : public FIRLinearPhaseFilterProcessor
{
public:
    explicit LinearPhasePeak (int size) : FIRLinearPhaseFilterProcessor (size, 0.01) {}
    ~LinearPhasePeak() override { stopDesignThread(); }

    void processDesignImpulse (float* samples, int numSamples) override
    {
        {
            const std::lock_guard<std::mutex> lock (threadsLock);
            designThreads.push_back (std::this_thread::get_id());
        }

        // The gain as the design starts: a change during the hold needs a design of its own.
        const auto c = Peak { 1000.0, 1.0, gainDb.load() }.coefficients (getSampleRate());

        if (holdDesigns.load())
        {
            designWaiting = true;
            while (holdDesigns.load() && ! threadShouldExit())
                std::this_thread::sleep_for (std::chrono::milliseconds (1));
            designWaiting = false;
        }

        double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
        for (int i = 0; i < numSamples; ++i)
        {
            const double x = samples[i];
            const auto y = c.b0 * x + c.b1 * x1 + c.b2 * x2 - c.a1 * y1 - c.a2 * y2;
            x2 = x1;
            x1 = x;
            y2 = y1;
            y1 = y;
            samples[i] = (float) y;
        }
    }

    void updateParameters() override
    {
        updateRequested.store (1);
        requestKernelUpdate();
    }

    std::atomic<double> gainDb { 6.0 };
    std::atomic<bool> holdDesigns { false }, designWaiting { false };
    /** The threads the designs ran on, in order. */
    std::vector<std::thread::id> getDesignThreads() const
    {
        const std::lock_guard<std::mutex> lock (threadsLock);
        return designThreads;
    }

private:
    mutable std::mutex threadsLock;
    std::vector<std::thread::id> designThreads;
};

/** Leaves the impulse as it is. */
class LinearPhaseIdentity final : public FIRLinearPhaseFilterProcessor
{
public:
    explicit LinearPhaseIdentity (int size) : FIRLinearPhaseFilterProcessor (size) {}
    ~LinearPhaseIdentity() override { stopDesignThread(); }
    void processDesignImpulse (float*, int) override {}
    void updateParameters() override {}
};

std::vector<float> process (FIRLinearPhaseFilterProcessor& filter, std::vector<float> signal, int blockSize)
{
    for (size_t start = 0; start < signal.size(); start += (size_t) blockSize)
    {
        float* data = signal.data() + start;
        juce::dsp::AudioBlock<float> block (&data, 1, std::min ((size_t) blockSize, signal.size() - start));
        filter.process (juce::dsp::ProcessContextReplacing<float> (block));
    }
    return signal;
}

std::vector<float> impulseResponse (FIRLinearPhaseFilterProcessor& filter, int length, int blockSize)
{
    std::vector<float> impulse ((size_t) length, 0.0f);
    impulse[0] = 1.0f;
    return process (filter, impulse, blockSize);
}

std::complex<double> dft (const std::vector<float>& h, double f, double rate)
{
    std::complex<double> sum;
    for (size_t i = 0; i < h.size(); ++i)
        sum += (double) h[i] * std::polar (1.0, -twoPi * f * (double) i / rate);
    return sum;
}

/** Runs blocks until no kernel waits to be collected, no load is pending and no fade runs. */
bool settle (FIRLinearPhaseFilterProcessor& filter)
{
    const auto deadline = Clock::now() + std::chrono::seconds (10);
    while (Clock::now() < deadline)
    {
        // Idle before a block means whatever was built waits in the engine slot: the block collects it.
        const auto wasIdle = filter.getPublishedKernel().getNumSamples() == 0 && ! filter.getConvolution().isLoadPending();
        process (filter, std::vector<float> (256, 0.0f), 256);
        if (wasIdle && ! filter.getConvolution().isLoadPending() && ! filter.getConvolution().isCrossfading())
            return true;
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }
    return false;
}

template <typename Condition>
bool waitFor (Condition condition, FIRLinearPhaseFilterProcessor* filterToRun = nullptr)
{
    const auto deadline = Clock::now() + std::chrono::seconds (10);
    while (! condition())
    {
        if (Clock::now() > deadline)
            return false;
        if (filterToRun != nullptr)
            process (*filterToRun, std::vector<float> (256, 0.0f), 256);
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }
    return true;
}

/** Prepares at 48 kHz, runs blocks until a first kernel fades in, and asks for a +3 dB design behind it. */
void requestADesignDuringAFade (LinearPhasePeak& filter)
{
    filter.prepare (48000.0, 64, 1);

    filter.gainDb = 0.0;
    filter.updateParameters();
    ASSERT_TRUE (waitFor ([&]
                          { return filter.getConvolution().isCrossfading(); },
                          &filter));

    filter.gainDb = 3.0;
    filter.updateParameters();
}
} // namespace

TEST (FIRLinearPhaseFilterProcessor, AnUntouchedImpulseGivesTheWindowedCentreTap)
{
    LinearPhaseIdentity filter (8);
    filter.prepare (48000.0, 16, 1);

    const auto h = impulseResponse (filter, 16, 16);
    const auto centre = (float) (0.54 - 0.46 * std::cos (twoPi * 4.0 / 7.0));

    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR (h[(size_t) i], i == 4 ? centre : 0.0f, 1.0e-6f) << "tap " << i;
}

TEST (FIRLinearPhaseFilterProcessor, LatencyIsHalfTheDesignSize)
{
    LinearPhaseIdentity filter (4096);
    filter.prepare (48000.0, 512, 2);
    EXPECT_EQ (filter.getLatencyInSamples(), 2048);
    EXPECT_NEAR (filter.getLatencyInSeconds(), 0.04267, 1.0e-5);
    EXPECT_EQ (filter.getConvolution().getHoldSamples(), 2048) << "an exchange holds the old kernel for the latency";
}

// The kernel of a +6 dB peak at 1 kHz against the peak's exact response: the
// magnitude within 0.1 dB, and a group delay of N/2 at every frequency.
TEST (FIRLinearPhaseFilterProcessor, KernelMatchesTheFilterWithConstantGroupDelay)
{
    constexpr int n = 4096;
    constexpr double rate = 48000.0;
    LinearPhasePeak filter (n);
    filter.prepare (rate, 512, 1);

    const auto h = impulseResponse (filter, n, 512);

    double worstMagnitude = 0.0, worstDelay = 0.0;
    for (double f = 20.0; f < 20000.0; f *= 1.1)
    {
        const auto response = dft (h, f, rate);
        worstMagnitude = std::max (worstMagnitude, std::abs (20.0 * std::log10 (std::abs (response)) - Peak().magnitudeDb (f, rate)));

        // -d(phase)/d(omega), from two nearby frequencies.
        const auto df = 0.5;
        const auto phase = std::arg (dft (h, f + df, rate) / dft (h, f - df, rate));
        const auto delay = -phase / (twoPi * 2.0 * df / rate);
        worstDelay = std::max (worstDelay, std::abs (delay - n / 2));
    }

    EXPECT_LT (worstMagnitude, 0.1);
    EXPECT_LT (worstDelay, 0.01);
    RecordProperty ("worstMagnitudeDb", std::to_string (worstMagnitude));
    RecordProperty ("worstGroupDelayErrorSamples", std::to_string (worstDelay));
}

TEST (FIRLinearPhaseFilterProcessor, PrepareDesignsOnTheCallingThreadOnlyForANewRateOrBlockSize)
{
    LinearPhasePeak filter (256);
    const auto caller = std::this_thread::get_id();

    filter.prepare (48000.0, 128, 1);
    ASSERT_EQ (filter.getDesignThreads().size(), 1u);
    EXPECT_EQ (filter.getDesignThreads()[0], caller);
    EXPECT_TRUE (filter.isKernelDesigned());

    // Same rate and block size: the kernel stays, and the redesign goes to the design thread.
    filter.prepare (48000.0, 128, 1);
    EXPECT_TRUE (filter.isKernelDesigned());
    ASSERT_TRUE (waitFor ([&]
                          { return filter.getNumDesigns() == 2; },
                          &filter));
    EXPECT_NE (filter.getDesignThreads()[1], caller);

    filter.prepare (44100.0, 128, 1);
    ASSERT_EQ (filter.getDesignThreads().size(), 3u) << "designed before prepare returned";
    EXPECT_EQ (filter.getDesignThreads()[2], caller);

    filter.prepare (44100.0, 256, 1);
    ASSERT_EQ (filter.getDesignThreads().size(), 4u);
    EXPECT_EQ (filter.getDesignThreads()[3], caller);
}

// A change made while a design runs is designed again, and the last one is what plays.
TEST (FIRLinearPhaseFilterProcessor, ARequestDuringADesignIsHonoured)
{
    constexpr double rate = 48000.0;
    LinearPhasePeak filter (1024);
    filter.prepare (rate, 256, 1);

    filter.holdDesigns = true;
    filter.gainDb = -3.0;
    filter.updateParameters();
    ASSERT_TRUE (waitFor ([&]
                          { return filter.designWaiting.load(); }));

    filter.gainDb = 9.0;
    filter.updateParameters(); // the thread is busy: only the request is left
    filter.holdDesigns = false;

    ASSERT_TRUE (waitFor ([&]
                          { return filter.getNumDesigns() == 3; },
                          &filter));
    ASSERT_TRUE (settle (filter));

    filter.reset();
    const auto h = impulseResponse (filter, 1024, 256);
    EXPECT_NEAR (20.0 * std::log10 (std::abs (dft (h, 1000.0, rate))), 9.0, 0.1);
}

// A kernel designed while the convolution fades waits until the fade is over.
TEST (FIRLinearPhaseFilterProcessor, PublicationWaitsForTheCrossfade)
{
    LinearPhasePeak filter (256);
    ASSERT_NO_FATAL_FAILURE (requestADesignDuringAFade (filter));
    std::this_thread::sleep_for (std::chrono::milliseconds (100)); // long enough to design a 256-point kernel many times over
    EXPECT_EQ (filter.getNumDesigns(), 2) << "the third design waits";
    EXPECT_EQ (filter.getPublishedKernel().getNumSamples(), 0);

    ASSERT_TRUE (waitFor ([&]
                          { return filter.getNumDesigns() == 3; },
                          &filter));
}

// Audio stops in the middle of a fade while a new kernel waits for it; a
// prepare for another rate must still design (and not wait for that fade).
TEST (FIRLinearPhaseFilterProcessor, PrepareWhileAKernelWaitsForAStoppedFade)
{
    LinearPhasePeak filter (256);
    ASSERT_NO_FATAL_FAILURE (requestADesignDuringAFade (filter));
    ASSERT_TRUE (waitFor ([&]
                          { return filter.getDesignThreads().size() == 3; })); // designed, now waiting to publish

    filter.gainDb = 12.0;
    filter.prepare (44100.0, 64, 1); // no audio since the fade began
    EXPECT_EQ (filter.getSampleRate(), 44100.0);
    EXPECT_TRUE (filter.isKernelDesigned());

    // What plays is the design prepare made (+12 dB), not the +3 dB one that waited.
    ASSERT_TRUE (settle (filter));
    filter.reset();
    const auto h = impulseResponse (filter, 256, 64);
    EXPECT_NEAR (20.0 * std::log10 (std::abs (dft (h, 1000.0, 44100.0))), 12.0, 1.0);
}

#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>

namespace juce
{
namespace varo
{

    /** Pulls audio from another source and delivers it at a different rate, given
        as input samples per output sample (2 halves the rate, 0.5 doubles it).

        A second-order Butterworth low-pass runs on the input before interpolation
        when down-sampling (ratio above 1.0001) and on the output after it when
        up-sampling (below 0.9999); in between nothing is filtered and the filter
        states follow the output, so a later ratio change starts without a step.
        Interpolation is linear (the default), JUCE's 5-point Lagrange or its
        200-point windowed sinc, chosen while running.

        Latency: the Lagrange and sinc interpolators delay the stream by 2 and 100
        input samples (getLatencyInInputSamples; divide by the ratio for output
        samples). Callers that need the signal in place, such as an impulse
        response brought to another rate, compensate with that figure. Switching
        the interpolation mid-stream keeps the stream's timing: the new
        interpolator is primed from the ring so that its first sample follows the
        old one's last, and the latency stays the one the stream started with.

        Threads: prepareToPlay() and releaseResources() allocate and must not
        overlap getNextAudioBlock() (the ring is resized under them).
        setResamplingRatio() and setInterpolationType() may be called from any
        thread; both take effect at the next block. getNextAudioBlock() never
        allocates: a block longer than the ring holds is produced in pieces.
        Before prepareToPlay() and after releaseResources() it writes silence.

        Locks: getNextAudioBlock() holds a critical section for the whole block,
        which flushBuffers() (and so prepareToPlay()) also takes: a flush from
        another thread makes the audio thread wait for it. The ratio sits behind
        a spin lock that setResamplingRatio() holds for one store.
    */
    class ResamplingAudioSource : public juce::AudioSource
    {
    public:
        enum InterpolationType
        {
            linear = 0,
            lagrange = 1,
            windowedSinc = 2 // so is any other value
        };

        ResamplingAudioSource (juce::AudioSource* inputSource, bool deleteInputWhenDeleted, int numChannels = 2);
        ~ResamplingAudioSource() override;

        /** Input samples per output sample; a negative value is stored as 0. */
        void setResamplingRatio (double samplesInPerOutputSample);
        double getResamplingRatio() const noexcept;

        void setInterpolationType (int newType) noexcept;
        int getInterpolationType() const noexcept { return interpolationType.load(); }

        /** Delay of the output behind the input, in input samples: 0 for linear, 2
            for Lagrange, 100 for the sinc. Set by the interpolation the stream
            starts with after a flush; until then, that of the chosen type.
        */
        double getLatencyInInputSamples() const noexcept;

        /** Clears the ring, the filters and the interpolators; the next block starts a new stream. */
        void flushBuffers();

        void prepareToPlay (int samplesPerBlockExpected, double sampleRate) override;
        void releaseResources() override;
        void getNextAudioBlock (const juce::AudioSourceChannelInfo& info) override;

        /** Latency of an interpolation type in input samples. */
        static int latencyOf (int type) noexcept;

    private:
        struct FilterState
        {
            double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
        };

        static int normalisedType (int type) noexcept { return type == linear || type == lagrange ? type : windowedSinc; }

        void processPiece (juce::AudioBuffer<float>& output, int startSample, int numSamples, int numChannelsToProcess, double ratio);
        void switchInterpolation (int newType);
        void primeInterpolators();
        void fillRing (int needed, int numChannelsToProcess, double ratio);
        void interpolateLinear (juce::AudioBuffer<float>& output, int startSample, int numSamples, int numChannelsToProcess, double ratio);
        void interpolateWith (int type, juce::AudioBuffer<float>& output, int startSample, int numSamples, int numChannelsToProcess, double ratio);
        void designLowPass (double ratio) noexcept;
        void applyLowPass (float* samples, int numSamples, FilterState& state) const noexcept;
        int largestPiece (double ratio) const noexcept;
        int wrap (int position) const noexcept;

        juce::OptionalScopedPointer<juce::AudioSource> input;
        double ratio = 1.0, lastRatio = 1.0;
        juce::AudioBuffer<float> ring;
        int bufferPosition = 0, samplesInBuffer = 0;
        double subSampleOffset = 0.0;
        double b0 = 0, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
        juce::SpinLock ratioLock;
        juce::CriticalSection callbackLock;
        const int numChannels;
        juce::HeapBlock<FilterState> filterStates;
        juce::HeapBlock<float*> destinations;
        juce::OwnedArray<juce::Interpolators::Lagrange> lagrangeInterpolators;
        juce::OwnedArray<juce::Interpolators::WindowedSinc> sincInterpolators;
        std::atomic<int> interpolationType { linear };
        static constexpr int notStarted = -1;
        std::atomic<int> streamLatency { notStarted };
        bool prepared = false;

        // The stream's timing across interpolation switches: the type in use,
        // whether a block has run since the flush, the interpolators' own read
        // phase (mirrored: JUCE keeps it private) and a pending priming.
        int activeType = linear;
        bool streamStarted = false;
        double interpolatorPhase = 1.0;
        bool primingPending = false;
        juce::HeapBlock<float> primingScratch;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ResamplingAudioSource)
    };

} // namespace varo
} // namespace juce

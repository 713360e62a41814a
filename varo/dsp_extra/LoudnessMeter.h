#pragma once

#include "varo/dsp/MultiModeIIR.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

#include <array>
#include <atomic>
#include <vector>

namespace juce
{
namespace varo
{

    /** Loudness after ITU-R BS.1770: K-weighting, channel-weighted mean squares,
        momentary (400 ms) and short-term (3 s) loudness with their maxima, and
        integrated loudness gated at -70 LUFS and 10 LU below the mean of the
        blocks above that.

        The signal is summed in sub-blocks of 1/r s (r = 30 where it divides the
        rate); readouts change when a sub-block completes. Gating blocks of 400 ms
        start with the first full one and follow every 100 ms; they go into a
        histogram of 0.1-LU bins from -100 to +500 LUFS (beyond any block of
        finite float samples), so the integrated value needs no list of blocks.

        K-weighting is the recommendation's own shelf and high-pass, published for
        48 kHz; at other rates each keeps its 48 kHz response at its pole
        frequency, at 0 Hz and at Nyquist. (A +4 dB shelf at 1500 Hz with a 38 Hz
        high-pass reads 0.04 dB low across the band, which with the 0.1-LU bins
        put the 5-channel test case 0.1 LU off.)

        Channel weights follow the layout: 1.41 for the surround channels, 0 for
        the LFE, 1 for the rest. Preparing with a channel count uses JUCE's
        canonical layout for it (5 channels: L R C Ls Rs; 6: 5.1 with the LFE
        fourth).

        Threads: prepare() allocates; reset() and process() do not and run on one
        thread; the readouts are atomics any thread may read. Floor readings
        (-300) mean no signal or no measurement yet.
    */
    class LoudnessMeter
    {
    public:
        static constexpr float floor = -300.0f;
        static constexpr double absoluteGate = -70.0;
        static constexpr double histogramFloor = -100.0;

        LoudnessMeter();

        /** The second argument is unused: blocks of any length are taken. */
        void prepare (double sampleRate, int maximumBlockSize, int numChannels);
        void prepare (double sampleRate, int maximumBlockSize, const juce::AudioChannelSet& layout);

        void reset();

        /** Takes a block of any length; channels beyond the prepared ones are not measured. */
        void process (const juce::dsp::AudioBlock<const float>& block);

        float getIntegratedLoudness() const noexcept { return integrated.load(); }
        float getShortTermLoudness() const noexcept { return shortTerm.load(); }
        float getMaximumShortTermLoudness() const noexcept { return maximumShortTerm.load(); }
        float getMomentaryLoudness() const noexcept { return momentary.load(); }
        float getMaximumMomentaryLoudness() const noexcept { return maximumMomentary.load(); }

        /** When on, each process() call records whether its block was silent (all below 1e-12). */
        void setSilenceCheck (bool shouldCheck) noexcept { silenceCheck = shouldCheck; }
        bool isSilent() const noexcept { return silent; }

        int getSubBlocksPerSecond() const noexcept { return subBlockRate; }
        int getSubBlockLength() const noexcept { return subBlockLength; }
        const std::vector<double>& getChannelWeights() const noexcept { return weights; }

    private:
        static constexpr int chunkLength = 512;
        static constexpr int lowestBin = -1000, highestBin = 5000;

        void processChunk (const juce::dsp::AudioBlock<const float>& chunk);
        void completeSubBlock();
        void evaluateGatingBlock();
        float loudnessOf (double weightedMeanSquare) const noexcept;
        void setKWeighting (double sampleRate);

        std::atomic<float> integrated { 0.0f }, shortTerm { 0.0f }, maximumShortTerm { 0.0f }, momentary { 0.0f }, maximumMomentary { 0.0f };

        juce::AudioBuffer<float> work;
        MultiModeIIR shelf, highPass;

        int subBlockRate = 30, ringLength = 90, subBlockLength = 1600, momentaryLength = 12, gatingStep = 3;
        int gatingCounter = 1, gatingBlockCount = 0, completedSubBlocks = 0;
        std::vector<std::vector<double>> ring;
        std::vector<double> shortTermMeanSquares, momentaryMeanSquares, weights;
        int ringIndex = 0, fill = 0;
        int gatedBlockCount = 0;
        double gatedEnergySum = 0.0, relativeGate = absoluteGate;
        std::array<int, highestBin - lowestBin + 1> histogram {};
        int highestKeyUsed = lowestBin; // bounds the scan of the histogram
        bool silenceCheck = false, silent = false, prepared = false;
    };

} // namespace varo
} // namespace juce

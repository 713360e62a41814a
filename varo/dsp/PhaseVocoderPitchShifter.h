#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <memory>
#include <vector>

#include "varo/dsp/FFT.h"

/** Shifts the pitch of one channel by a frequency ratio with a phase vocoder:
    each bin's true frequency is measured from its phase advance between frames,
    magnitudes and frequencies move to the bins of the shifted frequencies, the
    phases are re-accumulated and the frames are overlap-added through a Hann
    window. Optional phase randomisation smears the result into a texture.

    Works sample by sample through an input and an output FIFO; the output lags
    the input by getLatencyInSamples(), which is the FFT size.

    Life cycle: setFFTSize (allocates: call it off the audio thread, e.g. from
    prepare), then setParameters after every size change and before processing,
    then reset and processSample. setParameters, reset and processSample never
    allocate and may run on the audio thread.
*/
class PhaseVocoderPitchShifter
{
public:
    PhaseVocoderPitchShifter();
    ~PhaseVocoderPitchShifter();

    /** Size clamped to [64, 8192] and raised to a power of two. Allocates and
        resets when the size changes; does nothing when it stays the same.
    */
    void setFFTSize (int size);

    /** ratio: frequency ratio, kept within [1/16, 16].
        overlap: raised to a power of two, at least 1 and at most the FFT size.
        amount1, amount2: phase randomisation amounts, clamped to [0, 1].
        gain: synthesis gain; the window is rebuilt only when it changes.
    */
    void setParameters (float ratio, int overlap, double sampleRate, float amount1, float amount2, float gain);

    /** Clears the signal state and restarts the FIFOs. */
    void reset();

    /** One sample in, one sample out. Silence until setParameters has run. */
    void processSample (const float* input, float* output) noexcept;

    int getFFTSize() const noexcept { return fftSize; }
    int getOverlap() const noexcept { return overlap; }
    int getHopSize() const noexcept { return hopSize; }

    /** Delay from input to output in samples: a sample written now sits at the
        end of the frame that is processed when the FIFO fills, and that frame's
        output starts to play only after it, so the delay is the full FFT size.
    */
    int getLatencyInSamples() const noexcept { return fftSize; }

    static constexpr float minimumRatio = 1.0f / 16.0f;
    static constexpr float maximumRatio = 16.0f;

private:
    void processFrame() noexcept;
    void analyse (float* work) noexcept;
    void shiftBins() noexcept;
    void resynthesise (float* work) noexcept;
    void rebuildSynthesisWindow();
    void rebuildBinPhaseAdvance() noexcept;

    juce::AudioBuffer<float> inputFifo, outputFifo, fftWork, previousPhase, accumulatedPhase, outputAccumulator,
        analysisFrequency, analysisMagnitude, synthesisFrequency, synthesisMagnitude, analysisWindow,
        synthesisWindow;

    // The expected phase advance of every bin (the overlap table indexed by bin
    // AND mask), so that the bin loops read it contiguously and vectorise.
    juce::AudioBuffer<float> binPhaseAdvance;

    // The FIFOs' storage, for the per-sample path. Writes through these bypass
    // AudioBuffer's "is clear" flag, so reset zeroes the buffers itself rather
    // than with AudioBuffer::clear, which would skip a buffer it thinks is clear.
    float* inputFifoData = nullptr;
    float* outputFifoData = nullptr;

    juce::Random random;
    std::unique_ptr<juce::varo::FFT> fft;

    int fftSize = 0;
    int numBins = 0;
    int overlap = 4;
    int overlapMask = 3;
    int hopSize = 0;
    int fifoStart = 0; // where the FIFO position restarts after each frame: size - hop
    float ratio = 1.0f;
    float binWidth = 0.0f;
    float inverseBinWidth = 0.0f;
    float overlapOverTwoPi = 0.0f;
    float phasePerHertz = 0.0f;
    float randomAmount1 = 0.0f;
    float randomAmount2 = 0.0f;
    float gain = -1.0f;
    bool randomise = false;
    bool windowDirty = true;
    std::vector<float> expectedPhaseAdvance;
    int fifoPosition = -1;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PhaseVocoderPitchShifter)
};

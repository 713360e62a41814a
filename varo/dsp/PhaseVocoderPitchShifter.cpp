#include "varo/dsp/PhaseVocoderPitchShifter.h"

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
constexpr float pi = juce::MathConstants<float>::pi;
constexpr float twoPi = juce::MathConstants<float>::twoPi;
constexpr float inverseTwoPi = 1.0f / juce::MathConstants<float>::twoPi;

inline float wrapToPi (float phase) noexcept
{
    const float turns = phase * inverseTwoPi;
    const int nearest = (int) (turns >= 0.0f ? turns + 0.5f : turns - 0.5f);
    return phase - twoPi * (float) nearest;
}

inline float fastArcTangent2 (float y, float x) noexcept
{
    const float ax = std::abs (x), ay = std::abs (y);

    if (ax == 0.0f && ay == 0.0f)
        return 0.0f;

    const float t = std::min (ax, ay) / std::max (ax, ay);
    const float t2 = t * t;
    float a = t + t * t2 * (-0.32762277f + t2 * (0.15931422f - 0.046496473f * t2));

    if (ay > ax)
        a = 0.5f * pi - a;
    if (x < 0.0f)
        a = pi - a;
    if (y < 0.0f)
        a = -a;

    return a;
}

int log2OfPowerOfTwo (int value) noexcept
{
    int order = 0;
    while ((1 << order) < value)
        ++order;
    return order;
}
} // namespace

PhaseVocoderPitchShifter::PhaseVocoderPitchShifter()
{
    setFFTSize (1024);
}

PhaseVocoderPitchShifter::~PhaseVocoderPitchShifter() = default;

void PhaseVocoderPitchShifter::setFFTSize (int size)
{
    const int newSize = juce::nextPowerOfTwo (juce::jlimit (64, 8192, size));

    if (newSize == fftSize)
        return;

    fftSize = newSize;
    numBins = newSize / 2;
    fft = std::make_unique<juce::varo::FFT> (log2OfPowerOfTwo (newSize));

    const int binBufferSize = numBins + 1;
    inputFifo.setSize (1, fftSize);
    outputFifo.setSize (1, fftSize);
    fftWork.setSize (1, 2 * fftSize);
    previousPhase.setSize (1, binBufferSize);
    accumulatedPhase.setSize (1, binBufferSize);
    outputAccumulator.setSize (1, 2 * fftSize);
    analysisFrequency.setSize (1, binBufferSize);
    analysisMagnitude.setSize (1, binBufferSize);
    synthesisFrequency.setSize (1, binBufferSize);
    synthesisMagnitude.setSize (1, binBufferSize);
    analysisWindow.setSize (1, fftSize);
    synthesisWindow.setSize (1, fftSize);

    // setParameters may change the overlap on the audio thread; it never exceeds
    // the size, so this keeps its table from reallocating there.
    expectedPhaseAdvance.reserve ((size_t) fftSize);

    auto* window = analysisWindow.getWritePointer (0);
    for (int i = 0; i < fftSize; ++i)
        window[i] = (float) (0.5 - 0.5 * std::cos (2.0 * juce::MathConstants<double>::pi * i / fftSize));

    synthesisWindow.clear();
    windowDirty = true;

    // The hop of the old size no longer fits the FIFOs: silence until the owner's
    // setParameters sets up the new size.
    hopSize = 0;
    fifoStart = 0;

    reset();
}

void PhaseVocoderPitchShifter::setParameters (float newRatio, int newOverlap, double sampleRate, float amount1, float amount2, float newGain)
{
    // Outside a positive ratio the bin shift indexes outside the spectrum.
    if (std::isnan (newRatio))
        newRatio = 1.0f;
    ratio = juce::jlimit (minimumRatio, maximumRatio, newRatio);

    // An overlap above the size would leave a hop of 0.
    int powerOfTwo = 1;
    while (powerOfTwo < newOverlap && powerOfTwo < fftSize)
        powerOfTwo *= 2;

    overlap = powerOfTwo;
    overlapMask = overlap - 1;

    const int newHop = fftSize / overlap;
    if (newHop != hopSize)
        fifoPosition = -1; // the FIFO position belongs to the old hop

    hopSize = newHop;
    fifoStart = fftSize - hopSize;

    binWidth = (float) (sampleRate / fftSize);
    inverseBinWidth = binWidth > 0.0f ? 1.0f / binWidth : 0.0f;
    overlapOverTwoPi = (float) overlap / twoPi;
    phasePerHertz = (twoPi / (float) overlap) * inverseBinWidth;

    expectedPhaseAdvance.resize ((size_t) overlap);
    for (int i = 0; i < overlap; ++i)
    {
        float advance = twoPi * (float) i / (float) overlap;
        while (advance > pi)
            advance -= twoPi;
        expectedPhaseAdvance[(size_t) i] = advance;
    }

    randomAmount1 = juce::jlimit (0.0f, 1.0f, amount1);
    randomAmount2 = juce::jlimit (0.0f, 1.0f, amount2);
    randomise = randomAmount1 > 0.0f || randomAmount2 > 0.0f;

    if (windowDirty || newGain != gain)
    {
        gain = newGain;
        windowDirty = false;
        rebuildSynthesisWindow();
    }
}

void PhaseVocoderPitchShifter::rebuildSynthesisWindow()
{
    const auto* analysis = analysisWindow.getReadPointer (0);
    auto* synthesis = synthesisWindow.getWritePointer (0);

    for (int i = 0; i < fftSize; ++i)
        synthesis[i] = analysis[i] * gain;
}

void PhaseVocoderPitchShifter::reset()
{
    for (auto* buffer : { &inputFifo, &outputFifo, &fftWork, &previousPhase, &accumulatedPhase, &outputAccumulator, &analysisFrequency, &analysisMagnitude, &synthesisFrequency, &synthesisMagnitude })
        buffer->clear();

    fifoPosition = -1;
}

void PhaseVocoderPitchShifter::processSample (const float* input, float* output) noexcept
{
    if (hopSize <= 0)
    {
        *output = 0.0f;
        return;
    }

    if (fifoPosition < 0)
        fifoPosition = fifoStart;

    inputFifo.getWritePointer (0)[fifoPosition] = *input;
    *output = outputFifo.getReadPointer (0)[fifoPosition - fifoStart];

    if (++fifoPosition >= fftSize)
    {
        processFrame();
        fifoPosition = fifoStart;
    }
}

void PhaseVocoderPitchShifter::processFrame() noexcept
{
    const int n = fftSize;
    const int bins = numBins;
    auto* work = fftWork.getWritePointer (0);
    auto* input = inputFifo.getWritePointer (0);
    const auto* window = analysisWindow.getReadPointer (0);

    for (int i = 0; i < n; ++i)
        work[i] = input[i] * window[i];
    std::fill (work + n, work + 2 * n, 0.0f);

    fft->performRealOnlyForwardTransform (work, true);

    auto* lastPhase = previousPhase.getWritePointer (0);
    auto* frequency = analysisFrequency.getWritePointer (0);
    auto* magnitude = analysisMagnitude.getWritePointer (0);
    const float* expected = expectedPhaseAdvance.data();

    for (int k = 0; k <= bins; ++k)
    {
        const float re = work[2 * k], im = work[2 * k + 1];
        const float binMagnitude = std::sqrt (re * re + im * im);
        float phase = fastArcTangent2 (im, re);

        if (randomise)
        {
            if (randomAmount2 > 0.0f)
                phase += randomAmount2 * (twoPi * std::min (random.nextFloat(), 0.9999999f) - phase);

            phase *= 1.0f - randomAmount1;
        }

        const float advance = wrapToPi (phase - lastPhase[k] - expected[k & overlapMask]);
        lastPhase[k] = phase;

        frequency[k] = ((float) k + advance * overlapOverTwoPi) * binWidth;
        magnitude[k] = 2.0f * binMagnitude;
    }

    auto* shiftedMagnitude = synthesisMagnitude.getWritePointer (0);
    auto* shiftedFrequency = synthesisFrequency.getWritePointer (0);
    std::fill (shiftedMagnitude, shiftedMagnitude + bins + 1, 0.0f);
    std::fill (shiftedFrequency, shiftedFrequency + bins + 1, 0.0f);

    const int lastSource = ratio > 1.0f ? std::min ((int) std::floor ((float) bins / ratio), bins) : bins;

    for (int k = 0; k <= lastSource; ++k)
    {
        const int target = (int) ((float) k * ratio);

        if (target <= bins)
        {
            shiftedMagnitude[target] += magnitude[k];
            shiftedFrequency[target] = frequency[k] * ratio;
        }
    }

    auto* phaseSum = accumulatedPhase.getWritePointer (0);

    for (int i = 0; i <= bins; ++i)
    {
        const float phase = wrapToPi ((shiftedFrequency[i] - (float) i * binWidth) * phasePerHertz + expected[i & overlapMask] + phaseSum[i]);
        phaseSum[i] = phase;

        work[2 * i] = shiftedMagnitude[i] * juce::dsp::FastMathApproximations::cos (phase);
        work[2 * i + 1] = shiftedMagnitude[i] * juce::dsp::FastMathApproximations::sin (phase);
    }

    fft->performRealOnlyInverseTransform (work);

    auto* accumulator = outputAccumulator.getWritePointer (0);
    const auto* synthesis = synthesisWindow.getReadPointer (0);

    for (int i = 0; i < n; ++i)
        accumulator[i] += work[i] * synthesis[i];

    const int hop = hopSize;
    std::memcpy (outputFifo.getWritePointer (0), accumulator, sizeof (float) * (size_t) hop);
    std::memmove (accumulator, accumulator + hop, sizeof (float) * (size_t) n);
    std::memmove (input, input + hop, sizeof (float) * (size_t) (n - hop));
}

#include "varo/dsp/PhaseVocoderPitchShifter.h"

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#if JUCE_USE_SSE_INTRINSICS
    #include <xmmintrin.h>
#endif

namespace
{
constexpr float pi = juce::MathConstants<float>::pi;
constexpr float twoPi = juce::MathConstants<float>::twoPi;
constexpr float inverseTwoPi = 1.0f / juce::MathConstants<float>::twoPi;

// Written without a branch (both sides computed, then selected) so that the
// compiler vectorises the loops that call it and the unpredictable sign of a
// phase costs no misprediction. Gives exactly the branching form's value.
inline float wrapToPi (float phase) noexcept
{
    const float turns = phase * inverseTwoPi;

    // Nearest integer, halves away from zero (-0 rounds to 0 either way).
    const int nearest = (int) (turns + std::copysign (0.5f, turns));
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

/*  Bins [0, count) of an interleaved spectrum to 2 x magnitude and phase.

    Four bins at a time where SSE is there: the compiler will not vectorise this
    loop by itself (std::sqrt may set errno, and it splits the arctangent's
    selects back into branches before it tries), and the branches of the
    arctangent mispredict on almost every bin. The four-lane form performs the
    very operations of fastArcTangent2 in the same order, min/max operands
    included, so both give identical results; the scalar loop does the rest.
*/
void toMagnitudeAndPhase (const float* spectrum, float* magnitude, float* phase, int count) noexcept
{
    int k = 0;

#if JUCE_USE_SSE_INTRINSICS
    const auto select = [] (__m128 mask, __m128 ifTrue, __m128 ifFalse)
    { return _mm_or_ps (_mm_and_ps (mask, ifTrue), _mm_andnot_ps (mask, ifFalse)); };

    const __m128 zero = _mm_setzero_ps(), sign = _mm_set1_ps (-0.0f), two = _mm_set1_ps (2.0f);
    const __m128 halfPiV = _mm_set1_ps (0.5f * pi), piV = _mm_set1_ps (pi);
    const __m128 c1 = _mm_set1_ps (-0.32762277f), c2 = _mm_set1_ps (0.15931422f), c3 = _mm_set1_ps (0.046496473f);

    for (; k + 4 <= count; k += 4)
    {
        const __m128 low = _mm_loadu_ps (spectrum + 2 * k), high = _mm_loadu_ps (spectrum + 2 * k + 4);
        const __m128 x = _mm_shuffle_ps (low, high, _MM_SHUFFLE (2, 0, 2, 0));
        const __m128 y = _mm_shuffle_ps (low, high, _MM_SHUFFLE (3, 1, 3, 1));

        _mm_storeu_ps (magnitude + k, _mm_mul_ps (two, _mm_sqrt_ps (_mm_add_ps (_mm_mul_ps (x, x), _mm_mul_ps (y, y)))));

        const __m128 ax = _mm_andnot_ps (sign, x), ay = _mm_andnot_ps (sign, y);

        // _mm_min_ps (ay, ax) is (ay < ax ? ay : ax), which is std::min (ax, ay); likewise for max.
        const __m128 t = _mm_div_ps (_mm_min_ps (ay, ax), _mm_max_ps (ay, ax));
        const __m128 t2 = _mm_mul_ps (t, t);
        const __m128 series = _mm_add_ps (c1, _mm_mul_ps (t2, _mm_sub_ps (c2, _mm_mul_ps (c3, t2))));
        __m128 a = _mm_add_ps (t, _mm_mul_ps (_mm_mul_ps (t, t2), series));

        a = select (_mm_cmpgt_ps (ay, ax), _mm_sub_ps (halfPiV, a), a);
        a = select (_mm_cmplt_ps (x, zero), _mm_sub_ps (piV, a), a);
        a = _mm_xor_ps (a, _mm_and_ps (_mm_cmplt_ps (y, zero), sign));

        const __m128 origin = _mm_and_ps (_mm_cmpeq_ps (ax, zero), _mm_cmpeq_ps (ay, zero));
        _mm_storeu_ps (phase + k, _mm_andnot_ps (origin, a));
    }
#endif

    for (; k < count; ++k)
    {
        const float re = spectrum[2 * k], im = spectrum[2 * k + 1];
        magnitude[k] = 2.0f * std::sqrt (re * re + im * im);
        phase[k] = fastArcTangent2 (im, re);
    }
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
    inputFifoData = inputFifo.getWritePointer (0);
    outputFifoData = outputFifo.getWritePointer (0);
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
    binPhaseAdvance.setSize (1, binBufferSize);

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
    const bool hopChanged = newHop != hopSize; // also after every size change, which zeroes the hop
    if (hopChanged)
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

    if (hopChanged)
        rebuildBinPhaseAdvance();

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

void PhaseVocoderPitchShifter::rebuildBinPhaseAdvance() noexcept
{
    auto* advance = binPhaseAdvance.getWritePointer (0);

    for (int k = 0; k <= numBins; ++k)
        advance[k] = expectedPhaseAdvance[(size_t) (k & overlapMask)];
}

void PhaseVocoderPitchShifter::reset()
{
    for (auto* buffer : { &inputFifo, &outputFifo, &fftWork, &previousPhase, &accumulatedPhase, &outputAccumulator, &analysisFrequency, &analysisMagnitude, &synthesisFrequency, &synthesisMagnitude })
        juce::FloatVectorOperations::clear (buffer->getWritePointer (0), buffer->getNumSamples());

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

    inputFifoData[fifoPosition] = *input;
    *output = outputFifoData[fifoPosition - fifoStart];

    if (++fifoPosition >= fftSize)
    {
        processFrame();
        fifoPosition = fifoStart;
    }
}

void PhaseVocoderPitchShifter::processFrame() noexcept
{
    const int n = fftSize;
    auto* work = fftWork.getWritePointer (0);
    auto* input = inputFifo.getWritePointer (0);
    const auto* window = analysisWindow.getReadPointer (0);

    for (int i = 0; i < n; ++i)
        work[i] = input[i] * window[i];
    std::fill (work + n, work + 2 * n, 0.0f);

    fft->performRealOnlyForwardTransform (work, true);
    analyse (work);
    shiftBins();
    resynthesise (work);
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

void PhaseVocoderPitchShifter::analyse (float* work) noexcept
{
    const int bins = numBins;
    const float* __restrict spectrum = work;
    float* __restrict magnitude = analysisMagnitude.getWritePointer (0);

    // Holds the analysis phases until the last loop turns them into frequencies.
    float* __restrict phaseThenFrequency = analysisFrequency.getWritePointer (0);

    toMagnitudeAndPhase (spectrum, magnitude, phaseThenFrequency, bins + 1);

    // Apart from its own loop so that the others stay free of the generator; the
    // draws still come once per bin in bin order.
    if (randomise)
    {
        for (int k = 0; k <= bins; ++k)
        {
            float phase = phaseThenFrequency[k];

            if (randomAmount2 > 0.0f)
                phase += randomAmount2 * (twoPi * std::min (random.nextFloat(), 0.9999999f) - phase);

            phaseThenFrequency[k] = phase * (1.0f - randomAmount1);
        }
    }

    float* __restrict lastPhase = previousPhase.getWritePointer (0);
    const float* __restrict expected = binPhaseAdvance.getReadPointer (0);
    const float overlapScale = overlapOverTwoPi, width = binWidth;

    for (int k = 0; k <= bins; ++k)
    {
        const float phase = phaseThenFrequency[k];
        const float advance = wrapToPi (phase - lastPhase[k] - expected[k]);
        lastPhase[k] = phase;
        phaseThenFrequency[k] = ((float) k + advance * overlapScale) * width;
    }
}

void PhaseVocoderPitchShifter::shiftBins() noexcept
{
    const int bins = numBins;
    const auto* magnitude = analysisMagnitude.getReadPointer (0);
    const auto* frequency = analysisFrequency.getReadPointer (0);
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
}

void PhaseVocoderPitchShifter::resynthesise (float* work) noexcept
{
    const int bins = numBins;
    float* __restrict spectrum = work;
    const float* __restrict magnitude = synthesisMagnitude.getReadPointer (0);
    const float* __restrict frequency = synthesisFrequency.getReadPointer (0);
    const float* __restrict expected = binPhaseAdvance.getReadPointer (0);
    float* __restrict phaseSum = accumulatedPhase.getWritePointer (0);
    const float width = binWidth, radiansPerHertz = phasePerHertz;

    // Two loops rather than one: each has a dependency chain short enough for
    // the processor to overlap several iterations, which it cannot do with the
    // whole chain from frequency to sine in one loop body.
    for (int i = 0; i <= bins; ++i)
        phaseSum[i] = wrapToPi ((frequency[i] - (float) i * width) * radiansPerHertz + expected[i] + phaseSum[i]);

    for (int i = 0; i <= bins; ++i)
    {
        spectrum[2 * i] = magnitude[i] * juce::dsp::FastMathApproximations::cos (phaseSum[i]);
        spectrum[2 * i + 1] = magnitude[i] * juce::dsp::FastMathApproximations::sin (phaseSum[i]);
    }
}

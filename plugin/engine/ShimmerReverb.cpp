#include "plugin/engine/ShimmerReverb.h"

#include <cmath>

namespace
{
// Lengths and taps at the reference rate. The tank's are Dattorro's published
// plate values; the shimmer allpasses are this engine's own.
constexpr int referenceLengths[ShimmerReverb::numLengths] = { 142, 107, 379, 277, 672, 908, 4453, 1800, 3720, 4217, 2656, 3163 };
constexpr int referenceTaps[14] = { 266, 2974, 1913, 1996, 1990, 187, 1066, 353, 3627, 1228, 2673, 2111, 335, 121 };
constexpr int referenceShimmerLengths[4] = { 1421, 1047, 3789, 2717 };

// Line memories in samples at 44.1 kHz, scaled with the rate so that each holds
// the same time everywhere (and a frozen line loops the same time everywhere).
constexpr int inputDiffuserCapacities[4] = { 1000, 2000, 4000, 2000 };
constexpr int tankCapacities[6] = { 20000, 10000, 20000, 20000, 20000, 20000 }; // ld1, lap, ld2, rd1, rap, rd2
constexpr int leftModulatedCapacity = 3000, rightModulatedCapacity = 5000;
constexpr int shimmerAllpassCapacity = 20000;
constexpr int shortDelayCapacity = 96000;
constexpr double capacityReferenceRate = 44100.0;

int capacityAt (int capacityAtReference, double rate)
{
    return (int) std::ceil ((double) capacityAtReference * rate / capacityReferenceRate);
}

int scaleLength (float factor, int length)
{
    // Single-precision product, rounded to nearest with ties to even.
    const float product = factor * (float) length;
    return (int) std::nearbyint (product);
}

float highestFixedCutoff (double rate) { return (float) (0.49 * rate); }

// Keeps the input one-pole's pole (1 - bandwidth) within [-0.99, 1], where it is stable.
constexpr float highestBandwidth = 1.99f;

constexpr float highestShimmerCoefficient = 0.99f;
} // namespace

//==============================================================================
float ShimmerReverb::limitTankSample (float x) noexcept
{
    const auto magnitude = std::abs (x);

    if (magnitude <= tankLimitThreshold)
        return x;

    // e / (1 + e / K) rises with slope 1 from the threshold and never reaches K.
    constexpr auto headroom = tankLimitCeiling - tankLimitThreshold;
    const auto excess = magnitude - tankLimitThreshold;

    // Infinity goes to the ceiling, NaN to silence.
    if (! (excess < 1.0e30f))
        return x < 0.0f ? -tankLimitCeiling : (x > 0.0f ? tankLimitCeiling : 0.0f);

    const auto limited = tankLimitThreshold + excess / (1.0f + excess / headroom);
    return x < 0.0f ? -limited : limited;
}

// Every fixed line is built as exactly a FixedLine, so its calls are qualified:
// they bind statically and may inline, where a virtual call per tap would not.
namespace
{
template <typename Line>
float readFixed (Line& line, float delay, bool advance) noexcept
{
    // The line's own pop would set the delay through a virtual call; setting it
    // here, qualified, is the same step (a negative delay keeps the last one).
    if (delay >= 0.0f)
        line.Line::setDelay (delay);

    return line.Line::popSample (0, -1.0f, advance);
}
} // namespace

float ShimmerReverb::schroederAllpass (FixedLine& line, float delay, float g, float v) noexcept
{
    const auto d = readFixed (line, delay, true);
    const auto w = v - g * d;
    line.FixedLine::pushSample (0, w);
    return d + g * w;
}

//==============================================================================
ShimmerReverb::ShimmerReverb()
{
    modulationLfo.setShape (juce::varo::LFO::negativeCosine);
    modulationLfo.setSkew (0.5f);
    modulationLfo.prepare (sampleRate, 1);
    modulationLfo.setFrequency (1.0f);
    modulationLfo.setAmplitude (0.0f);

    decay.setTargetValue (0.5f);
    shimmerAmount.setTargetValue (0.0f);
    makeUpGain.setTargetValue (1.2f);

    pitchShifter.setFFTSize (2048);
    pitchShifter.setOverlap (8);
    pitchShifter.setSemitones (12.0f);

    shimmerLowPass.setType (juce::varo::TPTStateVariableFilter::lowPass);
    shimmerLowPass.setQ (0.70710677f);
    shimmerHighPass.setType (juce::varo::TPTStateVariableFilter::highPass);
    shimmerHighPass.setQ (0.70710677f);
    setShimmerLowPass (10000.0f);
    setShimmerHighPass (30.0f);

    toneFilter.setFrequency (700.0);
    toneFilter.setRangeDb (4.0f);
    toneFilter.setTiltMode (true);
    toneFilter.setTone (0.5f);

    bucketBrigade.setStages (32768);
    bucketBrigade.setDelaySeconds (0.5);
    bucketBrigade.setFilter1Cutoff (14000.0);
    bucketBrigade.setFilter2Cutoff (20.0);
    bucketBrigade.setFilterFactor (1.1f);
    bucketBrigade.setSampleHoldAmount (0.5f);
    bucketBrigade.enableFilters (true);
    bucketBrigade.enableOutputShelf (true);
    bucketBrigade.setClockSmoothingMs (1000.0f);
    bucketBrigade.disableCompander();
    bucketBrigade.setNoiseLevel (0.0f);
    bucketBrigade.setInputEnabled (true);

    buildLines (sampleRate);
    setFrozen (false);
}

void ShimmerReverb::buildLines (double rate)
{
    for (size_t i = 0; i < 4; ++i)
    {
        const auto capacity = capacityAt (inputDiffuserCapacities[i], rate);

        if (inputDiffusers[i] == nullptr || inputDiffusers[i]->getCapacity() != capacity + 2)
            inputDiffusers[i] = std::make_unique<FixedLine> (capacity);
    }

    std::unique_ptr<FixedLine>* tankLines[6] = { &leftDelay1Line, &leftAllpassLine, &leftDelay2Line, &rightDelay1Line, &rightAllpassLine, &rightDelay2Line };

    for (int i = 0; i < 6; ++i)
    {
        const auto capacity = capacityAt (tankCapacities[i], rate);

        if (*tankLines[i] == nullptr || (*tankLines[i])->getCapacity() != capacity + 2)
            *tankLines[i] = std::make_unique<FixedLine> (capacity);
    }

    const auto buildModulated = [rate] (std::unique_ptr<ModulatedLine>& line, int capacityAtReference)
    {
        const auto capacity = capacityAt (capacityAtReference, rate);

        if (line == nullptr || line->getCapacity() != capacity + 2)
        {
            line = std::make_unique<ModulatedLine> (capacity);
            line->setSlewTime (5.0);
        }
    };

    buildModulated (leftModulatedLine, leftModulatedCapacity);
    buildModulated (rightModulatedLine, rightModulatedCapacity);

    for (auto& line : shimmerAllpasses)
    {
        const auto capacity = capacityAt (shimmerAllpassCapacity, rate);

        if (line == nullptr || line->getCapacity() != capacity + 2)
            line = std::make_unique<FixedLine> (capacity);
    }

    const auto shortCapacity = capacityAt (shortDelayCapacity, rate);

    if (shortFeedbackDelay == nullptr || shortFeedbackDelay->getCapacity() != shortCapacity + 2)
        shortFeedbackDelay = std::make_unique<ResonatorLine> (shortCapacity);
}

void ShimmerReverb::prepare (double newSampleRate, int newMaximumBlockSize)
{
    if (! (newSampleRate > 0.0))
        return;

    prepared = false;
    sampleRate = newSampleRate;
    maximumBlockSize = juce::jmax (1, newMaximumBlockSize);
    channelCount = 2;

    pitchShifter.prepare (sampleRate);

    modulationLfo.prepare (sampleRate, 1);
    setModulationRate (modulationRateHz);
    setModulationDepth (modulationDepth);

    shimmerLowPass.prepare (sampleRate, maximumBlockSize, 1);
    shimmerHighPass.prepare (sampleRate, maximumBlockSize, 1);
    setShimmerLowPass (shimmerLowPassHz);
    setShimmerHighPass (shimmerHighPassHz);
    toneFilter.prepare (sampleRate);

    buildLines (sampleRate);

    const auto prepareLine = [this] (auto& line)
    {
        line->prepare (sampleRate, maximumBlockSize, 1);
        // A rebuilt line starts unfrozen; give it the engine's state.
        line->setFrozen (frozen);
    };

    for (auto& line : inputDiffusers)
        prepareLine (line);

    prepareLine (leftDelay1Line);
    prepareLine (leftAllpassLine);
    prepareLine (leftDelay2Line);
    prepareLine (rightDelay1Line);
    prepareLine (rightAllpassLine);
    prepareLine (rightDelay2Line);
    prepareLine (leftModulatedLine);
    prepareLine (rightModulatedLine);

    for (auto& line : shimmerAllpasses)
        prepareLine (line);

    shortFeedbackDelay->prepare (sampleRate, maximumBlockSize, 1);

    bucketBrigade.prepare (sampleRate, maximumBlockSize);
    resonatorState = 0.0f;

    updateDelayLengths();
    reset();
    prepared = true;
}

void ShimmerReverb::updateDelayLengths()
{
    const auto factor = (float) (sampleRate / referenceRate);

    for (int i = 0; i < numLengths; ++i)
        scaledLengths[(size_t) i] = scaleLength (factor, referenceLengths[i]);

    for (int i = 0; i < 14; ++i)
        outputTaps[(size_t) i] = scaleLength (factor, referenceTaps[i]);

    for (int i = 0; i < 4; ++i)
        shimmerAllpassLengths[(size_t) i] = scaleLength (factor, referenceShimmerLengths[i]);

    for (size_t i = 0; i < 4; ++i)
    {
        inputDiffusers[i]->setDelay ((float) scaledLengths[i]);
        shimmerAllpasses[i]->setDelay ((float) shimmerAllpassLengths[i]);
    }
}

void ShimmerReverb::clearState() noexcept
{
    shortFeedbackDelay->reset();
    resonatorState = 0.0f;
    modulationLfo.reset (0.0);
    bucketBrigade.reset();

    for (auto& line : inputDiffusers)
        line->reset();

    leftDelay1Line->reset();
    leftAllpassLine->reset();
    leftDelay2Line->reset();
    rightDelay1Line->reset();
    rightAllpassLine->reset();
    rightDelay2Line->reset();
    leftModulatedLine->reset();
    rightModulatedLine->reset();

    for (auto& line : shimmerAllpasses)
        line->reset();

    toneFilter.reset();
    bandwidthState = leftDampingState = rightDampingState = 0.0f;
    shimmerLowPass.reset();
    shimmerHighPass.reset();
    pitchShifter.reset();
}

void ShimmerReverb::reset()
{
    clearState();

    if (sampleRate > 0.0)
    {
        shimmerAmount.reset (sampleRate, 0.005, 1);
        makeUpGain.reset (sampleRate, 0.005, 1);
        decay.reset (sampleRate, 0.005, 1);
    }
}

size_t ShimmerReverb::getMemoryBytes() const noexcept
{
    size_t samples = 0;

    for (auto& line : inputDiffusers)
        samples += (size_t) line->getCapacity();

    for (auto& line : shimmerAllpasses)
        samples += (size_t) line->getCapacity();

    samples += (size_t) (leftDelay1Line->getCapacity() + leftAllpassLine->getCapacity() + leftDelay2Line->getCapacity()
                         + rightDelay1Line->getCapacity() + rightAllpassLine->getCapacity() + rightDelay2Line->getCapacity()
                         + leftModulatedLine->getCapacity() + rightModulatedLine->getCapacity()
                         + shortFeedbackDelay->getCapacity() + bucketBrigade.getCapacity());

    return samples * sizeof (float);
}

//==============================================================================
void ShimmerReverb::setShortDelayAmount (float amount) noexcept
{
    if (std::isfinite (amount))
        shortDelayAmount = juce::jlimit (0.0f, 1.0f, amount);
}

void ShimmerReverb::setFrozen (bool shouldFreeze) noexcept
{
    frozen = shouldFreeze;

    for (auto& line : inputDiffusers)
        line->setFrozen (shouldFreeze);

    leftDelay1Line->setFrozen (shouldFreeze);
    leftAllpassLine->setFrozen (shouldFreeze);
    leftDelay2Line->setFrozen (shouldFreeze);
    rightDelay1Line->setFrozen (shouldFreeze);
    rightAllpassLine->setFrozen (shouldFreeze);
    rightDelay2Line->setFrozen (shouldFreeze);
    leftModulatedLine->setFrozen (shouldFreeze);
    rightModulatedLine->setFrozen (shouldFreeze);

    for (auto& line : shimmerAllpasses)
        line->setFrozen (shouldFreeze);
}

void ShimmerReverb::setShimmerHighPass (float hz) noexcept
{
    if (std::isfinite (hz) && hz > 0.0f)
        shimmerHighPassHz = hz;

    shimmerHighPass.setCutoffFrequency (juce::jmin (shimmerHighPassHz, highestFixedCutoff (sampleRate)));
}

void ShimmerReverb::setShimmerLowPass (float hz) noexcept
{
    if (std::isfinite (hz) && hz > 0.0f)
        shimmerLowPassHz = hz;

    // 20 kHz is above Nyquist at 32 kHz and below.
    shimmerLowPass.setCutoffFrequency (juce::jmin (shimmerLowPassHz, highestFixedCutoff (sampleRate)));
}

void ShimmerReverb::setPitchSemitones (float semitones) noexcept
{
    if (! std::isfinite (semitones))
        return;

    pitchShifter.setSemitones (juce::jlimit (-24.0f, 24.0f, semitones));
    makeUpGain.setTargetValue (semitones >= 0.0f ? 1.2f : 0.9f);
}

void ShimmerReverb::setShimmerDelayMs (float milliseconds) noexcept
{
    if (std::isfinite (milliseconds) && milliseconds > 0.0f)
        bucketBrigade.setDelaySeconds ((double) milliseconds / 1000.0);
}

void ShimmerReverb::setShimmerDiffusion (float amount) noexcept
{
    if (! std::isfinite (amount))
        return;

    const auto x = amount;
    const auto g1 = x <= 0.5f ? 1.7f * x : 0.85f + 0.28f * (x - 0.5f);
    const auto g2 = x <= 0.5f ? 1.45f * x : 0.725f + 0.53f * (x - 0.5f);

    // Both reach 0.99 at x = 1; at a magnitude of 1 the allpasses would ring up.
    shimmerG1 = juce::jlimit (-highestShimmerCoefficient, highestShimmerCoefficient, g1);
    shimmerG2 = juce::jlimit (-highestShimmerCoefficient, highestShimmerCoefficient, g2);
}

void ShimmerReverb::setShimmerAmount (float amount) noexcept
{
    if (std::isfinite (amount))
        shimmerAmount.setTargetValue (0.35f * amount);
}

void ShimmerReverb::setModulationRate (float hz) noexcept
{
    if (std::isfinite (hz))
        modulationRateHz = hz;

    modulationLfo.setFrequency (modulationRateHz);
}

void ShimmerReverb::setModulationDepth (float amount) noexcept
{
    if (std::isfinite (amount))
        modulationDepth = amount;

    // Excursion in samples: 5 ms per unit of depth.
    modulationLfo.setAmplitude ((float) (sampleRate * 5.0 * (double) modulationDepth / 1000.0));
}

void ShimmerReverb::setToneAmount (float tone) noexcept
{
    toneFilter.setTone (tone);
}

void ShimmerReverb::setBandwidth (float value) noexcept
{
    // The input one-pole's pole is 1 - value: above 1 it lifts the top end, which
    // is a valid setting, but at 2 and beyond (or below 0) it runs away.
    if (std::isfinite (value))
        bandwidth = juce::jlimit (0.0f, highestBandwidth, value);
}

namespace
{
void setUnitCoefficient (float& coefficient, float value) noexcept
{
    if (std::isfinite (value))
        coefficient = juce::jlimit (0.0f, 1.0f, value);
}
} // namespace

void ShimmerReverb::setInputDiffusion1 (float value) noexcept { setUnitCoefficient (inputDiffusion1, value); }
void ShimmerReverb::setInputDiffusion2 (float value) noexcept { setUnitCoefficient (inputDiffusion2, value); }
void ShimmerReverb::setDecayDiffusion1 (float value) noexcept { setUnitCoefficient (decayDiffusion1, value); }
void ShimmerReverb::setDecayDiffusion2 (float value) noexcept { setUnitCoefficient (decayDiffusion2, value); }
void ShimmerReverb::setDamping (float value) noexcept { setUnitCoefficient (damping, value); }

void ShimmerReverb::setDecay (float value) noexcept
{
    if (std::isfinite (value))
        decay.setTargetValue (juce::jlimit (0.0f, 1.0f, value));
}

//==============================================================================
float ShimmerReverb::processSample (float x, float& rightOut, bool stereo) noexcept
{
    const auto m = modulationLfo.getNextSample();

    // Shimmer path: delay, diffusion, pitch, saturation, filters, gain.
    const auto b = bucketBrigade.readSample();
    auto v = schroederAllpass (*shimmerAllpasses[0], -1.0f, shimmerG1, b);
    v = schroederAllpass (*shimmerAllpasses[1], -1.0f, shimmerG1, v);
    v = schroederAllpass (*shimmerAllpasses[2], -1.0f, shimmerG2, v);
    v = schroederAllpass (*shimmerAllpasses[3], -1.0f, shimmerG2, v);

    auto h = pitchShifter.process (v);

    if ((modeFlags & 1) == 0)
        h = std::erf (0.7f * h);

    auto s = h * makeUpGain.getNextValue (0);
    s = shimmerHighPass.processSample (0, s);
    s = shimmerLowPass.processSample (0, s);
    const auto L = s * shimmerAmount.getNextValue (0);

    // Resonator: a 5-15 ms feedback delay.
    const auto A = shortDelayAmount;
    const auto P = shortFeedbackDelay->popSample (0, shortDelaySamples, true);
    resonatorState = 0.8f * P + 0.2f * resonatorState;
    shortFeedbackDelay->pushSample (0, 0.5f * A * resonatorState + L);

    // Input bandwidth, with the shimmer and resonator signals taken off the input.
    bandwidthState = bandwidth * (x - (A * P + (1.0f - A) * L)) + (1.0f - bandwidth) * bandwidthState;

    auto t = schroederAllpass (*inputDiffusers[0], -1.0f, inputDiffusion1, bandwidthState);
    t = schroederAllpass (*inputDiffusers[1], -1.0f, inputDiffusion1, t);
    t = schroederAllpass (*inputDiffusers[2], -1.0f, inputDiffusion2, t);
    t = schroederAllpass (*inputDiffusers[3], -1.0f, inputDiffusion2, t);

    const auto k = decay.getNextValue (0);

    // Both halves take the other half's output from before this sample's writes.
    const auto rightDelay2Out = readFixed (*rightDelay2Line, (float) scaledLengths[rightDelay2], true);
    const auto leftDelay2Out = readFixed (*leftDelay2Line, (float) scaledLengths[leftDelay2], true);
    const auto leftIn = t + k * rightDelay2Out;
    const auto rightIn = t + k * leftDelay2Out;

    // Left half.
    {
        const auto d = leftModulatedLine->popSample (0, (float) scaledLengths[leftModulatedAllpass] + m, true);
        const auto w = leftIn + decayDiffusion1 * d;
        leftModulatedLine->pushSample (0, w);
        leftDelay1Line->FixedLine::pushSample (0, d - decayDiffusion1 * w);
    }

    const auto leftDelayed = readFixed (*leftDelay1Line, (float) scaledLengths[leftDelay1], true);
    leftDampingState = damping * leftDampingState + (1.0f - damping) * leftDelayed;
    const auto leftDiffused = schroederAllpass (*leftAllpassLine, (float) scaledLengths[leftAllpass], decayDiffusion2, leftDampingState * k);
    const auto tau = limitTankSample (toneFilter.processSample (leftDiffused));
    leftDelay2Line->FixedLine::pushSample (0, tau);

    // Right half.
    {
        const auto d = rightModulatedLine->popSample (0, (float) scaledLengths[rightModulatedAllpass] + m, true);
        const auto w = rightIn + decayDiffusion1 * d;
        rightModulatedLine->pushSample (0, w);
        rightDelay1Line->FixedLine::pushSample (0, d - decayDiffusion1 * w);
    }

    const auto rightDelayed = readFixed (*rightDelay1Line, (float) scaledLengths[rightDelay1], true);
    rightDampingState = damping * rightDampingState + (1.0f - damping) * rightDelayed;
    const auto rho = limitTankSample (schroederAllpass (*rightAllpassLine, (float) scaledLengths[rightAllpass], decayDiffusion2, rightDampingState * k));
    rightDelay2Line->FixedLine::pushSample (0, rho);

    // Taps read after this sample's own read and write, without moving the read position.
    const auto tap = [this] (FixedLine& line, int tapIndex)
    { return readFixed (line, (float) (outputTaps[(size_t) tapIndex] - 1), false); };

    const auto yL = tap (*rightDelay1Line, 0) + tap (*rightDelay1Line, 1) - tap (*rightAllpassLine, 2)
                    + tap (*rightDelay2Line, 3) - tap (*leftDelay1Line, 4) - tap (*leftAllpassLine, 5)
                    - tap (*leftDelay2Line, 6);

    auto yR = 0.0f;

    if (stereo)
        yR = tap (*leftDelay1Line, 7) + tap (*leftDelay1Line, 8) - tap (*leftAllpassLine, 9)
             + tap (*leftDelay2Line, 10) - tap (*rightDelay1Line, 11) - tap (*rightAllpassLine, 12)
             - tap (*rightDelay2Line, 13);

    bucketBrigade.writeSample ((modeFlags & 1) != 0 ? yR + tau : std::erf (yL + rho));

    rightOut = yR;
    return yL;
}

void ShimmerReverb::process (juce::dsp::AudioBlock<float>& block) noexcept
{
    if (! prepared)
        return;

    const juce::ScopedNoDenormals noDenormals;

    const auto n = juce::jmin ((int) block.getNumChannels(), channelCount, 2);

    if (n <= 0)
        return;

    shortDelaySamples = (float) ((shortDelayAmount * 10.0 + 5.0) * sampleRate / 1000.0);

    const auto stereo = n == 2;
    auto* left = block.getChannelPointer (0);
    auto* right = stereo ? block.getChannelPointer (1) : nullptr;
    const auto numSamples = (int) block.getNumSamples();
    auto finite = true;

    for (int i = 0; i < numSamples; ++i)
    {
        auto x = stereo ? (left[i] + right[i]) * 0.5f : left[i];

        // Whatever the host sends, nothing non-finite gets into the lines.
        if (! std::isfinite (x))
            x = 0.0f;

        float yR = 0.0f;
        const auto yL = processSample (x, yR, stereo);
        finite = finite && std::isfinite (yL + yR);

        left[i] = 0.6f * yL;

        if (stereo)
            right[i] = 0.6f * yR;
    }

    // Cannot happen with the tank limit in place; if it ever does, no state keeps it.
    if (! finite)
    {
        clearState();

        for (int ch = 0; ch < n; ++ch)
            juce::FloatVectorOperations::clear (block.getChannelPointer ((size_t) ch), numSamples);
    }
}

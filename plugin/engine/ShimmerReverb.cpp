/*
 * Runs a plate-style reverb tank with a pitch-shifted feedback path around it. processRun() reads
 * the bucket brigade, sends that signal through diffusion, pitch shift and filters, subtracts it
 * from the input and diffuses the result into two cross-coupled tank halves. Taps on the tank
 * lines form the output, and a mix of taps and tank signal goes back into the bucket brigade.
 * process() cuts a block into runs short enough that working stage by stage matches working sample
 * by sample. prepare() builds the lines, sets their lengths and clears them, in that order, before
 * it lets process() run.
 */
#include "plugin/engine/ShimmerReverb.h"

#include <cmath>

namespace
{
// Lengths and taps at the reference rate. The tank's are Dattorro's published
// plate values; the shimmer allpasses are this engine's own.
constexpr int referenceLengths[ShimmerReverb::numLengths] = { 142, 107, 379, 277, 672, 908, 4453, 1800, 3720, 4217, 2656, 3163 };
// The first seven belong to the left output and the last seven to the right. The order is shared
// with tapIsAdded and tappedLines, so the three must change together.
constexpr int referenceTaps[14] = { 266, 2974, 1913, 1996, 1990, 187, 1066, 353, 3627, 1228, 2673, 2111, 335, 121 };
constexpr int referenceShimmerLengths[4] = { 1421, 1047, 3789, 2717 };

// The signs of the taps in each output's sum (the first of each is added).
constexpr bool tapIsAdded[14] = { true, true, false, true, false, false, false, true, true, false, true, false, false, false };

// Line memories in samples at 44.1 kHz, scaled with the rate so that each holds
// the same time everywhere (and a frozen line loops the same time everywhere).
constexpr int inputDiffuserCapacities[4] = { 1000, 2000, 4000, 2000 };
// buildLines() lists its tank lines in this same order.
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
    // With the default rounding mode 2.5 gives 2 and 3.5 gives 4.
    return (int) std::nearbyint (product);
}

// Just under Nyquist: 15680 Hz at 32 kHz and 23520 Hz at 48 kHz.
float highestFixedCutoff (double rate) { return (float) (0.49 * rate); }

// Keeps the input one-pole's pole (1 - bandwidth) within [-0.99, 1], where it is stable.
constexpr float highestBandwidth = 1.99f;

constexpr float highestShimmerCoefficient = 0.99f;
} // namespace

//==============================================================================
float ShimmerReverb::limitTankSample (float x) noexcept
{
    const auto magnitude = std::abs (x);

    // A NaN fails this comparison and so goes on to the test that silences it.
    if (magnitude <= tankLimitThreshold)
        return x;

    // e / (1 + e / K) rises with slope 1 from the threshold and never reaches K.
    constexpr auto headroom = tankLimitCeiling - tankLimitThreshold;
    const auto excess = magnitude - tankLimitThreshold;

    // Infinity goes to the ceiling, NaN to silence.
    if (! (excess < 1.0e30f))
        return x < 0.0f ? -tankLimitCeiling : (x > 0.0f ? tankLimitCeiling : 0.0f);

    // With a headroom of 1, an excess of 1 becomes 0.5 and an excess of 9 becomes 0.9.
    const auto limited = tankLimitThreshold + excess / (1.0f + excess / headroom);
    return x < 0.0f ? -limited : limited;
}

// Every fixed line is built as exactly a FixedLine, so its calls are qualified:
// they bind statically and may inline.
void ShimmerReverb::schroederAllpassRun (FixedLine& line, float g, float* v, float* scratch, int numSamples) noexcept
{
    // The run's delayed samples first, its writes after: the line's delay keeps
    // the reads on samples from before the run.
    line.FixedLine::popBlock (0, scratch, numSamples);

    // One buffer serves both directions: each entry of scratch holds a delayed sample until its
    // step has read it, and afterwards the sample to be written to the line.
    for (int i = 0; i < numSamples; ++i)
    {
        const auto d = scratch[i];
        // With g = 0.5 and an empty line, an input of 1 gives w = 1 and an output of 0.5. When
        // that 1 comes back with no new input, w is -0.5 and the output 0.75.
        const auto w = v[i] - g * d;
        scratch[i] = w;
        v[i] = d + g * w;
    }

    line.FixedLine::pushBlock (0, scratch, numSamples);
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

    // These calls only record settings, since the shifter itself is created in prepare(), which
    // then picks them up.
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

    // The lines have to exist before setFrozen(), which goes through every line pointer.
    buildLines (sampleRate);
    setFrozen (false);
}

// Creates the lines for a rate and keeps those that already fit, so a second call at the same rate
// need not allocate. The size test counts on a line reporting two samples more than the capacity
// it was built with. tappedLines holds plain pointers to lines owned elsewhere, so it has to be
// filled again whenever a tank line is replaced; filling it here on each call takes care of that.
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

    // rd1 rd1 rap rd2 ld1 lap ld2 for the left output, the mirror for the right.
    tappedLines = { rightDelay1Line.get(), rightDelay1Line.get(), rightAllpassLine.get(), rightDelay2Line.get(), leftDelay1Line.get(), leftAllpassLine.get(), leftDelay2Line.get(), leftDelay1Line.get(), leftDelay1Line.get(), leftAllpassLine.get(), leftDelay2Line.get(), rightDelay1Line.get(), rightAllpassLine.get(), rightDelay2Line.get() };

    const auto shortCapacity = capacityAt (shortDelayCapacity, rate);

    if (shortFeedbackDelay == nullptr || shortFeedbackDelay->getCapacity() != shortCapacity + 2)
        shortFeedbackDelay = std::make_unique<ResonatorLine> (shortCapacity);
}

void ShimmerReverb::prepare (double newSampleRate, int newMaximumBlockSize)
{
    // Written this way round so that a NaN is turned away along with zero and negative rates. The
    // earlier setup then stays as it was.
    if (! (newSampleRate > 0.0))
        return;

    // process() does nothing until this is set again at the end, when lines, lengths and state
    // agree with each other.
    prepared = false;
    sampleRate = newSampleRate;
    maximumBlockSize = juce::jmax (1, newMaximumBlockSize);
    channelCount = 2;

    pitchShifter.prepare (sampleRate);

    modulationLfo.prepare (sampleRate, 1);
    setModulationRate (modulationRateHz);
    // The LFO's amplitude is in samples, so the stored depth has to be converted again for the new
    // rate.
    setModulationDepth (modulationDepth);

    shimmerLowPass.prepare (sampleRate, maximumBlockSize, 1);
    shimmerHighPass.prepare (sampleRate, maximumBlockSize, 1);
    // The stored cutoffs are the ones asked for, not the clamped ones: a low-pass of 20 kHz runs
    // at 15680 Hz at a rate of 32 kHz and is back at 20 kHz after a change to 48 kHz.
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

    // Must follow buildLines() and the preparation of the lines, since it sets their delays and
    // asks them how long a run may be.
    updateDelayLengths();
    reset();
    prepared = true;
}

// Scales the reference lengths and taps to the current rate. The input diffusers and shimmer
// allpasses get their delays here and processRun() leaves them alone; the tapped tank lines get
// theirs again in each run.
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

    updateRunLimit();
}

// Finds the longest run for which handling a line in whole runs gives the same samples as going
// one by one. The search starts at the size of the run buffers and takes the smallest limit found.
// The modulated lines and the short feedback delay do not count, because processRun() steps them
// one sample at a time. The delays of the diffusers and shimmer allpasses must already be set,
// since their limits are asked for without setting them here.
void ShimmerReverb::updateRunLimit() noexcept
{
    auto limit = runLength;

    // Lines read, then written, every sample: their reads of a run come first.
    for (size_t i = 0; i < 4; ++i)
        limit = juce::jmin (limit, inputDiffusers[i]->FixedLine::getPopAheadLimit(), shimmerAllpasses[i]->FixedLine::getPopAheadLimit());

    const auto readFirst = [&] (FixedLine& line, int length)
    {
        line.FixedLine::setDelay ((float) length);
        limit = juce::jmin (limit, line.FixedLine::getPopAheadLimit());
    };

    readFirst (*leftDelay2Line, scaledLengths[leftDelay2]);
    readFirst (*rightDelay2Line, scaledLengths[rightDelay2]);
    readFirst (*leftAllpassLine, scaledLengths[leftAllpass]);
    readFirst (*rightAllpassLine, scaledLengths[rightAllpass]);

    // Written, then read.
    for (auto [line, length] : { std::pair<FixedLine*, int> { leftDelay1Line.get(), scaledLengths[leftDelay1] },
                                 std::pair<FixedLine*, int> { rightDelay1Line.get(), scaledLengths[rightDelay1] } })
    {
        // The delay is set before the limit is asked for, so that the answer belongs to the length
        // processRun() will use.
        line->FixedLine::setDelay ((float) length);
        limit = juce::jmin (limit, line->FixedLine::getPushAheadLimit());
    }

    // The taps, read after the run.
    for (size_t i = 0; i < 14; ++i)
    {
        // A tap below 1 (rates far under any host's) keeps whatever delay the line
        // had last: only sample by sample is that the same.
        if (outputTaps[i] < 1)
            limit = 1;

        // This loop leaves tap delays on the tank lines. processRun() therefore has to set each
        // line's own length before its main read.
        tappedLines[i]->FixedLine::setDelay ((float) (outputTaps[i] - 1));
        limit = juce::jmin (limit, tappedLines[i]->FixedLine::getTapAheadLimit());
    }

    // A run of one sample is plain sample-by-sample processing, so it is the floor.
    fixedRunLimit = juce::jmax (1, limit);
}

// Clears audio memory and filter states but leaves the parameters and the three gain smoothers
// alone, which lets process() use it in the middle of playback.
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
        // The smoothers depend on the sample rate, so they are set up here, with ramps of 0.005 s,
        // and not in clearState().
        shimmerAmount.reset (sampleRate, 0.005, 1);
        makeUpGain.reset (sampleRate, 0.005, 1);
        decay.reset (sampleRate, 0.005, 1);
    }
}

// Counts the delay lines and the bucket brigade. The pitch shifter and the run buffers are not
// included.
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
    // This one value sets the resonator's delay time in process(), its feedback in processRun()
    // and how much of it is taken off the input.
    if (std::isfinite (amount))
        shortDelayAmount = juce::jlimit (0.0f, 1.0f, amount);
}

// Tells the diffusers, the tank and the shimmer allpasses, and remembers the state so that
// prepare() can give it to rebuilt lines. The short feedback delay and the bucket brigade are not
// told, and processRun() goes on with the same steps.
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

// Zero, negative and non-finite values leave the last request in place. The filter is set in
// either case, with the request limited to what the current rate allows.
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
    // Turned away before the gain is chosen, because a NaN would fail the comparison with 0 and
    // select 0.9.
    if (! std::isfinite (semitones))
        return;

    pitchShifter.setSemitones (juce::jlimit (-24.0f, 24.0f, semitones));
    makeUpGain.setTargetValue (semitones >= 0.0f ? 1.2f : 0.9f);
}

void ShimmerReverb::setShimmerDelayMs (float milliseconds) noexcept
{
    // Times of zero or less are ignored, not clamped, so the last delay stays.
    if (std::isfinite (milliseconds) && milliseconds > 0.0f)
        bucketBrigade.setDelaySeconds ((double) milliseconds / 1000.0);
}

void ShimmerReverb::setShimmerDiffusion (float amount) noexcept
{
    if (! std::isfinite (amount))
        return;

    // Each coefficient follows two straight pieces that meet at x = 0.5, where g1 is 0.85 and g2
    // is 0.725. At x = 0.25 they are 0.425 and 0.3625. x itself is not limited, only the results
    // are, so a negative amount gives negative coefficients.
    const auto x = amount;
    const auto g1 = x <= 0.5f ? 1.7f * x : 0.85f + 0.28f * (x - 0.5f);
    const auto g2 = x <= 0.5f ? 1.45f * x : 0.725f + 0.53f * (x - 0.5f);

    // Both reach 0.99 at x = 1; at a magnitude of 1 the allpasses would ring up.
    shimmerG1 = juce::jlimit (-highestShimmerCoefficient, highestShimmerCoefficient, g1);
    shimmerG2 = juce::jlimit (-highestShimmerCoefficient, highestShimmerCoefficient, g2);
}

void ShimmerReverb::setShimmerAmount (float amount) noexcept
{
    // An amount of 1 is a gain of 0.35. There is no clamp, so amounts outside 0 to 1 scale in the
    // same way.
    if (std::isfinite (amount))
        shimmerAmount.setTargetValue (0.35f * amount);
}

void ShimmerReverb::setModulationRate (float hz) noexcept
{
    // The stored rate is sent on whether or not it changed, which is how prepare() gives it to the
    // LFO again.
    if (std::isfinite (hz))
        modulationRateHz = hz;

    modulationLfo.setFrequency (modulationRateHz);
}

void ShimmerReverb::setModulationDepth (float amount) noexcept
{
    // At 48 kHz a depth of 0.5 comes to an amplitude of 120 samples, which processRun() adds to
    // the lengths of both modulated allpasses.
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
// Keeps the old coefficient on NaN or infinity. These coefficients have no smoother, so a change
// applies at once, unlike one to decay.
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
    // A signal that goes round both tank halves meets this gain four times, so 0.5 leaves 0.0625
    // of it per trip, before damping and tone are counted.
    if (std::isfinite (value))
        decay.setTargetValue (juce::jlimit (0.0f, 1.0f, value));
}

//==============================================================================
void ShimmerReverb::processRun (float* left, float* right, int numSamples, bool& finite) noexcept
{
    // Each stage runs over the whole run before the next; the run is short enough
    // that every line read in one stage and written in a later one reads only
    // samples from before the run. Every sample gets the arithmetic, and every
    // stateful part its calls, in the order one sample at a time would give.
    auto& r = runBuffers;
    // A null right pointer means mono: the input is not averaged and the right output's taps are
    // not read.
    const auto stereo = right != nullptr;
    const auto A = shortDelayAmount;

    // Taken for the whole run up front. Both modulated allpasses use the same value for a given
    // sample.
    for (int i = 0; i < numSamples; ++i)
        r.modulation[(size_t) i] = modulationLfo.getNextSample();

    // The whole run is read before the last loop writes any of it, so process() has to keep the
    // run within getReadAheadLimit().
    bucketBrigade.readBlock (r.shimmer.data(), numSamples);

    // Shimmer path: delay, diffusion, pitch, saturation, filters, gain.
    schroederAllpassRun (*shimmerAllpasses[0], shimmerG1, r.shimmer.data(), r.scratch.data(), numSamples);
    schroederAllpassRun (*shimmerAllpasses[1], shimmerG1, r.shimmer.data(), r.scratch.data(), numSamples);
    schroederAllpassRun (*shimmerAllpasses[2], shimmerG2, r.shimmer.data(), r.scratch.data(), numSamples);
    schroederAllpassRun (*shimmerAllpasses[3], shimmerG2, r.shimmer.data(), r.scratch.data(), numSamples);

    auto resonator = resonatorState, bandwidthOut = bandwidthState;

    for (int i = 0; i < numSamples; ++i)
    {
        // Whatever the host sends, nothing non-finite gets into the lines.
        auto x = stereo ? (left[i] + right[i]) * 0.5f : left[i];

        if (! std::isfinite (x))
            x = 0.0f;

        auto h = pitchShifter.process (r.shimmer[(size_t) i]);

        // With bit 0 clear, erf keeps the shifted signal within [-1, 1]: 0.1 becomes about 0.079
        // and 2 about 0.952. With the bit set it goes on unshaped.
        if ((modeFlags & 1) == 0)
            h = std::erf (0.7f * h);

        auto s = h * makeUpGain.getNextValue (0);
        s = shimmerHighPass.processSample (0, s);
        s = shimmerLowPass.processSample (0, s);
        const auto L = s * shimmerAmount.getNextValue (0);

        // Resonator: a 5-15 ms feedback delay.
        const auto P = shortFeedbackDelay->popSample (0, shortDelaySamples, true);
        // The one-pole dulls each repeat. Its gain at 0 Hz is 0.8 / (1 - 0.2) = 1, so the factor
        // 0.5 A below sends back half of the signal at most.
        resonator = 0.8f * P + 0.2f * resonator;
        shortFeedbackDelay->pushSample (0, 0.5f * A * resonator + L);

        // Input bandwidth, with the shimmer and resonator signals taken off the input.
        bandwidthOut = bandwidth * (x - (A * P + (1.0f - A) * L)) + (1.0f - bandwidth) * bandwidthOut;
        // A decides what was taken off the input: only L at 0, only P at 1, and a blend in
        // between.
        r.diffused[(size_t) i] = bandwidthOut;
    }

    resonatorState = resonator;
    bandwidthState = bandwidthOut;

    // No tap reads these lines, so the delays from updateDelayLengths() still hold and need not be
    // set again.
    schroederAllpassRun (*inputDiffusers[0], inputDiffusion1, r.diffused.data(), r.scratch.data(), numSamples);
    schroederAllpassRun (*inputDiffusers[1], inputDiffusion1, r.diffused.data(), r.scratch.data(), numSamples);
    schroederAllpassRun (*inputDiffusers[2], inputDiffusion2, r.diffused.data(), r.scratch.data(), numSamples);
    schroederAllpassRun (*inputDiffusers[3], inputDiffusion2, r.diffused.data(), r.scratch.data(), numSamples);

    // The tank. Both halves take the other half's output from before the run's writes.
    rightDelay2Line->FixedLine::setDelay ((float) scaledLengths[rightDelay2]);
    rightDelay2Line->FixedLine::popBlock (0, r.rightDelay2.data(), numSamples);
    // Both second delays are read here and written near the end of the run, which is why
    // updateRunLimit() treats them as read first.
    leftDelay2Line->FixedLine::setDelay ((float) scaledLengths[leftDelay2]);
    leftDelay2Line->FixedLine::popBlock (0, r.leftDelay2.data(), numSamples);

    const auto leftModulatedLength = (float) scaledLengths[leftModulatedAllpass];
    const auto rightModulatedLength = (float) scaledLengths[rightModulatedAllpass];

    // The modulated lines go one sample at a time because m can change their delay at every
    // sample.
    for (int i = 0; i < numSamples; ++i)
    {
        const auto t = r.diffused[(size_t) i];
        const auto m = r.modulation[(size_t) i];
        // The smoother may advance only once per sample, so the value is stored for the damping
        // loop, which applies the same gain again.
        const auto k = decay.getNextValue (0);
        r.decay[(size_t) i] = k;

        {
            const auto d = leftModulatedLine->popSample (0, leftModulatedLength + m, true);
            // The signs are the reverse of those in schroederAllpassRun(): with an empty line an
            // input of 1 comes out as -decayDiffusion1.
            const auto w = t + k * r.rightDelay2[(size_t) i] + decayDiffusion1 * d;
            leftModulatedLine->pushSample (0, w);
            r.left[(size_t) i] = d - decayDiffusion1 * w;
        }

        {
            const auto d = rightModulatedLine->popSample (0, rightModulatedLength + m, true);
            // The right half is fed from the left half's second delay, and the left from the
            // right's, which closes the loop through both.
            const auto w = t + k * r.leftDelay2[(size_t) i] + decayDiffusion1 * d;
            rightModulatedLine->pushSample (0, w);
            r.right[(size_t) i] = d - decayDiffusion1 * w;
        }
    }

    // Written before it is read, with one buffer as source and destination. The limit here is how
    // far the writes may run ahead of the reads.
    leftDelay1Line->FixedLine::pushBlock (0, r.left.data(), numSamples);
    leftDelay1Line->FixedLine::setDelay ((float) scaledLengths[leftDelay1]);
    leftDelay1Line->FixedLine::popBlock (0, r.left.data(), numSamples);
    rightDelay1Line->FixedLine::pushBlock (0, r.right.data(), numSamples);
    rightDelay1Line->FixedLine::setDelay ((float) scaledLengths[rightDelay1]);
    rightDelay1Line->FixedLine::popBlock (0, r.right.data(), numSamples);

    // The damping one-poles, both halves side by side.
    auto leftDamped = leftDampingState, rightDamped = rightDampingState;

    for (int i = 0; i < numSamples; ++i)
    {
        const auto k = r.decay[(size_t) i];
        // At a damping of 0 the signal passes unchanged; the nearer to 1, the more of the last
        // output is kept and the darker the tail.
        leftDamped = damping * leftDamped + (1.0f - damping) * r.left[(size_t) i];
        rightDamped = damping * rightDamped + (1.0f - damping) * r.right[(size_t) i];
        // The decay gain comes after the filter state, so a change of decay does not disturb the
        // filter's memory.
        r.left[(size_t) i] = leftDamped * k;
        r.right[(size_t) i] = rightDamped * k;
    }

    leftDampingState = leftDamped;
    rightDampingState = rightDamped;

    leftAllpassLine->FixedLine::setDelay ((float) scaledLengths[leftAllpass]);
    schroederAllpassRun (*leftAllpassLine, decayDiffusion2, r.left.data(), r.scratch.data(), numSamples);
    rightAllpassLine->FixedLine::setDelay ((float) scaledLengths[rightAllpass]);
    schroederAllpassRun (*rightAllpassLine, decayDiffusion2, r.right.data(), r.scratch.data(), numSamples);

    // left becomes tau (the tone-filtered left half), right rho.
    for (int i = 0; i < numSamples; ++i)
    {
        // The tone filter sits in the left half alone and may be called only once per sample. The
        // right half feels it through the cross feed. Both halves are limited here, before
        // anything is stored, so the loop cannot build up past the ceiling in the second delays.
        r.left[(size_t) i] = limitTankSample (toneFilter.processSample (r.left[(size_t) i]));
        r.right[(size_t) i] = limitTankSample (r.right[(size_t) i]);
    }

    // What is stored here is read by the other half in a later run, never in this one.
    leftDelay2Line->FixedLine::pushBlock (0, r.left.data(), numSamples);
    rightDelay2Line->FixedLine::pushBlock (0, r.right.data(), numSamples);

    // Taps, as read after each sample's own read and write, summed in their order.
    const auto tapSum = [&] (std::array<float, runLength>& sum, size_t first)
    {
        // The delay of tap length less one has to match the value updateRunLimit() asked about, or
        // its limit would not cover this read. The first tap starts the sum as it is, so its sign
        // is not looked up.
        tappedLines[first]->FixedLine::readTapBlock (0, (float) (outputTaps[first] - 1), sum.data(), numSamples);

        // One tap after another, since adding them in a different order would round differently in
        // single precision.
        for (auto j = first + 1; j < first + 7; ++j)
        {
            tappedLines[j]->FixedLine::readTapBlock (0, (float) (outputTaps[j] - 1), r.scratch.data(), numSamples);

            if (tapIsAdded[j])
                for (int i = 0; i < numSamples; ++i)
                    sum[(size_t) i] = sum[(size_t) i] + r.scratch[(size_t) i];
            else
                for (int i = 0; i < numSamples; ++i)
                    sum[(size_t) i] = sum[(size_t) i] - r.scratch[(size_t) i];
        }
    };

    tapSum (r.yL, 0);

    // The right output's taps start at index 7. In mono they are skipped and yR counts as 0 below.
    if (stereo)
        tapSum (r.yR, 7);

    for (int i = 0; i < numSamples; ++i)
    {
        const auto yL = r.yL[(size_t) i];
        const auto yR = stereo ? r.yR[(size_t) i] : 0.0f;

        // r.left and r.right now hold the limited ends of the two halves. With bit 0 set, the
        // right sum plus the left end goes in unshaped, which in mono is the left end alone.
        // Otherwise erf keeps the left sum plus the right end within [-1, 1].
        bucketBrigade.writeSample ((modeFlags & 1) != 0 ? yR + r.left[(size_t) i] : std::erf (yL + r.right[(size_t) i]));
        // A NaN or infinity in either sum makes their total non-finite, so one test covers both.
        // Once false, the flag stays false for the rest of the block.
        finite = finite && std::isfinite (yL + yR);

        // The buffer that held the input now gets the reverb alone; no dry signal is added.
        left[i] = 0.6f * yL;

        if (stereo)
            right[i] = 0.6f * yR;
    }
}

void ShimmerReverb::process (juce::dsp::AudioBlock<float>& block) noexcept
{
    if (! prepared)
        return;

    // Stays in force until process() returns, so that decaying tails do not slow the loops with
    // denormal numbers.
    const juce::ScopedNoDenormals noDenormals;

    // Channels past the second are left as they came.
    const auto n = juce::jmin ((int) block.getNumChannels(), channelCount, 2);

    if (n <= 0)
        return;

    // The delay runs from 5 ms at an amount of 0 to 15 ms at 1; at 48 kHz an amount of 0.5 gives
    // 480 samples. It is fixed for the whole block.
    shortDelaySamples = (float) ((shortDelayAmount * 10.0 + 5.0) * sampleRate / 1000.0);

    auto* left = block.getChannelPointer (0);
    auto* right = n == 2 ? block.getChannelPointer (1) : nullptr;
    const auto numSamples = (int) block.getNumSamples();
    // The longest run that both the lines and the bucket brigade allow. With a limit of 100, a
    // block of 256 goes as 100, 100 and 56. The loop below needs a limit of at least 1 to advance.
    const auto limit = juce::jmin (fixedRunLimit, bucketBrigade.getReadAheadLimit());
    auto finite = true;

    for (int start = 0; start < numSamples;)
    {
        const auto length = juce::jmin (limit, numSamples - start);
        processRun (left + start, right != nullptr ? right + start : nullptr, length, finite);
        start += length;
    }

    // Cannot happen with the tank limit in place; if it ever does, no state keeps it.
    if (! finite)
    {
        clearState();

        // The whole block is silenced, including runs that were finished before the bad sample
        // appeared.
        for (int ch = 0; ch < n; ++ch)
            juce::FloatVectorOperations::clear (block.getChannelPointer ((size_t) ch), numSamples);
    }
}

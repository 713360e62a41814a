/*
 * Checks that smoothed values and several filter types do not allocate after their first reset or
 * prepare. Each test sets its objects up, creates a stereo noise block and then opens an
 * AllocationGuard, under which it changes parameters, processes blocks and single samples, and
 * resets. The loops walk through the filter types, because a change of type or order is where a
 * filter might want new storage. Only the allocation count is checked, not the sound.
 */
#include "AllocationGuard.h"

#include "varo/dsp/LinearSmoothedValues.h"
#include "varo/dsp/MultiModeIIR.h"
#include "varo/dsp/MultiModeSVF.h"
#include "varo/dsp/MultiplicativeSmoothedValues.h"
#include "varo/dsp/OnePoleFilter.h"
#include "varo/dsp/OnePoleFilterD.h"
#include "varo/dsp/TPTStateVariableFilter.h"

#include <gtest/gtest.h>

#include <vector>

using namespace juce::varo;

namespace
{
// A stereo block of noise, owned outside the guarded scopes.
struct StereoBlock
{
    StereoBlock()
    {
        // The fixed seed gives the same noise in each test, with values from -0.5 up to just below
        // 0.5.
        juce::Random random (2);

        for (auto* channel : { &left, &right })
            for (auto& v : *channel)
                v = random.nextFloat() - 0.5f;
    }

    // Returns a view built from the pointer array, with no memory of its own, so it can be called
    // under a guard. This object must outlive the view.
    juce::dsp::AudioBlock<float> block() { return { pointers, 2, left.size() }; }

    std::vector<float> left = std::vector<float> (512), right = std::vector<float> (512);
    // Must stay declared after the vectors: members are initialised in order of declaration, and
    // data() is read here. A copy of this struct would still point into the vectors of the
    // original.
    float* pointers[2] = { left.data(), right.data() };
};
} // namespace

TEST (DspBlocksAllocation, SmoothedValuesAfterTheirFirstReset)
{
    LinearSmoothedValues linear;
    MultiplicativeSmoothedValues multiplicative;
    // The first reset fixes the channel count at 2 and may take memory, so it comes before the
    // guard.
    linear.reset (48000.0, 0.05, 2);
    multiplicative.reset (48000.0, 0.05);
    StereoBlock data;

    AllocationGuard guard;

    for (int round = 0; round < 4; ++round)
    {
        linear.setTargetValue (0.25f * (float) round);
        // Offset by 0.1 so that the target is never zero, which a ramp made by multiplying cannot
        // reach. The linear one above does start with a target of 0.
        multiplicative.setTargetValue (0.1f + 0.25f * (float) round);
        linear.applyGain (data.block());
        multiplicative.applyGain (data.block());
        // Uses the raw pointer overload on 64 samples, beside the block overload used above.
        linear.applyGain (data.left.data(), 64, 1);
        multiplicative.applyGain (data.right.data(), 64, 0);
        linear.getNextValue (0);
        multiplicative.getNextValue (0);
        // Repeated under the guard on purpose: with an unchanged channel count the storage has to
        // be reused.
        linear.reset (48000.0, 0.05, 2); // same channel count
        multiplicative.reset (48000.0, 0.05);
    }

    EXPECT_EQ (guard.getAllocationCount(), 0u);
}

TEST (DspBlocksAllocation, OnePoleAndStateVariableFiltersAfterPrepare)
{
    OnePoleFilter onePole;
    OnePoleFilterD onePoleD;
    TPTStateVariableFilter tpt;
    onePole.prepare (44100.0, 2);
    onePoleD.prepare (44100.0, 2);
    tpt.prepare (44100.0, 512, 2);
    StereoBlock data;

    AllocationGuard guard;

    // Covers types 0 to 5 of all three filters. The cutoffs rise with the type, up to 1200 and
    // 1800, and stay far below half the sample rate.
    for (int type = 0; type < 6; ++type)
    {
        onePole.setType (type);
        onePole.setCutoffFrequency (200.0f * (float) (type + 1));
        onePole.setGain (1.5f);
        // The one pole filters get their settings first and then update() before any sample is
        // processed. The state variable filter is used without such a call.
        onePole.update();
        onePole.process (data.block());
        onePole.processSample (1, 0.5f);
        onePole.reset (0.1f);

        onePoleD.setType (type);
        onePoleD.setCutoffFrequency (63.2);
        onePoleD.update();
        onePoleD.processSample (0, 100.0);
        onePoleD.reset (100.0);

        tpt.setType (type);
        tpt.setCutoffFrequency (300.0f * (float) (type + 1));
        // Goes from 0.5 to 5.5 along with the type.
        tpt.setQ (0.5f + (float) type);
        tpt.process (data.block());
        tpt.processSample (1, 0.25f);
        tpt.reset();
    }

    EXPECT_EQ (guard.getAllocationCount(), 0u);
}

TEST (DspBlocksAllocation, MultiModeFiltersAfterPrepareAlsoWhenTheOrderChanges)
{
    MultiModeSVF svf;
    MultiModeIIR iir;
    svf.prepare (48000.0, 2);
    iir.prepare (48000.0, 2);
    StereoBlock data;

    AllocationGuard guard;

    for (int type = 0; type < 12; ++type)
    {
        // The loop runs to 12 for the second filter, so this one wraps: turns 9 to 11 use types 0
        // to 2 again, with other frequencies.
        svf.setType (type % 9);
        svf.setFrequency (100.0f * (float) (type + 1));
        svf.setQ (0.8f);
        svf.setGain (2.0f);
        svf.setSaturation (type % 3);
        svf.process (data.block()); // gliding
        svf.processSample (0, 0.1f);

        iir.setType (type); // alternates between first and second order
        iir.setFrequency (100.0f * (float) (type + 1));
        iir.setGain (2.0f);
        iir.process (data.block());
        iir.processSample (1, 0.1f);
    }

    svf.setBiquadCoefficients (1.0f, 0.0f, 0.0f, 0.0f, 0.0f);
    svf.process (data.block());
    // The reset between the two process calls is what leads the second one into the idle path.
    svf.reset (0.0f);
    svf.process (data.block()); // idle path

    // The coefficients are computed under the guard as well, so designing a notch has to do
    // without the heap, not just setting it.
    iir.setCoefficients (MultiModeIIR::Coefficients::makeNotch (48000.0, 1000.0f, 2.0f));
    iir.process (data.block());
    iir.reset (0.0f);

    EXPECT_EQ (guard.getAllocationCount(), 0u);
}

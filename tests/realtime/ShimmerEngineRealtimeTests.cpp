/*
 * Runs the transient shaper, the diffuser and the shimmer reverb in a chain on one stereo buffer,
 * as a check that neither processing, setters nor resets allocate. Setup, prepare and one warm-up
 * block of the reverb come before the guard starts. After that each of 400 blocks changes the
 * settings, refills the buffer with noise and processes it in place.
 */
#include "AllocationGuard.h"

#include "plugin/engine/AllpassDiffuser.h"
#include "plugin/engine/ShimmerReverb.h"
#include "plugin/engine/TransientShaper.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace
{
struct StereoBuffer
{
    explicit StereoBuffer (int size) : left ((size_t) size), right ((size_t) size) {}

    // The returned block owns nothing: it refers to the pointers array and the vectors of this
    // object, so it must not outlive it. The pointers are set again on each call.
    juce::dsp::AudioBlock<float> block()
    {
        pointers[0] = left.data();
        pointers[1] = right.data();
        return juce::dsp::AudioBlock<float> (pointers, 2, left.size());
    }

    // Both channels get the same noise, from -0.5 up to 0.5.
    void fill (juce::Random& random)
    {
        for (size_t i = 0; i < left.size(); ++i)
            left[i] = right[i] = 0.5f * (2.0f * random.nextFloat() - 1.0f);
    }

    std::vector<float> left, right;
    float* pointers[2] {};
};
} // namespace

// Every call the processor makes on the audio thread, including the engine
// update with a pitch change, freeze and panic clears.
TEST (ShimmerEngineRealtime, ProcessSettersAndClearsDoNotAllocate)
{
    constexpr int blockSize = 256;
    auto engine = std::make_unique<ShimmerReverb>();
    auto diffuser = std::make_unique<AllpassDiffuser>();
    TransientShaper shaper;

    diffuser->setFeedback (0.35f);
    diffuser->setBaseDelaySeconds (0.5f);
    diffuser->setStageCount (6);
    engine->setShimmerAmount (0.95f);
    engine->prepare (48000.0, blockSize);
    diffuser->prepare (48000.0, blockSize);
    shaper.setSampleRate (48000.0);

    StereoBuffer buffer (blockSize);
    juce::Random random (3);

    // Warm up once outside the guard: the pitch shifter's first frame and
    // anything lazily built by the filters.
    buffer.fill (random);
    auto warm = buffer.block();
    engine->process (warm);

    AllocationGuard guard;

    for (int b = 0; b < 400; ++b)
    {
        // Runs through 0, 0.1 ... 0.9 and starts again every ten blocks, so the settings derived
        // from it jump back at each restart. The shimmer delay, for example, climbs from 200 ms to
        // 2720 ms and then drops to 200 ms.
        const auto x = (float) (b % 10) / 10.0f;
        engine->setDecay (x);
        engine->setDamping (1.0f - x);
        engine->setToneAmount (0.5f + 0.5f * x);
        engine->setShimmerAmount (x);
        engine->setShimmerDelayMs (200.0f + 2800.0f * x);
        engine->setPitchSemitones (b % 3 == 0 ? -12.0f : 12.0f);
        engine->setShimmerLowPass (20000.0f);
        engine->setShimmerHighPass (30.0f + 30.0f * x);
        engine->setModeFlags (b % 4);
        engine->setBandwidth (b % 2 == 0 ? 0.5f : 0.95f);
        engine->setShimmerDiffusion (0.6f + 0.32f * x);
        engine->setShortDelayAmount (x);
        // Frozen for the last nine blocks of every fifty (41 to 49, 91 to 99 and so on); the
        // diffuser below takes the same state as a float.
        engine->setFrozen (b % 50 > 40);
        engine->setModulationRate (1.0f + 2.0f * x);
        engine->setModulationDepth (0.05f + 0.1f * x);
        diffuser->setFrozen (b % 50 > 40 ? 1.0f : 0.0f);
        shaper.setAttackAmount (b % 2 == 0 ? -0.5f : 0.0f);

        buffer.fill (random);
        auto block = buffer.block();
        shaper.process (block);
        diffuser->process (block);
        engine->process (block);

        // Resets follow blocks 99, 199, 299 and 399. Each of these is also a frozen block (99 % 50
        // = 49), so the clears are tested with freeze on.
        if (b % 100 == 99)
        {
            engine->reset();
            diffuser->reset();
            shaper.reset();
        }
    }

    EXPECT_EQ (guard.getAllocationCount(), 0u);
}

#pragma once

#include "varo/dsp/LinearSmoothedValues.h"

#include <juce_dsp/juce_dsp.h>

/** Envelope-driven gain stage that ends with a hard clip to [-1, 1].

    A fast and a slow follower of a compressed level find the onsets (attack
    side) and a sustain envelope against a release follower finds the body
    (sustain side); each side adds its amount in decibels to a common gain
    applied to every channel. With both amounts 0 the gain is exactly 1 and the
    stage is a pure clamp.

    setSampleRate() allocates (the ramps are sized there): call it off the
    audio thread. The setters, reset() and process() are audio-thread safe.
*/
class TransientShaper
{
public:
    TransientShaper();

    /** Recomputes the time table for the rate, then reset(). */
    void setSampleRate (double newSampleRate);

    /** Clears the followers and snaps the amount ramps to their targets. */
    void reset();

    /** In place, every channel with one common gain per sample. */
    void process (juce::dsp::AudioBlock<float>& block) noexcept;

    void setAttackAmount (float amount) noexcept;
    void setSustainAmount (float amount) noexcept;

    float getAttackAmount() const noexcept { return attackAmount; }
    float getSustainAmount() const noexcept { return sustainAmount; }

private:
    float adaptive (float input, float riseTime, float fallTime, int smootherIndex) noexcept;

    float attackAmount = 0.0f, sustainAmount = 0.0f;
    double sampleRate = 44100.0;
    juce::varo::LinearSmoothedValues attackRamp, sustainRamp;
    float fastFollower = 0.0f, slowFollower = 0.0f, releaseFollower = 0.0f;
    float smoothers[2] = { 0.0f, 0.0f };
    float times[10] = {};

    JUCE_LEAK_DETECTOR (TransientShaper)
};

/*
 * Tracks the level of each channel and uses it as a gain, either to expand a signal or to prepare
 * one that a later expansion turns back. Magnitudes go through advance(), where an attack/release
 * one-pole feeds a smoothing one-pole, and both directions move the same three state vectors.
 * expand() multiplies by the envelope that comes out. compress() asks solve() for its output first
 * and then advances on that output, so an expander with equal times goes through the same states.
 * The constructor makes room for one channel; prepare() must run before a higher channel is used.
 */
#include "plugin/engine/CompanderEnvelope.h"

#include <juce_core/juce_core.h>

#include <cmath>

CompanderEnvelope::CompanderEnvelope (double attackSeconds, double releaseSeconds, double smoothingSeconds)
    : attackTime (attackSeconds), releaseTime (releaseSeconds), smoothingTime (smoothingSeconds), attackReleaseState (1, 0.0), smoothingState (1, 0.0), previousOutput (1, 0.0)
{
    updateCoefficients();
}

// The block size plays no part. The coefficients are worked out again because they depend on the
// sample rate.
void CompanderEnvelope::prepare (double newSampleRate, int, int numChannels)
{
    sampleRate = newSampleRate;
    const auto channels = (size_t) juce::jmax (1, numChannels);
    attackReleaseState.resize (channels);
    smoothingState.resize (channels);
    previousOutput.resize (channels);
    updateCoefficients();
    reset();
}

void CompanderEnvelope::reset()
{
    std::fill (attackReleaseState.begin(), attackReleaseState.end(), 0.0);
    std::fill (smoothingState.begin(), smoothingState.end(), 0.0);
    std::fill (previousOutput.begin(), previousOutput.end(), 0.0);
}

double CompanderEnvelope::coefficientFor (double seconds) const noexcept
{
    // A cutoff of 1 / time, kept below Nyquist so the tangent stays finite.
    const auto cutoff = juce::jmin (1.0 / juce::jmax (seconds, 1.0e-9), 0.49 * sampleRate);
    // For 0.02 s at 44.1 kHz the cutoff is 50 Hz, g about 0.00356 and the result about 0.00355.
    // Dividing by 1 + g keeps the result below 1.
    const auto g = std::tan (juce::MathConstants<double>::pi * cutoff / sampleRate);
    return g / (1.0 + g);
}

void CompanderEnvelope::updateCoefficients()
{
    attackCoefficient = coefficientFor (attackTime);
    releaseCoefficient = coefficientFor (releaseTime);
    smoothingCoefficient = coefficientFor (smoothingTime);
}

void CompanderEnvelope::setAttackTime (double seconds)
{
    attackTime = seconds;
    updateCoefficients();
}

void CompanderEnvelope::setReleaseTime (double seconds)
{
    releaseTime = seconds;
    updateCoefficients();
}

void CompanderEnvelope::setSmoothingTime (double seconds)
{
    smoothingTime = seconds;
    updateCoefficients();
}

double CompanderEnvelope::advance (double magnitude, double coefficient, int channel) noexcept
{
    const auto c = (size_t) channel;

    // The output takes the step v once and the state takes it twice, as a trapezoidal integrator
    // does.
    auto v = (magnitude - attackReleaseState[c]) * coefficient;
    const auto e1 = v + attackReleaseState[c];
    attackReleaseState[c] = e1 + v;
    // The value before smoothing is kept, because the next sample's choice between attack and
    // release compares against it.
    previousOutput[c] = e1;

    v = (e1 - smoothingState[c]) * smoothingCoefficient;
    const auto e2 = v + smoothingState[c];
    smoothingState[c] = e2 + v;
    return e2;
}

float CompanderEnvelope::expand (float x, int channel) noexcept
{
    const auto magnitude = (double) std::abs (x);
    const auto coefficient = previousOutput[(size_t) channel] <= magnitude ? attackCoefficient : releaseCoefficient;
    return (float) ((double) x * advance (magnitude, coefficient, channel));
}

// Finds y such that y (c |y| + e) = x. The state is only read, so compress() can try both
// coefficients.
double CompanderEnvelope::solve (double x, double coefficient, int channel) const noexcept
{
    // With this sample's magnitude |y| fed in, the expander's envelope is c |y| + e.
    const auto ch = (size_t) channel;
    const auto c = smoothingCoefficient * coefficient;
    const auto e = ((1.0 - coefficient) * attackReleaseState[ch] - smoothingState[ch]) * smoothingCoefficient
                   + smoothingState[ch];

    if (! (c > 0.0))
        return 0.0;

    // For y >= 0 the equation is c y^2 + e y - x = 0. After a reset e is 0, so x = 0.04 with c =
    // 0.01 gives y = 2, and 2 x 0.01 x 2 is 0.04 again.
    const auto positiveDiscriminant = e * e + 4.0 * c * x;

    if (positiveDiscriminant >= 0.0)
    {
        const auto y = (std::sqrt (positiveDiscriminant) - e) / (2.0 * c);

        if (y >= 0.0)
            return y;
    }

    // For y <= 0, |y| is -y, so the equation becomes c y^2 - e y + x = 0.
    const auto negativeDiscriminant = e * e - 4.0 * c * x;

    if (negativeDiscriminant >= 0.0)
    {
        const auto y = (e - std::sqrt (negativeDiscriminant)) / (2.0 * c);

        if (y <= 0.0)
            return y;
    }

    return 0.0;
}

float CompanderEnvelope::compress (float x, int channel) noexcept
{
    // The coefficient depends on the magnitude of the output, which is not known yet, so both
    // cases are solved and one is picked afterwards.
    const auto ya = solve ((double) x, attackCoefficient, channel);
    const auto yr = solve ((double) x, releaseCoefficient, channel);
    const auto previous = previousOutput[(size_t) channel];

    const auto useRelease = previous > std::abs (ya) && previous >= std::abs (yr);
    const auto y = useRelease ? yr : ya;
    advance (std::abs (y), useRelease ? releaseCoefficient : attackCoefficient, channel);
    return (float) y;
}

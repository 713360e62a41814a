#pragma once

#include <vector>

/** The level detector of the bucket-brigade compander: an attack/release
    one-pole followed by a smoothing one-pole, each a topology-preserving
    one-pole whose cutoff is 1 / time. expand() multiplies by the envelope;
    compress() solves for the sample that expand() will turn back into its
    input, so a compressor and an expander with equal times cancel.

    prepare() allocates; everything else is audio-thread safe.
*/
class CompanderEnvelope
{
public:
    CompanderEnvelope (double attackSeconds, double releaseSeconds, double smoothingSeconds);

    void prepare (double sampleRate, int maximumBlockSize, int numChannels);
    void reset();
    void updateCoefficients();

    float expand (float x, int channel = 0) noexcept;
    float compress (float x, int channel = 0) noexcept;

    void setAttackTime (double seconds);
    void setReleaseTime (double seconds);
    void setSmoothingTime (double seconds);

private:
    double coefficientFor (double seconds) const noexcept;
    double advance (double magnitude, double coefficient, int channel) noexcept;
    double solve (double x, double coefficient, int channel) const noexcept;

    double sampleRate = 44100.0;
    double attackTime, releaseTime, smoothingTime;
    double attackCoefficient = 0.0, releaseCoefficient = 0.0, smoothingCoefficient = 0.0;
    std::vector<double> attackReleaseState, smoothingState, previousOutput;
};

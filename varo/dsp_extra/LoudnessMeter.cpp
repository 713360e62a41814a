/*
 * Measures loudness by summing K-weighted squares into a ring of sub-block sums per channel, from
 * which every readout is derived. process cuts the input into chunks for processChunk, which
 * filters, squares and accumulates. Each time a sub-block fills, completeSubBlock turns the ring
 * into short-term and momentary values and, on the gating rhythm, calls evaluateGatingBlock to
 * update the histogram and the integrated value. prepare must run before process, which otherwise
 * returns without measuring; reset restarts the measurement but keeps the sizes and weights that
 * prepare set.
 */
#include "LoudnessMeter.h"

#include <cmath>

namespace juce
{
namespace varo
{

    namespace
    {
        // In the default rounding mode ties go to the even neighbour, so 1102.5 gives 1102 and
        // 1103.5 gives 1104.
        int roundHalfEven (double x) noexcept { return (int) std::nearbyint (x); }

        // Layout positions not tested here, discrete channels included, fall through to a weight
        // of 1.
        double weightOf (juce::AudioChannelSet::ChannelType type) noexcept
        {
            using T = juce::AudioChannelSet;

            if (type == T::LFE || type == T::LFE2)
                return 0.0;

            for (auto surround : { T::leftSurround, T::rightSurround, T::leftSurroundSide, T::rightSurroundSide, T::leftSurroundRear, T::rightSurroundRear, T::surround })
                if (type == surround)
                    return 1.41;

            return 1.0;
        }

        struct Section
        {
            double b0, b1, b2, a1, a2;
        };

        // The recommendation's two K-weighting stages, published for 48 kHz.
        constexpr Section shelfAt48k { 1.53512485958697, -2.69169618940638, 1.19839281085285, -1.69065929318241, 0.73248077421585 };
        constexpr Section highPassAt48k { 1.0, -2.0, 1.0, -1.99004745483398, 0.99007225036621 };

        // The same analogue response at another rate. In u = (1 - 1/z) / (1 + 1/z)
        // a section is a ratio of two quadratics; scaling u by
        // tan (pi f / 48000) / tan (pi f / rate) keeps the response at f, here the
        // section's pole frequency, and at 0 and Nyquist.
        MultiModeIIR::Coefficients sectionAtRate (const Section& s, double sampleRate) noexcept
        {
            // Substituting 1/z = (1 - u) / (1 + u) and multiplying by (1 + u)^2 gives these
            // coefficients of 1, u and u^2. The denominator below follows the same pattern with a
            // leading coefficient of 1.
            const double numerator[] = { s.b0 + s.b1 + s.b2, 2.0 * (s.b0 - s.b2), s.b0 - s.b1 + s.b2 };
            const double denominator[] = { 1.0 + s.a1 + s.a2, 2.0 * (1.0 - s.a2), 1.0 - s.a1 + s.a2 };

            // The poles' natural frequency in u is the root of constant over square term. For the
            // shelf that is sqrt (0.04182 / 3.42314) = 0.1105, about 1682 Hz at 48 kHz; for the
            // high-pass it comes to about 38 Hz.
            const auto poleAngle = std::atan (std::sqrt (denominator[0] / denominator[2])); // pi f / 48000
            // The pole frequency must lie below half the new rate, or the lower tangent leaves its
            // first branch. At 48 kHz both tangents are equal and the scale is 1.
            const auto scale = std::tan (poleAngle) / std::tan (poleAngle * 48000.0 / sampleRate);

            struct Quadratic
            {
                double c0, c1, c2;
            };

            // Scales u and goes back to powers of 1/z. The pattern is the forward one again, and
            // applying it twice multiplies by 4: at 48 kHz b0 returns as 4 b0.
            const auto inZ = [scale] (const double (&u)[3]) -> Quadratic
            {
                const auto c0 = u[0], c1 = u[1] * scale, c2 = u[2] * scale * scale;
                return { c0 + c1 + c2, 2.0 * (c0 - c2), c0 - c1 + c2 };
            };

            const auto b = inZ (numerator), a = inZ (denominator);
            // The common factor is left in, so a.c0 is passed as a0 and is generally not 1.
            return { b.c0, b.c1, b.c2, a.c0, a.c1, a.c2 };
        }
    } // namespace

    LoudnessMeter::LoudnessMeter()
    {
        shelf.setUseManualCoefficients (true);
        highPass.setUseManualCoefficients (true);
        // These coefficients only hold until prepare sets those of the real rate.
        setKWeighting (44100.0);
    }

    void LoudnessMeter::setKWeighting (double sampleRate)
    {
        shelf.setCoefficients (sectionAtRate (shelfAt48k, sampleRate));
        highPass.setCoefficients (sectionAtRate (highPassAt48k, sampleRate));
    }

    void LoudnessMeter::prepare (double sampleRate, int maximumBlockSize, int numChannels)
    {
        // Counts without a named layout come back as discrete channels, all weighted 1.
        prepare (sampleRate, maximumBlockSize, juce::AudioChannelSet::canonicalChannelSet (jmax (0, numChannels)));
    }

    // Fixes everything that depends on rate or layout. The sub-block rate comes first, since the
    // window lengths, the ring size and the gating step are all counted in sub-blocks.
    void LoudnessMeter::prepare (double sampleRate, int, const juce::AudioChannelSet& layout)
    {
        const auto numChannels = layout.size();

        // The work buffer holds one chunk, not one host block, which is why the maximum block size
        // does not matter.
        if (work.getNumChannels() != numChannels || work.getNumSamples() != chunkLength)
            work.setSize (numChannels, chunkLength);

        setKWeighting (sampleRate);
        shelf.prepare (sampleRate, numChannels);
        highPass.prepare (sampleRate, numChannels);

        const auto integerRate = (int64) sampleRate;
        subBlockRate = 30;

        // Looks for a multiple of ten that divides the rate, so that a sub-block is a whole number
        // of samples and 400 ms and 100 ms are whole numbers of sub-blocks. 48000 takes 30 (1600
        // samples), 32000 takes 40 (800 samples).
        if (integerRate % 30 != 0)
        {
            for (subBlockRate = 40; integerRate % subBlockRate != 0; subBlockRate += 10)
                if (subBlockRate > integerRate / 2)
                {
                    // No multiple of ten divides an odd rate such as 11025. The fallback of 10
                    // gives sub-blocks of 1102 samples there, slightly short of 100 ms.
                    subBlockRate = 10;
                    break;
                }
        }

        // Three seconds of sub-blocks; at 30 per second that is 90 entries, with 12 for the
        // momentary window and 3 between gating blocks.
        ringLength = 3 * subBlockRate;
        subBlockLength = jmax (1, roundHalfEven (sampleRate / subBlockRate));
        momentaryLength = roundHalfEven (0.4 * subBlockRate);
        gatingStep = roundHalfEven (0.1 * subBlockRate);
        ringIndex = 0;
        fill = 0;

        ring.assign ((size_t) numChannels, std::vector<double> ((size_t) ringLength, 0.0));
        shortTermMeanSquares.assign ((size_t) numChannels, 0.0);
        momentaryMeanSquares.assign ((size_t) numChannels, 0.0);
        weights.resize ((size_t) numChannels);

        for (int ch = 0; ch < numChannels; ++ch)
            weights[(size_t) ch] = weightOf (layout.getTypeOfChannel (ch));

        prepared = true;
        reset();
    }

    // Filter states are cleared along with the sums, so no tail of the earlier signal leaks into
    // the new measurement. The ring keeps its size, hence nothing is allocated.
    void LoudnessMeter::reset()
    {
        for (auto& channel : ring)
            std::fill (channel.begin(), channel.end(), 0.0);

        std::fill (shortTermMeanSquares.begin(), shortTermMeanSquares.end(), 0.0);
        std::fill (momentaryMeanSquares.begin(), momentaryMeanSquares.end(), 0.0);
        ringIndex = 0;
        fill = 0;
        gatingCounter = 1;
        gatingBlockCount = 0;
        completedSubBlocks = 0;
        gatedBlockCount = 0;
        gatedEnergySum = 0.0;
        relativeGate = absoluteGate;
        histogram.fill (0);
        highestKeyUsed = lowestBin;

        for (auto* readout : { &integrated, &shortTerm, &maximumShortTerm, &momentary, &maximumMomentary })
            readout->store (floor);

        shelf.reset();
        highPass.reset();
    }

    void LoudnessMeter::process (const juce::dsp::AudioBlock<const float>& block)
    {
        if (! prepared)
            return;

        const auto channels = jmin ((size_t) work.getNumChannels(), block.getNumChannels());
        const auto length = block.getNumSamples();

        if (silenceCheck)
        {
            float peak = 0.0f;

            // Covers all channels of the block, even those beyond the prepared layout. The larger
            // of maximum and negated minimum is the absolute peak.
            for (size_t ch = 0; ch < block.getNumChannels(); ++ch)
                peak = jmax (peak, juce::FloatVectorOperations::findMaximum (block.getChannelPointer (ch), (int) length), -juce::FloatVectorOperations::findMinimum (block.getChannelPointer (ch), (int) length));

            silent = length == 0 || peak < 1.0e-12f;
        }

        // Comes after the silence check, so the silent flag is updated even when there is no
        // channel to measure.
        if (channels == 0)
            return;

        for (size_t start = 0; start < length; start += chunkLength)
            processChunk (block.getSubBlock (start, jmin ((size_t) chunkLength, length - start)).getSubsetChannelBlock (0, channels));
    }

    // Works on a copy, since filtering and squaring happen in place and the caller's samples must
    // stay as they are. Prepared channels that the chunk lacks add nothing to their ring entries
    // and so count as silence.
    void LoudnessMeter::processChunk (const juce::dsp::AudioBlock<const float>& chunk)
    {
        const auto n = (int) chunk.getNumSamples();
        const auto channels = (int) chunk.getNumChannels();

        for (int ch = 0; ch < channels; ++ch)
            work.copyFrom (ch, 0, chunk.getChannelPointer ((size_t) ch), n);

        juce::dsp::AudioBlock<float> weighted (work.getArrayOfWritePointers(), (size_t) channels, (size_t) n);
        shelf.process (weighted);
        highPass.process (weighted);

        for (int ch = 0; ch < channels; ++ch)
            juce::FloatVectorOperations::multiply (work.getWritePointer (ch), work.getReadPointer (ch), n);

        for (int done = 0; done < n;)
        {
            // A piece never crosses a sub-block boundary, and fill carries over between chunks and
            // calls. With 1600-sample sub-blocks, three chunks of 512 leave fill at 1536; the
            // fourth is split into 64 and 448.
            const auto piece = jmin (n - done, subBlockLength - fill);

            for (int ch = 0; ch < channels; ++ch)
            {
                const auto* squares = work.getReadPointer (ch, done);
                double sum = 0.0;

                for (int i = 0; i < piece; ++i)
                    sum += (double) squares[i];

                ring[(size_t) ch][(size_t) ringIndex] += sum;
            }

            fill += piece;
            done += piece;

            if (fill >= subBlockLength)
                completeSubBlock();
        }
    }

    float LoudnessMeter::loudnessOf (double weightedMeanSquare) const noexcept
    {
        // Written as a negated comparison so that NaN also reads as floor, as zero does.
        if (! (weightedMeanSquare > 0.0))
            return floor;

        return (float) jmax ((double) floor, 10.0 * std::log10 (weightedMeanSquare) - 0.691);
    }

    // Runs with ringIndex still on the entry just filled, so both windows include it; only at the
    // end does the index move on.
    void LoudnessMeter::completeSubBlock()
    {
        const auto channels = ring.size();
        double shortTermSum = 0.0, momentarySum = 0.0;

        for (size_t ch = 0; ch < channels; ++ch)
        {
            const auto& entries = ring[ch];
            double all = 0.0, recent = 0.0;

            for (const auto e : entries)
                all += e;

            // Walks back from the newest entry and wraps: from index 2 in a ring of 90, twelve
            // entries are 2, 1, 0 and then 89 down to 81.
            for (int k = 0, index = ringIndex; k < momentaryLength; ++k, index = index == 0 ? ringLength - 1 : index - 1)
                recent += entries[(size_t) index];

            // Divides by the full window even while the ring is still filling, so the first 3 s
            // read low. After one sub-block of mean square 1 in a ring of 90, the result is 1/90,
            // about -20.2 LUFS at weight 1.
            shortTermMeanSquares[ch] = all / ((double) subBlockLength * ringLength);
            momentaryMeanSquares[ch] = recent / ((double) subBlockLength * momentaryLength);
            shortTermSum += weights[ch] * shortTermMeanSquares[ch];
            momentarySum += weights[ch] * momentaryMeanSquares[ch];
        }

        const auto st = loudnessOf (shortTermSum);
        shortTerm.store (st);
        maximumShortTerm.store (jmax (maximumShortTerm.load(), st));

        const auto m = loudnessOf (momentarySum);
        momentary.store (m);
        // Load and store are separate steps, which is enough because only the processing thread
        // writes.
        maximumMomentary.store (jmax (maximumMomentary.load(), m));

        // The first gating block is the first full 400 ms; then one every 100 ms.
        if (completedSubBlocks < momentaryLength)
            ++completedSubBlocks;

        if (completedSubBlocks == momentaryLength)
        {
            // With a window of 12 and a step of 3, blocks fall on sub-blocks 12, 15 and 18: the
            // counter restarts at 1 and passes 2 and 3 in between.
            if (gatingBlockCount == 0 || gatingCounter == gatingStep)
            {
                gatingCounter = 1;
                evaluateGatingBlock();
            }
            else
            {
                ++gatingCounter;
            }
        }

        // The next entry is the oldest one. It has to be zeroed because processChunk adds to it,
        // and zeroing it drops that sub-block from the short-term window.
        ringIndex = (ringIndex + 1) % ringLength;

        for (auto& channel : ring)
            channel[(size_t) ringIndex] = 0.0;

        fill = 0;
    }

    // Relies on momentaryMeanSquares having just been updated by completeSubBlock, as the
    // momentary window is also the gating block.
    void LoudnessMeter::evaluateGatingBlock()
    {
        ++gatingBlockCount;

        double energy = 0.0;
        for (size_t ch = 0; ch < weights.size(); ++ch)
            energy += weights[ch] * momentaryMeanSquares[ch];

        // An overflowed block (infinite or NaN energy) is no measurement: it
        // would poison the gate and index the histogram out of range.
        const auto blockLoudness = energy > 0.0 && std::isfinite (energy) ? 10.0 * std::log10 (energy) - 0.691 : -1.0e9;

        if (blockLoudness > absoluteGate)
        {
            ++gatedBlockCount;
            gatedEnergySum += energy;
            // The usual offset of 0.691 plus 10 LU below the mean energy of the blocks that passed
            // the absolute gate. This mean is exact; the histogram is not involved.
            relativeGate = 10.0 * std::log10 (gatedEnergySum / gatedBlockCount) - 10.691;
        }

        if (blockLoudness > histogramFloor)
        {
            // A block at -23.04 gets key -230 and index 770. Being above -100 keeps the index from
            // going negative, and the clamp bounds it at the top.
            const auto key = jmin (highestBin, roundHalfEven (10.0 * blockLoudness));
            ++histogram[(size_t) (key - lowestBin)];
            highestKeyUsed = jmax (highestKeyUsed, key);
        }

        // Until a block passes the absolute gate, the integrated value stays at floor.
        if (gatedBlockCount == 0)
            return;

        // Both gates: the relative one, but never below the absolute one.
        const auto lowestKey = jmax ((int) (relativeGate * 10.0), (int) (absoluteGate * 10.0));
        double count = 0.0, sum = 0.0;

        for (int key = lowestKey; key <= highestKeyUsed; ++key)
        {
            const auto c = histogram[(size_t) (key - lowestBin)];

            if (c > 0)
            {
                count += c;
                // Each block counts with the energy at its bin's centre, the inverse of the
                // loudness formula. Blocks all in bin -230 therefore read -23.0, whatever their
                // second decimal.
                sum += c * std::pow (10.0, (key * 0.1 + 0.691) * 0.1);
            }
        }

        integrated.store (count < 1.0 ? floor : (float) (10.0 * std::log10 (sum / count) - 0.691));
    }

} // namespace varo
} // namespace juce

/*
 * Convolves a mono signal with a fixed impulse response by partitioned FFT with overlap-add. The
 * constructor transforms the response once; each input chunk then passes through stages 0 to 4:
 * transform the input, sum the older partitions, add partition 0, transform back, add the overlap
 * and output. beginBlock(), optional continueBlock() calls and finishBlock() spread these stages
 * over time and must get the same block size for one chunk. In background mode a worker runs all
 * three as one step, handed over through stepPending and stepDone.
 */
#include "varo/dsp_extra/ConvolutionEngine.h"

#include "varo/dsp_extra/ConvolverBackgroundThread.h"

#include <cmath>

namespace juce
{
namespace varo
{

    namespace
    {
        /** A list of n spectrum buffers of `size` samples each, reused when it already has that shape. */
        void buildSpectrumList (std::vector<AudioBuffer<float>>& list, int count, int size)
        {
            // A reused list keeps its old contents and new buffers are not zeroed, so the
            // constructor clears each partition and reset() the input spectra.
            if ((int) list.size() == count && count > 0 && list.front().getNumSamples() == size)
                return;

            list.clear();
            list.reserve ((size_t) count);

            for (int i = 0; i < count; ++i)
                list.emplace_back (1, size);
        }
    } // namespace

    ConvolutionEngine::ConvolutionEngine (const float* samples,
                                          int numSamples,
                                          int maximumBlockSize,
                                          bool useBackgroundMode,
                                          bool useThread,
                                          ConvolverBackgroundThread* sharedThread)
        : backgroundMode (useBackgroundMode)
    {
        const auto length = jmax (0, numSamples);

        // For example, maximumBlockSize 100 with 10000 samples gives blockSize 128 and fftSize
        // 512. A partition then holds 512 - 128 = 384 samples, so the product of one block and one
        // partition fits the transform without wrapping round.
        blockSize = (int) nextPowerOfTwo (jmax (1, maximumBlockSize));
        const bool smallBlocksLongResponse = blockSize <= 128 && length >= 8192;
        fftSize = smallBlocksLongResponse ? 4 * blockSize : 2 * blockSize;

        const auto order = roundToInt (std::log2 ((double) fftSize));
        transform = std::make_unique<FFT> (order);

        const auto partitionLength = fftSize - blockSize;
        // The extra segment takes the remainder and leaves one partition for an empty response:
        // 10000 / 384 + 1 = 27. As a long partition spans 3 blocks, its neighbour needs input 3
        // blocks older, hence 81 input spectra for 27 partitions.
        numSegments = length / partitionLength + 1;
        numInputSegments = smallBlocksLongResponse ? 3 * numSegments : numSegments;

        currentSegment = 0;
        inputPosition = 0;

        inputBuffer.setSize (1, fftSize);
        outputBuffer.setSize (1, 2 * fftSize);
        accumulationBuffer.setSize (1, 2 * fftSize);
        overlapBuffer.setSize (1, fftSize);
        outputBuffer.clear();

        const auto stagingSize = backgroundMode ? blockSize / 2 : 0;
        stagingInput.setSize (1, stagingSize);
        workBuffer.setSize (1, stagingSize);
        stagingOutput.setSize (1, backgroundMode ? blockSize : 0);
        stepDone.store (0);

        buildSpectrumList (inputSpectra, numInputSegments, 2 * fftSize);
        buildSpectrumList (impulseSpectra, numSegments, 2 * fftSize);

        {
            // A transform of our own: the partitions are prepared once, here.
            const FFT partitionTransform (order);

            for (int k = 0; k < numSegments; ++k)
            {
                auto& partition = impulseSpectra[(size_t) k];
                partition.clear();
                auto* data = partition.getWritePointer (0);

                // Partition 0 starts as a unit sample, so an empty response passes its input through.
                if (k == 0)
                    data[0] = 1.0f;

                const auto offset = k * partitionLength;
                const auto count = jmin (length - offset, partitionLength);

                if (count > 0)
                    FloatVectorOperations::copy (data, samples + offset, count);

                partitionTransform.performRealOnlyForwardTransform (data, false);
                packSpectrum (data);
            }
        }

        // Registration waits until the buffers and partitions exist, because the worker may reach
        // this object from here on.
        if (backgroundMode && useThread)
        {
            if (sharedThread != nullptr)
            {
                ownedWorker.reset();
                sharedWorker = sharedThread;
                sharedWorker->addClient (this);
            }
            else
            {
                ownedWorker = std::make_unique<ConvolverBackgroundThread>();
                ownedWorker->addClient (this);
                ownedWorker->startThread (Thread::Priority::highest);
            }

            doneEvent.signal();
        }

        reset();
    }

    ConvolutionEngine::~ConvolutionEngine()
    {
        detachFromWorker();
    }

    void ConvolutionEngine::detachFromWorker()
    {
        // The worker may be inside a step of ours: an owned one is stopped (it
        // finishes the step first), a shared one forgets us once the step is over.
        ownedWorker.reset();

        if (sharedWorker != nullptr)
        {
            sharedWorker->removeClient (this);
            sharedWorker = nullptr;
        }
    }

    void ConvolutionEngine::reset() noexcept
    {
        inputBuffer.clear();
        outputBuffer.clear();
        accumulationBuffer.clear();
        overlapBuffer.clear();

        for (auto& spectrum : inputSpectra)
            spectrum.clear();

        currentSegment = 0;
        inputPosition = 0;
        sampleBudget = 0;

        if (backgroundMode)
        {
            stagingInput.clear();
            workBuffer.clear();
            stagingOutput.clear();

            auto* work = workBuffer.getWritePointer (0);
            beginBlock (dsp::AudioBlock<float> (&work, 1, (size_t) (blockSize / 2)), blockSize / 2);
        }
        else
        {
            // Past the last stage: continueBlock() and finishBlock() find no stage to run until
            // beginBlock() starts again.
            stage = 5;
        }
    }

    // Stage 0 runs at once, since stage 2 needs the new input's spectrum. Counting starts at
    // partition 1 because partition 0 belongs to stage 2.
    void ConvolutionEngine::beginBlock (dsp::AudioBlock<float> block, int budget) noexcept
    {
        sampleBudget = budget;
        samplesSpent = 0;
        partitionsPerStep = 1;
        stage = 0;
        nextPartition = 1;

        auto* data = block.getChannelPointer (0);
        processStage (data, data, jmin (blockSize - inputPosition, (int) block.getNumSamples()));
        stage = 1;
    }

    // Stage 1 repeats until the partitions from 1 up are summed. Later chunks of the same block
    // (inputPosition not 0) pass it in one call, since the older spectra, and so their sum, have
    // not changed.
    void ConvolutionEngine::advanceStage() noexcept
    {
        if (stage == 1 && inputPosition == 0)
        {
            nextPartition += jmin (partitionsPerStep, numSegments - nextPartition);

            if (nextPartition >= numSegments)
                ++stage;
        }
        else
        {
            ++stage;
        }
    }

    void ConvolutionEngine::continueBlock (dsp::AudioBlock<float> block, int elapsed) noexcept
    {
        const auto n = (int) block.getNumSamples();

        if (stage == 1)
        {
            // Paces stage 1 by the time used. With n = 256, elapsed 64, samplesSpent 64, 41
            // segments and nextPartition 8, 128 samples remain, so share is 64 / 128 * 32 = 16 and
            // perStep 24. With no time left one partition is taken and finishBlock() does the
            // rest.
            const auto remainingTime = n - jmax (elapsed, n / 32) - samplesSpent;
            auto perStep = 1;

            if (remainingTime > 0)
            {
                const auto share = std::ceil ((double) elapsed / (double) remainingTime * (double) (numSegments - nextPartition - 1));
                perStep = jmax (1, (int) std::nearbyint (share * 1.5));
            }

            partitionsPerStep = perStep;
        }

        samplesSpent += elapsed;

        if (stage <= 4)
        {
            auto* data = block.getChannelPointer (0);
            processStage (data, data, jmin (blockSize - inputPosition, n));
            advanceStage();
        }
    }

    void ConvolutionEngine::finishBlock (dsp::AudioBlock<float> block) noexcept
    {
        samplesSpent = sampleBudget;
        const auto n = jmin (blockSize - inputPosition, (int) block.getNumSamples());

        // At the start of a block the loop may pass stage 1 twice: with 27 segments and
        // nextPartition 1 it sums 25 partitions, then the last one.
        if (stage == 1)
            partitionsPerStep = jmax (1, numSegments - nextPartition - 1);

        auto* data = block.getChannelPointer (0);

        while (stage <= 4)
        {
            processStage (data, data, n);
            advanceStage();
        }

        // Only now, because the stages above all rely on inputPosition and currentSegment staying
        // put for the chunk.
        advanceInputPosition (n);
    }

    void ConvolutionEngine::advanceInputPosition (int numSamples) noexcept
    {
        inputPosition += numSamples;

        if (inputPosition >= blockSize)
        {
            inputPosition = 0;
            // The ring runs backwards, so older blocks lie at higher indices: with 81 segments, 0
            // is followed by 80, and the block before is then found one step up, wrapped to 0.
            currentSegment = (currentSegment > 0 ? currentSegment : numInputSegments) - 1;
        }
    }

    // Works in place on half a block: workBuffer holds the input before and the output after, and
    // two steps complete a block. continueBlock() is told that the whole time has gone, so it
    // takes at most one partition and finishBlock() sums the others.
    void ConvolutionEngine::processBackgroundStep() noexcept
    {
        const auto half = blockSize / 2;
        auto* work = workBuffer.getWritePointer (0);
        const dsp::AudioBlock<float> block (&work, 1, (size_t) half);

        beginBlock (block, half);
        continueBlock (block, half);
        finishBlock (block);
    }

    void ConvolutionEngine::startBackgroundStep() noexcept
    {
        auto* worker = ownedWorker != nullptr ? ownedWorker.get() : sharedWorker;
        jassert (worker != nullptr);

        // Cleared before the release store, so that a worker taking the request at once cannot
        // have its completion wiped afterwards.
        stepDone.store (0, std::memory_order_relaxed);
        stepPending.store (1, std::memory_order_release);

        if (worker != nullptr)
            worker->notify();
    }

    bool ConvolutionEngine::serviceBackgroundStep() noexcept
    {
        // The exchange claims the request, so it runs once, and the acquire makes what was written
        // before startBackgroundStep() visible here.
        if (stepPending.exchange (0, std::memory_order_acquire) == 0)
            return false;

        processBackgroundStep();
        // The flag goes up before the event, so a waiter woken by this signal finds the step done;
        // the release publishes the contents of workBuffer.
        stepDone.store (1, std::memory_order_release);
        doneEvent.signal();
        return true;
    }

    void ConvolutionEngine::waitForBackgroundStep() noexcept
    {
        // The event may still hold the signal of an earlier step that was
        // collected without waiting: only the flag says this step is done.
        while (! isBackgroundStepDone())
            doneEvent.wait (-1);
    }

    float* ConvolutionEngine::getStagingBuffer (int index) noexcept
    {
        if (! backgroundMode)
            return nullptr;

        switch (index)
        {
            case 0:
                return stagingInput.getWritePointer (0);
            case 1:
                return workBuffer.getWritePointer (0);
            case 2:
                return stagingOutput.getWritePointer (0);
            default:
                return nullptr;
        }
    }

    void ConvolutionEngine::processStage (const float* input, float* output, int numSamples) noexcept
    {
        auto* current = inputSpectra[(size_t) currentSegment].getWritePointer (0);

        switch (stage)
        {
            case 0:
            {
                auto* in = inputBuffer.getWritePointer (0);
                // inputBuffer keeps the block's time samples so far, with zeros behind them,
                // because the transform overwrites its data. A partly filled block is transformed
                // again with each chunk.
                FloatVectorOperations::copy (in + inputPosition, input, numSamples);
                FloatVectorOperations::copy (current, in, fftSize);
                transformInputBlock (current);
                break;
            }

            case 1:
            {
                if (inputPosition != 0)
                    break;

                if (nextPartition == 1)
                    FloatVectorOperations::clear (accumulationBuffer.getWritePointer (0), fftSize + 1);

                accumulatePartitions (nextPartition, jmin (partitionsPerStep, numSegments - nextPartition));
                break;
            }

            case 2:
            {
                // Works on a copy because later chunks of this block reuse the accumulated sum,
                // while the product with partition 0 changes with each chunk.
                auto* out = outputBuffer.getWritePointer (0);
                FloatVectorOperations::copy (out, accumulationBuffer.getReadPointer (0), fftSize + 1);
                multiplyAccumulateSpectra (current, impulseSpectra.front().getReadPointer (0), out);
                break;
            }

            case 3:
            {
                auto* out = outputBuffer.getWritePointer (0);
                unpackSpectrum (out);
                transform->performRealOnlyInverseTransform (out);
                break;
            }

            case 4:
            {
                auto* out = outputBuffer.getWritePointer (0);
                FloatVectorOperations::add (out + inputPosition, overlapBuffer.getReadPointer (0, inputPosition), numSamples);
                FloatVectorOperations::copy (output, out + inputPosition, numSamples);

                if (inputPosition + numSamples == blockSize)
                    completeInputBlock();

                break;
            }

            default:
                break;
        }
    }

    // With blockSize 128 and fftSize 512 a result reaches 3 blocks past its own: the old overlap
    // from 128 on is added to output 128 to 383, then output 128 to 511 becomes overlap 0 to 383.
    // With fftSize 256 the tail is one block and nothing is left to add.
    void ConvolutionEngine::completeInputBlock() noexcept
    {
        FloatVectorOperations::clear (inputBuffer.getWritePointer (0), fftSize);

        auto* out = outputBuffer.getWritePointer (0);
        auto* overlap = overlapBuffer.getWritePointer (0);
        const auto overlapping = fftSize - 2 * blockSize;

        if (overlapping > 0)
            FloatVectorOperations::add (out + blockSize, overlap + blockSize, overlapping);

        FloatVectorOperations::copy (overlap, out + blockSize, fftSize - blockSize);
    }

    void ConvolutionEngine::transformInputBlock (float* data) const noexcept
    {
        transform->performRealOnlyForwardTransform (data, false);
        packSpectrum (data);
    }

    void ConvolutionEngine::accumulatePartitions (int start, int count) noexcept
    {
        // With 81 input spectra and 27 partitions step is 3, so from currentSegment 79 partition 1
        // meets index 82 - 81 = 1. The walk starts at partition 1 on each call, so that index is
        // right once start is reached.
        const auto step = numInputSegments / numSegments;
        auto index = currentSegment;
        auto* accumulation = accumulationBuffer.getWritePointer (0);
        int done = 0;

        for (int i = 1; i < numSegments && done < count; ++i)
        {
            index += step;

            if (index >= numInputSegments)
                index -= numInputSegments;

            if (i >= start)
            {
                multiplyAccumulateSpectra (inputSpectra[(size_t) index].getReadPointer (0),
                                           impulseSpectra[(size_t) i].getReadPointer (0),
                                           accumulation);
                ++done;
            }
        }
    }

    // Packed: real parts of bins 0..h-1, then 0, then the imaginary parts of bins
    // 1..h-1, then the real part of bin h at index F (h = F/2).
    void ConvolutionEngine::packSpectrum (float* data) const noexcept
    {
        const auto n = fftSize;
        const auto h = n / 2;

        // Each read at 2k lies at or ahead of the write at k, so nothing is lost in place. For n =
        // 8, data[5] later comes from -data[15], while data[8], the real part of bin 4, already
        // has its final place.
        for (int k = 0; k < h; ++k)
            data[k] = data[2 * k];

        data[h] = 0.0f;

        // The conjugate half holds bin k's imaginary part negated, away from what is overwritten.
        for (int k = 1; k < h; ++k)
            data[h + k] = -data[2 * (n - k) + 1];
    }

    void ConvolutionEngine::unpackSpectrum (float* data) const noexcept
    {
        const auto n = fftSize;
        const auto h = n / 2;

        // The upper half is filled first, beyond the packed values, because writing the lower half
        // would overwrite parts still to be read. For n = 8, bin 1's real part goes from data[1]
        // to data[14], then down to data[2].
        for (int k = 1; k < h; ++k)
        {
            data[2 * (n - k)] = data[k];
            data[2 * (n - k) + 1] = -data[h + k];
        }

        // Bin 0 has no imaginary part. This has to follow the loop above, which reads bin 1's real
        // part from data[1].
        data[1] = 0.0f;

        for (int k = 1; k < h; ++k)
        {
            data[2 * k] = data[2 * (n - k)];
            data[2 * k + 1] = -data[2 * (n - k) + 1];
        }
    }

    void ConvolutionEngine::multiplyAccumulateSpectra (const float* input, const float* partition, float* output) const noexcept
    {
        const auto n = fftSize;
        const auto h = n / 2;

        // Complex products on split parts, (ac - bd) and (ad + bc): 1 + 2i times 3 + 4i adds -5
        // and 10. The zero at index h keeps bin 0 real, and bin h, also real, gets its own product
        // at index n.
        FloatVectorOperations::addWithMultiply (output, input, partition, h);
        FloatVectorOperations::subtractWithMultiply (output, input + h, partition + h, h);
        FloatVectorOperations::addWithMultiply (output + h, input, partition + h, h);
        FloatVectorOperations::addWithMultiply (output + h, input + h, partition, h);
        output[n] += input[n] * partition[n];
    }

} // namespace varo
} // namespace juce

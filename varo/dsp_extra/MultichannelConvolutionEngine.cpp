/*
 * Convolves each channel with its impulse response in place, splitting a long response into a
 * head, computed at once, and a tail, computed in larger steps that may run on a worker. process
 * feeds the head directly and gathers the same input in half-head pieces; at each full piece,
 * completeTailStep publishes the previous tail result and startTailStep hands over the new input.
 * A piece thus returns exactly one head length after it came in, which is where the tail begins in
 * the response. The tail channels share one fill position and advance together.
 */
#include "varo/dsp_extra/MultichannelConvolutionEngine.h"

#include "varo/dsp_extra/ConvolverBackgroundThread.h"

namespace juce
{
namespace varo
{

    namespace
    {
        // Takes the pointer by reference because AudioBlock keeps the address of the channel
        // pointer array, here the caller's variable. That variable must outlive the block and stay
        // unchanged while the block is in use.
        dsp::AudioBlock<float> singleChannelBlock (float*& samples, int numSamples) noexcept
        {
            return dsp::AudioBlock<float> (&samples, 1, (size_t) numSamples);
        }
    } // namespace

    MultichannelConvolutionEngine::MultichannelConvolutionEngine (const AudioBuffer<float>& impulse,
                                                                  int maximumBlockSize,
                                                                  int headBlockSize,
                                                                  int numChannels,
                                                                  int head,
                                                                  int requestedMode,
                                                                  ConvolverBackgroundThread* sharedThread)
    {
        const auto impulseChannels = impulse.getNumChannels();
        impulseLength = impulseChannels > 0 ? impulse.getNumSamples() : 0;
        blockSize = jmax (1, maximumBlockSize);
        channelCount = jmax (0, numChannels);
        // Modes outside 0 to 3 become 0. Mode 0 spreads a tail step over the calls, 1 runs it in
        // one go when it is due, 2 gives it to a worker, and 3 has no tail at all.
        mode = requestedMode >= 0 && requestedMode <= 3 ? requestedMode : 0;
        // A head of 1000 becomes 1024. Zero or less means no split, and the head engines take the
        // whole response.
        headSize = head > 0 ? jmax (2, (int) nextPowerOfTwo (head)) : 0;

        // A block as long as half the head would start a tail step and need its result by the next
        // call or sooner, leaving no time in between. With a head of 1024, blocks of 512 force
        // mode 0 and blocks of 256 do not.
        if (blockSize >= headSize / 2 && mode != 3)
            mode = 0;

        const auto channelData = [&] (int channel) -> const float*
        {
            // Channels reuse the response's channels in turn: a mono response serves all of them,
            // a stereo one alternates. Without channels the pointer is null and impulseLength is
            // 0.
            return impulseChannels > 0 ? impulse.getReadPointer (channel % impulseChannels) : nullptr;
        };

        headEngines.reserve ((size_t) channelCount);

        if (headSize != 0 && mode != 3)
        {
            const auto headLength = jmin (headSize, impulseLength);

            for (int i = 0; i < channelCount; ++i)
                headEngines.push_back (std::make_unique<ConvolutionEngine> (channelData (i), headLength, headBlockSize));

            // A tail exists only if the response outlasts the head, so headLength equals headSize
            // in here. Otherwise tailEngines stays empty, which is what process tests for.
            if (headLength < impulseLength)
            {
                const bool background = mode == 1 || mode == 2;
                const bool useThread = mode == 2;
                tailEngines.reserve ((size_t) channelCount);

                for (int i = 0; i < channelCount; ++i)
                    tailEngines.push_back (std::make_unique<ConvolutionEngine> (channelData (i) + headLength,
                                                                                impulseLength - headLength,
                                                                                headSize,
                                                                                background,
                                                                                useThread,
                                                                                useThread ? sharedThread : nullptr));

                // Half the head, since a piece waits one half while being gathered and another
                // while being computed, which adds up to the headSize samples the tail skips.
                tailHalf = headSize / 2;
                tailStaging.resize ((size_t) channelCount);

                // Three rows per channel for input, work and output: channel 2 uses rows 6, 7 and
                // 8. The staging pointers refer into this buffer, so it must not be resized
                // afterwards.
                if (! background)
                    ownStaging.setSize (3 * channelCount, tailHalf);

                for (int i = 0; i < channelCount; ++i)
                {
                    auto& staging = tailStaging[(size_t) i];
                    auto& tail = *tailEngines[(size_t) i];

                    if (background)
                    {
                        // These buffers belong to the tail engine, so the pointers are valid only
                        // as long as it lives.
                        staging.input = tail.getStagingBuffer (0);
                        staging.work = tail.getStagingBuffer (1);
                        staging.output = tail.getStagingBuffer (2);
                    }
                    else
                    {
                        staging.input = ownStaging.getWritePointer (3 * i);
                        staging.work = ownStaging.getWritePointer (3 * i + 1);
                        staging.output = ownStaging.getWritePointer (3 * i + 2);
                    }
                }
            }
        }
        else
        {
            for (int i = 0; i < channelCount; ++i)
                headEngines.push_back (std::make_unique<ConvolutionEngine> (channelData (i), impulseLength, headBlockSize));
        }

        reset();
    }

    MultichannelConvolutionEngine::~MultichannelConvolutionEngine()
    {
        // The tails detach from their workers first (waiting for a running step), then the heads go.
        tailEngines.clear();
        headEngines.clear();
    }

    // Null when there is no tail. The channel is not checked otherwise and must be below the
    // channel count.
    ConvolutionEngine* MultichannelConvolutionEngine::getTailEngine (int channel) const noexcept
    {
        return tailEngines.empty() ? nullptr : tailEngines[(size_t) channel].get();
    }

    void MultichannelConvolutionEngine::reset() noexcept
    {
        // A worker may still be inside a step: the engine is its until the step is done.
        for (size_t i = 0; i < tailStaging.size(); ++i)
            if (tailStaging[i].inFlight && mode == 2)
                tailEngines[i]->waitForBackgroundStep();

        for (auto& engine : headEngines)
            engine->reset();

        for (auto& engine : tailEngines)
            engine->reset();

        for (auto& staging : tailStaging)
        {
            FloatVectorOperations::clear (staging.input, tailHalf);
            FloatVectorOperations::clear (staging.work, tailHalf);
            FloatVectorOperations::clear (staging.output, tailHalf);
            // With the flag down, the first completeTailStep after a reset returns early and the
            // tail output stays silent until a real result exists.
            staging.inFlight = false;
        }

        tailFill = 0;
    }

    // Cuts the samples where the engine's block ends: with blocks of 64 and the position at 48,
    // 100 samples become 16, 64 and 20. The engine has to leave a full position behind after
    // finishBlock, or count would be 0 and the loop would not end.
    void MultichannelConvolutionEngine::processHead (ConvolutionEngine& engine, float* samples, int numSamples) noexcept
    {
        while (numSamples > 0)
        {
            const auto count = jmin (numSamples, engine.getBlockSize() - engine.getInputPosition());
            const auto block = singleChannelBlock (samples, count);

            engine.beginBlock (block, count);
            engine.finishBlock (block);

            // Must follow finishBlock, because the block refers to this very pointer.
            samples += count;
            numSamples -= count;
        }
    }

    // Brings the step in flight to its end, whichever way the mode runs it. In each case the
    // result is then in the work buffer, from which it is copied for playback over the next half.
    void MultichannelConvolutionEngine::completeTailStep (int channel) noexcept
    {
        auto& staging = tailStaging[(size_t) channel];
        auto& tail = *tailEngines[(size_t) channel];

        if (! staging.inFlight)
            return;

        if (mode == 2)
        {
            // Blocks the calling thread if the worker has not finished.
            tail.waitForBackgroundStep();
        }
        else if (mode == 1)
        {
            tail.processBackgroundStep();
        }
        else
        {
            tail.finishBlock (singleChannelBlock (staging.work, tailHalf));
        }

        FloatVectorOperations::copy (staging.output, staging.work, tailHalf);
        staging.inFlight = false;
    }

    // Must come after completeTailStep, as it overwrites the work buffer holding the previous
    // result. In mode 1 it only copies and sets the flag; the computing waits until the next
    // completion.
    void MultichannelConvolutionEngine::startTailStep (int channel) noexcept
    {
        auto& staging = tailStaging[(size_t) channel];
        auto& tail = *tailEngines[(size_t) channel];

        FloatVectorOperations::copy (staging.work, staging.input, tailHalf);

        if (mode == 2)
            tail.startBackgroundStep();
        else if (mode == 0)
            tail.beginBlock (singleChannelBlock (staging.work, tailHalf), tailHalf);

        staging.inFlight = true;
    }

    void MultichannelConvolutionEngine::process (const dsp::AudioBlock<float>& block) noexcept
    {
        const auto numSamples = (int) block.getNumSamples();
        // Block channels beyond the engine's own are left unprocessed.
        const auto numChannels = jmin ((int) block.getNumChannels(), channelCount);

        if (tailEngines.empty())
        {
            for (int ch = 0; ch < numChannels; ++ch)
                processHead (*headEngines[(size_t) ch], block.getChannelPointer ((size_t) ch), numSamples);

            return;
        }

        for (int position = 0; position < numSamples;)
        {
            // Never crosses the end of a half: with halves of 512 and 500 already gathered, 100
            // samples are handled as 12 and 88.
            const auto count = jmin (numSamples - position, tailHalf - tailFill);

            for (int ch = 0; ch < channelCount; ++ch)
            {
                auto& staging = tailStaging[(size_t) ch];

                if (ch >= numChannels)
                {
                    // Missing channels feed silence to their tails, so that these keep stepping
                    // with the others and old input is not convolved again. Their heads are not
                    // run.
                    FloatVectorOperations::clear (staging.input + tailFill, count);
                    continue;
                }

                auto* samples = block.getChannelPointer ((size_t) ch) + position;
                // The dry input has to be saved first, because processHead overwrites it; the
                // finished tail is then added to the head's output.
                FloatVectorOperations::copy (staging.input + tailFill, samples, count);
                processHead (*headEngines[(size_t) ch], samples, count);
                FloatVectorOperations::add (samples, staging.output + tailFill, count);
            }

            if (mode == 0)
            {
                for (int ch = 0; ch < channelCount; ++ch)
                {
                    auto& staging = tailStaging[(size_t) ch];

                    // The counts passed during one half add up to tailHalf, which lets a step
                    // advance along with the input instead of all at the boundary.
                    if (staging.inFlight)
                        tailEngines[(size_t) ch]->continueBlock (singleChannelBlock (staging.work, tailHalf), count);
                }
            }

            tailFill += count;
            position += count;

            if (tailFill == tailHalf)
            {
                tailFill = 0;

                for (int ch = 0; ch < channelCount; ++ch)
                {
                    // Complete before start, for each channel: the input gathered in samples 0 to
                    // 511 is started at 512, completed at 1024 and heard from there, with a head
                    // of 1024.
                    completeTailStep (ch);
                    startTailStep (ch);
                }
            }
        }
    }

} // namespace varo
} // namespace juce

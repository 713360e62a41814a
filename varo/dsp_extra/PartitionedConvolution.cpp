/*
 * Connects three parties: callers that post impulse responses, a worker that builds engines from
 * them, and the audio thread that runs the engines. A load becomes a command with a weak reference
 * to the builder; the finished engine waits in the builder's slot until process() takes it. The
 * engine it replaces moves to previous, runs beside the new one through the crossfade, and then
 * goes back through the queue to be destroyed. The engine pointers have no lock, so prepare(),
 * reset() and process() must not overlap. Until prepare() has run, process() leaves the audio
 * unconvolved.
 */
#include "varo/dsp_extra/PartitionedConvolution.h"

#include "varo/dsp_extra/EngineCrossfader.h"

namespace juce
{
namespace varo
{

    namespace
    {
        /** What the commands reach the builder through; they hold it weakly, so a
        command left in a shared queue does nothing once its front end is gone.
    */
        struct EngineQueue
        {
            EngineQueue (int headSize, int engineMode) : builder (headSize, engineMode) {}

            ConvolutionEngineBuilder builder;
        };

        // Moves the samples out of response, so the caller's buffer must not be used for them
        // afterwards. The options travel by position, several of them plain ints, so their order
        // here has to follow setImpulseResponse().
        void loadBuffer (ConvolutionEngineBuilder& builder, AudioBuffer<float>& response, double rate, const ImpulseResponseOptions& options)
        {
            ImpulseResponseWithRate withRate;
            withRate.buffer = std::move (response);
            withRate.sampleRate = rate;
            builder.setImpulseResponse (std::move (withRate),
                                        options.trim,
                                        options.maxLength,
                                        options.normalisationMode,
                                        options.minimumPhase,
                                        options.resamplingQuality,
                                        options.targetLoudness);
        }
    } // namespace

    // State shared by the public methods. The worker reaches engineQueue through its commands,
    // while previous, current and maximumBlockSize belong to the thread that prepares and
    // processes.
    struct PartitionedConvolution::Impl
    {
        Impl (int headSize, int engineMode, ConvolutionCommandQueue* sharedQueue)
        {
            if (sharedQueue != nullptr)
            {
                // A shared queue is neither owned nor started here: it has to outlive this object,
                // and its owner has to run its worker.
                queue = sharedQueue;
            }
            else
            {
                ownedQueue = std::make_unique<ConvolutionCommandQueue>();
                ownedQueue->startThread();
                queue = ownedQueue.get();
            }

            // Shared ownership lets commands hold weak references, and lets a running load keep
            // the builder alive for its own duration.
            engineQueue = std::make_shared<EngineQueue> (headSize, engineMode);
        }

        // With a shared queue ownedQueue is null and nothing is waited for; a load in progress
        // then holds its own reference to the EngineQueue, which goes when that load ends.
        ~Impl()
        {
            // The worker finishes the command it runs (it may be building with our builder) before anything goes.
            ownedQueue.reset();
            previous.reset();
            current.reset();
            engineQueue.reset();
        }

        /** Posts the command makeCommand() builds; it is not called when the queue is full. */
        template <typename MakeCommand>
        bool post (MakeCommand&& makeCommand)
        {
            return queue->emplace (std::forward<MakeCommand> (makeCommand));
        }

        /** Hands the previous engine to the worker; keeps it when the queue cannot take it now. */
        bool retirePrevious() noexcept
        {
            if (previous == nullptr)
                return true;

            // The move out of previous happens inside the factory, which runs once the queue has
            // room. A refused post therefore leaves previous intact for another try.
            return queue->emplaceFromAudioThread ([this]
                                                  { return ConvolutionCommandQueue::Command ([engine = std::move (previous)]() mutable
                                                                                             { engine.reset(); }); });
        }

        /** A command that gives the builder to load() on the worker while this front end lives. */
        template <typename Load>
        ConvolutionCommandQueue::Command makeLoad (Load&& load) noexcept
        {
            std::weak_ptr<EngineQueue> target = engineQueue;

            return ConvolutionCommandQueue::Command ([target, load = std::forward<Load> (load)]() mutable
                                                     {
                                                         // The locked pointer lives until load() returns, so
                                                         // the builder cannot disappear halfway through a
                                                         // build.
                                                         if (auto locked = target.lock())
                                                             load (locked->builder); });
        }

        /** A command that moves the buffer in and gives it to the builder on the worker. */
        ConvolutionCommandQueue::Command makeBufferLoad (AudioBuffer<float>& response, double rate, const ImpulseResponseOptions& options) noexcept
        {
            // The buffer is moved when this function runs, not when the command does. The lambda
            // is mutable because loadBuffer() moves the samples on again.
            return makeLoad ([buffer = std::move (response), rate, options] (ConvolutionEngineBuilder& builder) mutable
                             { loadBuffer (builder, buffer, rate, options); });
        }

        // Points at ownedQueue or at the shared queue; posting code uses this pointer and need not
        // know which.
        ConvolutionCommandQueue* queue = nullptr;
        std::unique_ptr<ConvolutionCommandQueue> ownedQueue;
        std::shared_ptr<EngineQueue> engineQueue;
        // previous is the engine fading out, or one still waiting for room in the queue; current
        // produces the wet signal. Both may be null.
        std::unique_ptr<MultichannelConvolutionEngine> previous, current;
        EngineCrossfader crossfader;
        // Zero until prepare(); process() uses it as its step, so a value below 1 must not reach
        // the loop there.
        int maximumBlockSize = 0;
    };

    PartitionedConvolution::PartitionedConvolution (int headSize, int engineMode, ConvolutionCommandQueue* sharedQueue)
        : impl (std::make_unique<Impl> (headSize, engineMode, sharedQueue))
    {
        impl->crossfader.setTimes (defaultRampSeconds, defaultHoldSeconds);
    }

    PartitionedConvolution::~PartitionedConvolution() = default;

    void PartitionedConvolution::prepare (const dsp::ProcessSpec& spec)
    {
        dryWet.prepare (spec);

        {
            // Loads posted before this call take effect in it: after the one the
            // worker may be running, the rest run here, in order.
            const ScopedLock lock (impl->queue->getLock());
            // With a shared queue this also runs commands that other front ends have posted, on
            // the calling thread.
            impl->queue->popAll();
        }

        impl->crossfader.prepare (spec);
        impl->maximumBlockSize = (int) spec.maximumBlockSize;

        // The engine comes back directly instead of through the slot, so it is in place for the
        // first block and starts without a crossfade. The engine it replaces is freed here, on the
        // preparing thread.
        impl->current = impl->engineQueue->builder.setSpecification (spec);
        impl->previous.reset();
        active = true;
    }

    // An engine waiting in the builder's slot stays there and is picked up by a later process()
    // call.
    void PartitionedConvolution::reset() noexcept
    {
        dryWet.reset();
        impl->crossfader.reset();

        if (impl->current != nullptr)
            impl->current->reset();

        // Comes after the crossfader's reset: if the queue is full, process() finds previous set
        // with no fade running, and posts it again.
        impl->retirePrevious();
    }

    void PartitionedConvolution::process (const dsp::ProcessContextReplacing<float>& context) noexcept
    {
        auto& block = context.getOutputBlock();

        if (context.usesSeparateInputAndOutputBlocks())
            block.copyFrom (context.getInputBlock());

        if (! active || impl->maximumBlockSize < 1)
            return;

        auto& d = *impl;

        // Longer blocks than prepared for go through in pieces of the prepared size.
        for (size_t start = 0; start < block.getNumSamples(); start += (size_t) d.maximumBlockSize)
        {
            // For example, 1200 samples with a prepared size of 512 run as pieces of 512, 512 and
            // 176.
            const auto piece = block.getSubBlock (start, jmin ((size_t) d.maximumBlockSize, block.getNumSamples() - start));

            // Tries again to hand over an engine that the queue refused earlier.
            if (d.previous != nullptr && ! d.crossfader.isCrossfading())
                d.retirePrevious();

            // There is room for one outgoing engine. While previous is occupied, a new engine
            // stays in the slot, so no fade is cut short and no engine is freed on this thread.
            if (d.previous == nullptr && ! d.crossfader.isCrossfading())
            {
                if (auto fresh = d.engineQueue->builder.getEngineSlot().take())
                {
                    // Without a current engine there is nothing to fade from, and the new one
                    // takes over at once.
                    if (d.current != nullptr)
                    {
                        d.previous = std::move (d.current);
                        d.crossfader.start();
                    }

                    d.current = std::move (fresh);
                }
            }

            // Must precede the convolution, which overwrites the piece in place.
            dryWet.pushDrySamples (piece);

            // Kept for the whole piece, because the crossfader may finish inside it and the old
            // engine's output still has to be mixed in.
            const bool fading = d.previous != nullptr && d.crossfader.isCrossfading();
            auto& mix = d.crossfader.getMixBuffer();
            const auto mixBlock = dsp::AudioBlock<float> (mix)
                                      .getSubBlock (0, piece.getNumSamples())
                                      .getSubsetChannelBlock (0, jmin ((size_t) mix.getNumChannels(), piece.getNumChannels()));

            if (fading)
            {
                // The old engine needs the same input as the new one, so the copy is taken before
                // current overwrites the piece.
                mixBlock.copyFrom (piece);
                d.previous->process (mixBlock);
            }

            if (d.current != nullptr)
                d.current->process (piece);

            if (fading)
            {
                // The mix ends up in piece, which then carries the wet signal into the dry/wet
                // stage.
                d.crossfader.process (mixBlock, piece);

                // Retiring in the piece that ends the fade frees previous, so a waiting engine can
                // start at the next piece.
                if (! d.crossfader.isCrossfading())
                    d.retirePrevious();
            }

            dryWet.mixWetSamples (piece, context.isBypassed);
        }
    }

    // True means posted, not loaded: a file that cannot be read does not show in the result. File
    // and options are captured by value because the command outlives this call.
    bool PartitionedConvolution::loadImpulseResponse (const File& file, const ImpulseResponseOptions& options)
    {
        return impl->post ([&]
                           { return impl->makeLoad ([file, options] (ConvolutionEngineBuilder& builder)
                                                    { loadImpulseResponseFromFile (builder,
                                                                                   file,
                                                                                   options.trim,
                                                                                   options.maxLength,
                                                                                   options.normalisationMode,
                                                                                   options.minimumPhase,
                                                                                   options.resamplingQuality,
                                                                                   options.targetLoudness); }); });
    }

    bool PartitionedConvolution::loadImpulseResponse (const void* data, size_t size, const ImpulseResponseOptions& options)
    {
        // The bytes are copied before the call returns, so the caller may free them at once. A
        // null pointer gives an empty block whatever the size. The command shares the block
        // instead of copying it again.
        auto copy = std::make_shared<const MemoryBlock> (data, data != nullptr ? size : 0);

        return impl->post ([&]
                           { return impl->makeLoad ([copy, options] (ConvolutionEngineBuilder& builder)
                                                    { loadImpulseResponseFromMemory (builder,
                                                                                     copy->getData(),
                                                                                     copy->getSize(),
                                                                                     options.trim,
                                                                                     options.maxLength,
                                                                                     options.normalisationMode,
                                                                                     options.minimumPhase,
                                                                                     options.resamplingQuality,
                                                                                     options.targetLoudness); }); });
    }

    // If the queue is full, the factory is not called and the response keeps its samples despite
    // being passed as an rvalue.
    bool PartitionedConvolution::loadImpulseResponse (AudioBuffer<float>&& response, double rate, const ImpulseResponseOptions& options)
    {
        return impl->post ([&]
                           { return impl->makeBufferLoad (response, rate, options); });
    }

    bool PartitionedConvolution::loadImpulseResponseFromAudioThread (AudioBuffer<float>& response, double rate, const ImpulseResponseOptions& options) noexcept
    {
        return impl->queue->emplaceFromAudioThread ([&]
                                                    { return impl->makeBufferLoad (response, rate, options); });
    }

    void PartitionedConvolution::setCrossfadeTimes (double rampSeconds, double holdSeconds) noexcept
    {
        impl->crossfader.setTimes (rampSeconds, holdSeconds);
    }

    bool PartitionedConvolution::isCrossfading() const noexcept
    {
        return impl->crossfader.isCrossfading();
    }

    // Looks at the whole queue, so retired engines and, in a shared queue, other front ends'
    // commands count too. False does not mean the new engine is in use: it may still wait in the
    // slot.
    bool PartitionedConvolution::isLoadPending() const noexcept
    {
        return impl->queue->isPending();
    }

    int PartitionedConvolution::getHoldSamples() const noexcept
    {
        return impl->crossfader.getHoldSamples();
    }

    // Null while there is no engine. The pointer can dangle after a later process() or prepare(),
    // since either may replace the engine.
    const MultichannelConvolutionEngine* PartitionedConvolution::getCurrentEngine() const noexcept
    {
        return impl->current.get();
    }

} // namespace varo
} // namespace juce

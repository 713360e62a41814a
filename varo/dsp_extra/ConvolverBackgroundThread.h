#pragma once

#include <juce_core/juce_core.h>

#include <mutex>
#include <vector>

namespace juce
{
namespace varo
{

    class ConvolutionEngine;

    /** The worker that runs the background steps of convolution engines: one
    thread named "Convolution", woken through notify(), serving its clients in
    registration order.

    A client's pending flag lives in the engine as an atomic (set by the audio
    side with release, taken here with acquire), so raising it never reads the
    client list. The list is guarded by a mutex that the worker holds while it
    runs a step: removeClient() therefore waits until the engine is no longer in
    use. Engines are not owned.

    Destruction asks the thread to exit and waits for it without a time-out (a
    step is short and must not be cut off holding engine state).

    Threads: addClient() and removeClient() allocate or wait: they belong to
    the threads that build and destroy engines, never the audio thread. A
    shared worker must outlive the engines it serves.
*/
    class ConvolverBackgroundThread : public Thread
    {
    public:
        ConvolverBackgroundThread();
        ~ConvolverBackgroundThread() override;

        /** Appends the engine unless it is already served. */
        void addClient (ConvolutionEngine* engine);

        /** Stops serving the engine; returns once no step of it is running. */
        void removeClient (ConvolutionEngine* engine);

        int getNumClients() const;

        void run() override;

    private:
        mutable std::mutex clientLock;
        std::vector<ConvolutionEngine*> clients;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ConvolverBackgroundThread)
    };

} // namespace varo
} // namespace juce

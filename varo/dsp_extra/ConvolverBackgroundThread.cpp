/*
 * Sleeps until notified, then offers each registered engine a turn while holding the client lock,
 * so the list cannot change during a pass.
 */
#include "varo/dsp_extra/ConvolverBackgroundThread.h"

#include "varo/dsp_extra/ConvolutionEngine.h"

#include <algorithm>

namespace juce
{
namespace varo
{

    ConvolverBackgroundThread::ConvolverBackgroundThread() : Thread ("Convolution")
    {
    }

    ConvolverBackgroundThread::~ConvolverBackgroundThread()
    {
        // The flag goes up before the wake-up, so the sleeping loop finds it set and leaves.
        signalThreadShouldExit();
        notify();
        stopThread (-1);

        const std::lock_guard<std::mutex> lock (clientLock);
        clients.clear();
        clients.shrink_to_fit();
    }

    void ConvolverBackgroundThread::addClient (ConvolutionEngine* engine)
    {
        const std::lock_guard<std::mutex> lock (clientLock);

        if (std::find (clients.begin(), clients.end(), engine) == clients.end())
            clients.push_back (engine);
    }

    void ConvolverBackgroundThread::removeClient (ConvolutionEngine* engine)
    {
        const std::lock_guard<std::mutex> lock (clientLock);
        clients.erase (std::remove (clients.begin(), clients.end(), engine), clients.end());
    }

    int ConvolverBackgroundThread::getNumClients() const
    {
        const std::lock_guard<std::mutex> lock (clientLock);
        return (int) clients.size();
    }

    void ConvolverBackgroundThread::run()
    {
        while (! threadShouldExit())
        {
            // A notify() that arrives during a pass stays signalled, so this returns at once and
            // another pass follows. Several may merge into one wake-up, which is why the pass asks
            // each client.
            wait (-1);

            const std::lock_guard<std::mutex> lock (clientLock);

            for (auto* client : clients)
            {
                if (threadShouldExit())
                    break;

                client->serviceBackgroundStep();
            }
        }
    }

} // namespace varo
} // namespace juce

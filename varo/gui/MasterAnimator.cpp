#include "varo/gui/MasterAnimator.h"

namespace juce
{
namespace varo
{
    MasterAnimator::MasterAnimator() = default;

    MasterAnimator::~MasterAnimator()
    {
        // Waits for a running tick, so none can post an update after this.
        stopTimer();
        cancelPendingUpdate();
        components.clear();
    }

    void MasterAnimator::hiResTimerCallback()
    {
        triggerAsyncUpdate();
    }

    void MasterAnimator::handleAsyncUpdate()
    {
        // By index, so that a change to the list made from inside an update cannot break the walk.
        for (int i = 0; i < components.size(); ++i)
        {
            if (auto* meter = components.getReference (i).getComponent())
            {
                meter->updateFromFifo();
                meter->repaint();
            }
        }
    }
} // namespace varo
} // namespace juce

#include "Oversampling.h"

namespace juce
{
namespace varo
{

    Oversampling::~Oversampling()
    {
        stages.clear (true);
        buffer.setSize (0, 0);
    }

} // namespace varo
} // namespace juce

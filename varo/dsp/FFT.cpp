/*
 * Picks a transform engine for an order and forwards the transform calls to the instance that
 * engine made. Engines enter one shared list, sorted by descending priority, as their static
 * objects are constructed. Each FFT constructor walks that list and owns the first instance it is
 * given; if there is none, the pointer stays null and the transforms leave the caller's data
 * untouched.
 */
#include "varo/dsp/FFT.h"

#include <algorithm>
#include <limits>
#include <vector>

#include "varo/dsp/FFTFallback.h"
#include "varo/dsp/OouraFFT.h"

namespace juce
{
namespace varo
{

    namespace
    {
        // A function-local static: engines register from static initialisers in any
        // translation unit, and this list must exist before the first of them runs.
        std::vector<FFT::Engine*>& getEngineList()
        {
            static std::vector<FFT::Engine*> engines;
            return engines;
        }
    } // namespace

    FFT::Engine::Engine (int priorityToUse) : priority (priorityToUse)
    {
        // The priority member is already set at this point, as the sort needs; engines of equal
        // priority keep their order of registration.
        auto& list = getEngineList();
        list.push_back (this);
        std::stable_sort (list.begin(), list.end(), [] (const Engine* a, const Engine* b)
                          { return a->priority > b->priority; });
    }

    namespace
    {
        FFT::Instance* createFirstInstance (int order, int maximumPriority)
        {
            // 30 is the highest order whose size, 1 << order, still fits a 32-bit int.
            if (order < 0 || order > 30)
                return nullptr;

            for (auto* engine : getEngineList())
                if (engine->priority <= maximumPriority)
                    if (auto* instance = engine->create (order))
                        return instance;

            return nullptr;
        }

        // Registered in the reverse of priority order on purpose: the list sorts itself.
        FFT::EngineImpl<FFTFallback> fallbackEngine (-1);
        FFT::EngineImpl<OouraFFT> preferredEngine (2);
    } // namespace

    FFT::FFT (int order) : FFT (order, std::numeric_limits<int>::max()) {}

    // An order outside 0 to 30 gives size 0 and no engine. With maximumPriority -1 the engine
    // registered at 2 is passed over and the fallback is reached.
    FFT::FFT (int order, int maximumPriority)
        : engine (createFirstInstance (order, maximumPriority)), size (order >= 0 && order <= 30 ? 1 << order : 0)
    {
    }

    // A moved-from object keeps its size but not its engine, so its transforms do nothing.
    FFT::FFT (FFT&&) noexcept = default;
    FFT& FFT::operator= (FFT&&) noexcept = default;
    FFT::~FFT() = default;

    void FFT::perform (const Complex* input, Complex* output, bool inverse) const noexcept
    {
        if (engine != nullptr)
            engine->perform (input, output, inverse);
    }

    void FFT::performRealOnlyForwardTransform (float* data, bool onlyCalculateNonNegativeFrequencies) const noexcept
    {
        if (engine != nullptr)
            engine->performRealOnlyForwardTransform (data, onlyCalculateNonNegativeFrequencies);
    }

    void FFT::performRealOnlyInverseTransform (float* data) const noexcept
    {
        if (engine != nullptr)
            engine->performRealOnlyInverseTransform (data);
    }

} // namespace varo
} // namespace juce

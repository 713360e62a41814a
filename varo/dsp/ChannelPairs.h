#pragma once

#include <juce_dsp/juce_dsp.h>

#include <type_traits>

namespace juce
{
namespace varo
{
    namespace detail
    {
        /** Runs process (channels, numSamples, firstChannel, count) over a block's
        channels two at a time, then once more for an odd last channel; count is
        a std::integral_constant<int, 2 or 1>. Two recursions in one loop fill
        each other's latency gaps, where one alone would wait on itself.
    */
        template <typename Process>
        void forChannelPairs (const dsp::AudioBlock<float>& block, Process&& process) noexcept
        {
            const auto numSamples = (int) block.getNumSamples();
            const auto numChannels = block.getNumChannels();
            size_t ch = 0;

            for (; ch + 1 < numChannels; ch += 2)
            {
                float* const pair[] = { block.getChannelPointer (ch), block.getChannelPointer (ch + 1) };
                process (pair, numSamples, ch, std::integral_constant<int, 2> {});
            }

            if (ch < numChannels)
            {
                float* const single[] = { block.getChannelPointer (ch) };
                process (single, numSamples, ch, std::integral_constant<int, 1> {});
            }
        }
    } // namespace detail

} // namespace varo
} // namespace juce

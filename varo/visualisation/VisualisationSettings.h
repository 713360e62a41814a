#pragma once

namespace juce
{
namespace varo
{
    /** Timing and length settings shared by every visualiser, copied whole
        under the visualiser's settings lock.
    */
    struct VisualisationSettings
    {
        /** Display refresh rate in hertz: the timer period and the unit of a
            processing length given in milliseconds. Kept in [1, 1000].
        */
        int refreshRate = 60;
        /** inputLength is in milliseconds (else in samples). */
        bool inputLengthInMs = false;
        /** processingLength is in milliseconds (else in entries). */
        bool processingLengthInMs = false;
        /** Analysis window of the input FIFOs. */
        double inputLength = 2048.0;
        /** Window of the processing FIFOs. */
        double processingLength = 1.0;
        /** Attack time for visualisers that smooth their readouts. */
        float attackMs = 1.0f;
        /** Release time for visualisers that smooth their readouts. */
        float releaseMs = 1000.0f;
    };
} // namespace varo
} // namespace juce

#pragma once

#include "varo/dsp_extra/EngineSlot.h"
#include "varo/dsp_extra/ImpulseResponsePreparation.h"
#include "varo/dsp_extra/MultichannelConvolutionEngine.h"

#include <juce_dsp/juce_dsp.h>

#include <memory>
#include <mutex>
#include <vector>

namespace juce
{
namespace varo
{

    /** Keeps the impulse response with its preparation options and the processing
    set-up (dsp::ProcessSpec), and turns them into a MultichannelConvolutionEngine whenever
    either changes.

    A build resamples the stored response to the processing rate (at least
    11025 Hz; a response of unknown rate is taken to be at that rate), makes it
    minimum-phase if asked, normalises it and builds the engine with the
    set-up's block size and channel count. The minimum-phase transform
    and its work arrays (over a gigabyte from 288000 samples on) are freed when
    the build ends, so an instance does not hold them for its lifetime.

    Normalisation modes: 1 energy, 2 loudness (to the target, times 44100 / fs),
    3 noise loudness (noise through the response as loud as the noise), any
    other value the rate-ratio gain (source rate / fs), which keeps the level of
    a response brought to another rate. Resampling quality: 0 none, 1 linear,
    2 Lagrange, 3 and above windowed sinc.

    Defaults before anything is set: 44100 Hz, blocks of 512, two channels, a
    unit impulse (audio passes through), rate-ratio normalisation, no minimum
    phase, windowed-sinc resampling, a target of -23 LUFS.

    The lock guards the stored state only; the heavy work of a build runs
    outside it on a snapshot. A finished build enters the engine slot only if
    nothing changed meanwhile (the change that came after builds its own), so
    the slot never receives an engine for an earlier set-up.

    Threads: everything here allocates: any thread but the audio thread, which
    only takes engines from getEngineSlot().
*/
    class ConvolutionEngineBuilder
    {
    public:
        static constexpr int defaultHeadSize = 4096;
        static constexpr int defaultEngineMode = 0;

        explicit ConvolutionEngineBuilder (int headSize = defaultHeadSize, int engineMode = defaultEngineMode);
        ~ConvolutionEngineBuilder();

        /** Stores the response (fitted to maxSize, trimmed at 1e-5 when trim is 1)
        and its options, builds an engine and puts it into the slot.
    */
        void setImpulseResponse (ImpulseResponseWithRate&& response,
                                 int trim,
                                 int maxSize,
                                 int normalisationMode,
                                 int minimumPhase,
                                 int resamplingQuality,
                                 float targetLoudness);

        /** Takes a new processing set-up, drops any engine in the slot (it
        was built for the old one) and returns an engine built for the new one.
    */
        std::unique_ptr<MultichannelConvolutionEngine> setSpecification (const dsp::ProcessSpec& spec);

        /** An engine from the present state. Never null: if the response cannot be
        built (memory), an engine that passes audio through.
    */
        std::unique_ptr<MultichannelConvolutionEngine> makeEngine();

        EngineSlot& getEngineSlot() noexcept { return slot; }

        dsp::ProcessSpec getSpecification() const;

        /** The stored response (fitted and trimmed, at its source rate) and that rate. */
        AudioBuffer<float> getImpulseResponse() const;
        double getSourceSampleRate() const;

    private:
        struct Settings
        {
            dsp::ProcessSpec spec { 44100.0, 512, 2 };
            std::shared_ptr<const AudioBuffer<float>> impulse;
            double sourceRate = 0.0;
            int normalisationMode = 0, minimumPhase = 0, resamplingQuality = 3;
            float targetLoudness = -23.0f;
            int headSize = defaultHeadSize, engineMode = defaultEngineMode;
        };

        std::unique_ptr<MultichannelConvolutionEngine> build (const Settings& settings);

        mutable std::mutex lock;
        Settings settings;
        uint64 generation = 0;
        EngineSlot slot;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ConvolutionEngineBuilder)
    };

    /** Reads the file (a regular file only) and gives it to the builder. A file
    that cannot be read leaves the builder with a unit impulse, so audio passes
    through; the result says why.
*/
    Result loadImpulseResponseFromFile (ConvolutionEngineBuilder& builder,
                                        const File& file,
                                        int trim,
                                        int maxLength,
                                        int normalisationMode,
                                        int minimumPhase,
                                        int resamplingQuality,
                                        float targetLoudness);

    /** The same from a block of memory, which is read in place (not copied). */
    Result loadImpulseResponseFromMemory (ConvolutionEngineBuilder& builder,
                                          const void* data,
                                          size_t size,
                                          int trim,
                                          int maxLength,
                                          int normalisationMode,
                                          int minimumPhase,
                                          int resamplingQuality,
                                          float targetLoudness);

} // namespace varo
} // namespace juce

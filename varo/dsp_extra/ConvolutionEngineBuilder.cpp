/*
 * Turns a stored impulse response, its options and a processing set-up into convolution engines.
 * Each way of asking for an engine copies the settings under the mutex and then runs build() on
 * that private copy with the mutex released. setImpulseResponse() delivers through the slot,
 * whereas setSpecification() and makeEngine() hand the engine straight to their caller. The
 * loaders at the end reduce a file or a block of memory to a stream, and even a failed load passes
 * through setImpulseResponse(), so the builder always holds something it can build from.
 */
#include "varo/dsp_extra/ConvolutionEngineBuilder.h"

#include <cmath>
#include <filesystem>

namespace juce
{
namespace varo
{

    namespace
    {
        constexpr double lowestProcessingRate = 11025.0;

        // Relies on fitImpulseResponse() turning an empty buffer into a unit impulse. Both the
        // initial state and the out-of-memory fallback in build() use it.
        std::shared_ptr<const AudioBuffer<float>> unitImpulse()
        {
            return std::make_shared<const AudioBuffer<float>> (fitImpulseResponse ({}, 0));
        }

        Result loadFromStream (ConvolutionEngineBuilder& builder,
                               std::unique_ptr<InputStream> stream,
                               int trim,
                               int maxLength,
                               int normalisationMode,
                               int minimumPhase,
                               int resamplingQuality,
                               float targetLoudness)
        {
            // maxLength is applied while reading, which is why maxSize is passed as 0 below. The
            // response goes to the builder whether or not reading succeeded; only the returned
            // result tells the two apart.
            auto response = readImpulseResponse (std::move (stream), maxLength);
            const auto result = response.result;
            builder.setImpulseResponse (std::move (response), trim, 0, normalisationMode, minimumPhase, resamplingQuality, targetLoudness);
            return result;
        }
    } // namespace

    ConvolutionEngineBuilder::ConvolutionEngineBuilder (int headSize, int engineMode)
    {
        // Must be set from the start: build() and getImpulseResponse() dereference the pointer
        // without a null check. The source rate stays 0, which build() takes to mean the
        // processing rate.
        settings.impulse = unitImpulse();
        settings.headSize = headSize;
        settings.engineMode = engineMode;
    }

    ConvolutionEngineBuilder::~ConvolutionEngineBuilder() = default;

    void ConvolutionEngineBuilder::setImpulseResponse (ImpulseResponseWithRate&& response,
                                                       int trim,
                                                       int maxSize,
                                                       int normalisationMode,
                                                       int minimumPhase,
                                                       int resamplingQuality,
                                                       float targetLoudness)
    {
        auto fitted = fitImpulseResponse (response.buffer, maxSize);

        // Only the value 1 trims. The threshold 1e-5 is -100 dB relative to full scale.
        if (trim == 1)
            fitted = trimImpulseResponse (fitted, 1.0e-5f);

        // Shared and const, so a snapshot copies a pointer rather than the samples, and a build in
        // progress keeps its response alive when another call replaces it.
        auto impulse = std::make_shared<const AudioBuffer<float>> (std::move (fitted));
        response.buffer.setSize (0, 0);

        Settings snapshot;
        uint64 ours;

        {
            const std::lock_guard<std::mutex> guard (lock);
            settings.impulse = std::move (impulse);
            settings.sourceRate = response.sampleRate;
            settings.normalisationMode = normalisationMode;
            settings.minimumPhase = minimumPhase;
            settings.resamplingQuality = resamplingQuality;
            settings.targetLoudness = targetLoudness;
            // Marks this change. If it becomes 5 here and setSpecification() raises it to 6 during
            // the build, the check below finds 6 instead of 5 and the engine is discarded.
            ours = ++generation;
            snapshot = settings;
        }

        auto engine = build (snapshot);

        // Comparing and storing happen under one lock; otherwise setSpecification() could empty
        // the slot between them and an engine for the old set-up would land in it afterwards. A
        // rejected engine is destroyed after the guard, so outside the lock.
        const std::lock_guard<std::mutex> guard (lock);

        if (generation == ours)
            slot.set (std::move (engine));
    }

    std::unique_ptr<MultichannelConvolutionEngine> ConvolutionEngineBuilder::setSpecification (const dsp::ProcessSpec& spec)
    {
        Settings snapshot;
        std::unique_ptr<MultichannelConvolutionEngine> stale;

        {
            const std::lock_guard<std::mutex> guard (lock);
            settings.spec = spec;
            // Raised in the same locked section that empties the slot, so a build already under
            // way can no longer deliver its engine there.
            ++generation;
            snapshot = settings;
            stale = slot.take();
        }

        // Destroyed outside the lock, so its teardown does not hold up other callers, and before
        // build(), so that the old engine is gone when the new one allocates.
        stale.reset();
        return build (snapshot);
    }

    // Changes no state: the generation stays as it is, so a build running elsewhere can still
    // deliver, and an engine waiting in the slot stays there.
    std::unique_ptr<MultichannelConvolutionEngine> ConvolutionEngineBuilder::makeEngine()
    {
        Settings snapshot;

        {
            const std::lock_guard<std::mutex> guard (lock);
            snapshot = settings;
        }

        return build (snapshot);
    }

    dsp::ProcessSpec ConvolutionEngineBuilder::getSpecification() const
    {
        const std::lock_guard<std::mutex> guard (lock);
        return settings.spec;
    }

    AudioBuffer<float> ConvolutionEngineBuilder::getImpulseResponse() const
    {
        const std::lock_guard<std::mutex> guard (lock);
        // The samples are copied while the lock is held, so the caller gets a buffer independent
        // of later changes.
        return *settings.impulse;
    }

    double ConvolutionEngineBuilder::getSourceSampleRate() const
    {
        const std::lock_guard<std::mutex> guard (lock);
        return settings.sourceRate;
    }

    std::unique_ptr<MultichannelConvolutionEngine> ConvolutionEngineBuilder::build (const Settings& s)
    {
        const auto& spec = s.spec;
        // Written so that a rate of 0 or NaN fails the comparison and also gets the floor; 8000 Hz
        // becomes 11025 Hz.
        const auto fs = spec.sampleRate >= lowestProcessingRate ? spec.sampleRate : lowestProcessingRate;
        const auto sourceRate = s.sourceRate > 0.0 && std::isfinite (s.sourceRate) ? s.sourceRate : fs;
        const auto blockSize = (int) spec.maximumBlockSize;
        const auto numChannels = (int) spec.numChannels;

        try
        {
            // Works from the stored response, which stays at its source rate, so repeated rate
            // changes do not resample an already resampled copy. The resampler counts qualities
            // from one lower: the default setting 3 is passed as 2.
            auto response = resampleImpulseResponse (*s.impulse, sourceRate, fs, s.impulse->getNumSamples(), s.resamplingQuality - 1);

            if (s.minimumPhase == 1)
            {
                std::unique_ptr<FFT> transform;
                std::vector<FFT::Complex> workA, workB;
                makeMinimumPhaseImpulseResponse (response, response.getNumSamples(), transform, workA, workB);
            }

            // Normalisation comes last because resampling and the minimum-phase step change the
            // samples it measures.
            switch (s.normalisationMode)
            {
                case 1:
                    normaliseImpulseResponseEnergy (response);
                    break;
                case 2:
                    normaliseImpulseResponseLoudness (response, fs, s.targetLoudness, (float) (44100.0 / fs));
                    break;
                case 3:
                    normaliseImpulseResponseNoiseLoudness (response, fs);
                    break;
                default:
                    // Resampling from 48000 to 96000 Hz doubles the number of samples, so a gain
                    // of 0.5 keeps their sum, and with it the level, about the same. With an
                    // unknown source rate the ratio is 1.
                    response.applyGain ((float) (sourceRate / fs));
                    break;
            }

            return std::make_unique<MultichannelConvolutionEngine> (response, blockSize, blockSize, numChannels, s.headSize, s.engineMode);
        }
        catch (const std::bad_alloc&)
        {
            // Too large to build: pass audio through rather than fail the caller.
            return std::make_unique<MultichannelConvolutionEngine> (*unitImpulse(), blockSize, blockSize, numChannels, 0, 3);
        }
    }

    Result loadImpulseResponseFromFile (ConvolutionEngineBuilder& builder,
                                        const File& file,
                                        int trim,
                                        int maxLength,
                                        int normalisationMode,
                                        int minimumPhase,
                                        int resamplingQuality,
                                        float targetLoudness)
    {
        // An empty response becomes the unit impulse when fitted, and the caller's options are
        // stored as on success.
        const auto passThrough = [&] (const String& reason)
        {
            builder.setImpulseResponse ({}, trim, 0, normalisationMode, minimumPhase, resamplingQuality, targetLoudness);
            return Result::fail (reason);
        };

        // With an error code, is_regular_file() answers false on failure instead of throwing.
        std::error_code error;
        // The path is UTF-8; u8path() converts it to the platform's native encoding, which matters
        // on Windows for names outside ASCII.
        const auto path = std::filesystem::u8path (file.getFullPathName().toRawUTF8());

        if (file.getFullPathName().isEmpty() || ! std::filesystem::is_regular_file (path, error))
        {
            const auto reason = file.isDirectory() ? "Not a file but a folder: " : (file.exists() ? "Not a regular file: " : "No such file: ");
            return passThrough (reason + file.getFullPathName());
        }

        auto stream = std::make_unique<FileInputStream> (file);

        if (! stream->openedOk())
            return passThrough ("The file could not be opened: " + stream->getStatus().getErrorMessage());

        return loadFromStream (builder, std::move (stream), trim, maxLength, normalisationMode, minimumPhase, resamplingQuality, targetLoudness);
    }

    Result loadImpulseResponseFromMemory (ConvolutionEngineBuilder& builder,
                                          const void* data,
                                          size_t size,
                                          int trim,
                                          int maxLength,
                                          int normalisationMode,
                                          int minimumPhase,
                                          int resamplingQuality,
                                          float targetLoudness)
    {
        // Stays null for missing or empty data, leaving readImpulseResponse() to report the
        // failure.
        std::unique_ptr<InputStream> stream;

        if (data != nullptr && size > 0)
            stream = std::make_unique<MemoryInputStream> (data, size, false);

        return loadFromStream (builder, std::move (stream), trim, maxLength, normalisationMode, minimumPhase, resamplingQuality, targetLoudness);
    }

} // namespace varo
} // namespace juce

// Renders audio through the built "Marivel Marivel" VST3, loaded the way a host
// loads it, and reports peak and RMS per channel; or opens its editor window
// (and takes a screenshot of it).

#include "tests/support/HostedEditorWindow.h"
#include "tests/support/HostedPlugin.h"
#include "tests/support/ScreenCapture.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_events/juce_events.h>

#if JUCE_LINUX
    #include <X11/Xlib.h>
#endif

#include <atomic>
#include <cmath>
#include <iostream>
#include <thread>

namespace
{
// The plug-in's host parameters, by the identifiers our presets use.
const char* const knownIdentifiers[] = { "INPUT", "OUTPUT", "FEED", "DECAY", "TONE", "MIX", "EXCIT", "CHAOS", "SHIMAMT", "SHIMDLY", "SHIMP", "LC", "HC", "ENGINE", "DRONEF", "DRONES", "BYPASS" };

// The defaults named in this text are set separately by the variables at the top of main, so a
// changed default has to be edited in both places.
void printUsage()
{
    std::cout << "usage: marivel_render [options]\n"
                 "  --plugin PATH      VST3 bundle (default: $MARIVEL_VST3, else the one built in this\n"
                 "                     build tree, else ~/.vst3/Marivel Marivel.vst3)\n"
                 "  --input FILE       WAV/AIFF/FLAC input (its sample rate and channel count are used)\n"
                 "  --signal NAME      built-in input instead: chord (default), impulse, sine, noise, silence\n"
                 "  --seconds S        length of the built-in signal (default 2)\n"
                 "  --tail S           silence rendered after the input (default 4)\n"
                 "  --rate HZ          sample rate of the built-in signal (default 48000)\n"
                 "  --channels N       1 or 2 for the built-in signal (default 2)\n"
                 "  --block N          host block size (default 512)\n"
                 "  --set ID=VALUE     parameter in real units, e.g. --set SHIMP=-12 --set INPUT=OFF\n"
                 "                     (ID is a parameter identifier such as SHIMP, or its name)\n"
                 "  --output FILE      32-bit float WAV to write (default marivel-render.wav)\n"
                 "  --list             print the plug-in's parameters and exit\n"
                 "  --editor MS        open the editor window for MS milliseconds while the signal\n"
                 "                     plays, print its size, close it and exit\n"
                 "  --screenshot FILE  with --editor: a PNG of the window before it closes (X11 only)\n";
}

// Puts the same mono value on each channel. A name that matches no branch leaves v at zero, which
// is how "silence" works, so main checks the name against its list before calling.
juce::AudioBuffer<float> makeSignal (const juce::String& name, double rate, int channels, double seconds)
{
    // Two seconds at 48000 Hz give 96000 samples; a negative length becomes an empty buffer.
    const auto length = juce::jmax (0, (int) std::lround (seconds * rate));
    juce::AudioBuffer<float> signal (channels, length);
    signal.clear();
    // The fixed seed makes the noise the same on each run, so two renders of it can be compared.
    juce::Random random (1);

    for (int i = 0; i < length; ++i)
    {
        const auto t = (double) i / rate;
        float v = 0.0f;

        if (name == "impulse")
            v = i == 0 ? 1.0f : 0.0f;
        else if (name == "sine")
            v = 0.25f * (float) std::sin (juce::MathConstants<double>::twoPi * 440.0 * t);
        else if (name == "noise")
            v = 0.25f * (random.nextFloat() * 2.0f - 1.0f);
        else if (name == "chord")
        {
            // A minor triad struck once a second, each strike decaying in ~0.3 s.
            const auto sinceStrike = std::fmod (t, 1.0);
            // The envelope falls to about 0.37 after 0.3 s and to about 0.04 by the next strike.
            // The sines run on t rather than on the time since the strike, so their phases carry
            // on across strikes. Three partials of 0.12 keep the sum within 0.36.
            const auto envelope = std::exp (-sinceStrike / 0.3);
            for (auto f : { 220.0, 261.63, 329.63 })
                v += (float) (0.12 * envelope * std::sin (juce::MathConstants<double>::twoPi * f * t));
        }

        for (int c = 0; c < channels; ++c)
            signal.setSample (c, i, v);
    }

    return signal;
}

// Looks the identifier up in reverse: it asks the plug-in for each known identifier and compares
// the parameter pointers. A parameter that none of them reaches is shown as "-".
juce::String identifierFor (HostedPlugin& plugin, juce::AudioProcessorParameter* p)
{
    for (auto* id : knownIdentifiers)
        if (plugin.findParameter (id) == p)
            return id;
    return "-";
}

// Keeps the message loop running in slices of 10 ms until the time is up, so an open editor can
// paint and answer its timers. Call it on the message thread.
void pumpMessages (int ms)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) ms;

    while (juce::Time::getMillisecondCounter() < end)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
}

// Returns the exit status so that main can report and leave in one statement. The editor branch
// stores the result instead, because it still has a thread to join.
int fail (const juce::String& message)
{
    std::cerr << "marivel_render: " << message << "\n";
    return 1;
}
} // namespace

#if JUCE_LINUX
// As a host: Xlib's default handler would end the process at a bare Xvfb's
// first harmless error (JUCE installs a forgiving one only in applications).
int ignoreXError (Display*, XErrorEvent*) { return 0; }
#endif

// Parses the options, builds the input, then loads the plug-in, because loading needs the final
// sample rate. From there one of three paths runs: the parameter list, the editor session or the
// offline render. The exit status is 0 on success and 1 after any call to fail.
int main (int argc, char** argv)
{
#if JUCE_LINUX
    // Xlib requires this before its other calls when several threads use it, so it precedes the
    // JUCE initialiser.
    XInitThreads();
    XSetErrorHandler (ignoreXError);
#endif

    // Makes this thread the JUCE message thread. Being declared before the plug-in and the window,
    // it is destroyed after them, so JUCE is still running while they shut down.
    juce::ScopedJuceInitialiser_GUI juceInitialiser;

    juce::File bundle = HostedPlugin::getDefaultBundle();
    juce::File inputFile, outputFile = juce::File::getCurrentWorkingDirectory().getChildFile ("marivel-render.wav");
    juce::String signalName = "chord";
    double seconds = 2.0, tail = 4.0, rate = 48000.0;
    int channels = 2, blockSize = 512;
    bool list = false;
    // A negative value means no editor was asked for; --editor clamps its argument to 0 or more,
    // so the sign alone decides the path.
    int editorMs = -1;
    juce::File screenshotFile;
    juce::StringArray settings;

    for (int i = 1; i < argc; ++i)
    {
        const juce::String arg (argv[i]);
        const auto hasValue = i + 1 < argc;
        // Consumes the next argument by advancing i, so a branch may call it just once, and only
        // after the hasValue check below has passed.
        auto value = [&]
        { return juce::String (argv[++i]); };

        if (arg == "--help" || arg == "-h")
        {
            printUsage();
            return 0;
        }
        if (arg == "--list")
        {
            list = true;
            continue;
        }
        if (! hasValue)
            return fail ("missing value after " + arg);

        // getChildFile returns an absolute path unchanged, so relative and absolute arguments both
        // work here and in the other file options.
        if (arg == "--plugin")
            bundle = juce::File::getCurrentWorkingDirectory().getChildFile (value());
        else if (arg == "--input")
            inputFile = juce::File::getCurrentWorkingDirectory().getChildFile (value());
        else if (arg == "--output")
            outputFile = juce::File::getCurrentWorkingDirectory().getChildFile (value());
        else if (arg == "--signal")
            signalName = value();
        else if (arg == "--seconds")
            seconds = value().getDoubleValue();
        else if (arg == "--tail")
            tail = value().getDoubleValue();
        else if (arg == "--rate")
            rate = value().getDoubleValue();
        else if (arg == "--channels")
            channels = value().getIntValue();
        else if (arg == "--block")
            blockSize = value().getIntValue();
        else if (arg == "--set")
            settings.add (value());
        else if (arg == "--editor")
            editorMs = juce::jmax (0, value().getIntValue());
        else if (arg == "--screenshot")
            screenshotFile = juce::File::getCurrentWorkingDirectory().getChildFile (value());
        else
        {
            printUsage();
            return fail ("unknown option " + arg);
        }
    }

    if (! juce::StringArray { "chord", "impulse", "sine", "noise", "silence" }.contains (signalName))
        return fail ("unknown signal " + signalName);

    juce::AudioBuffer<float> input;

    // A default-constructed File means --input was not given.
    if (inputFile != juce::File())
    {
        juce::AudioFormatManager formats;
        formats.registerBasicFormats();
        std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (inputFile));

        if (reader == nullptr)
            return fail ("cannot read " + inputFile.getFullPathName());

        // The file's own rate and channel count replace whatever --rate and --channels said, and
        // everything below uses them.
        rate = reader->sampleRate;
        // A file with more than two channels is cut down to its first two.
        channels = juce::jmin (2, (int) reader->numChannels);
        input.setSize (channels, (int) reader->lengthInSamples);
        // The last two arguments select the reader's left and right channels; a mono file has no
        // right one to read.
        reader->read (&input, 0, input.getNumSamples(), 0, true, channels > 1);
    }
    else
    {
        if (channels != 1 && channels != 2)
            return fail ("--channels must be 1 or 2");
        input = makeSignal (signalName, rate, channels, seconds);
    }

    // Checked here, after both branches, so that it covers a rate read from a file as well as one
    // from the command line.
    if (rate < 8000.0 || rate > 384000.0)
        return fail ("sample rate out of range: " + juce::String (rate));
    if (blockSize < 1)
        return fail ("block size must be at least 1");

    juce::String error;
    auto plugin = HostedPlugin::load (bundle, rate, blockSize, error);

    if (plugin == nullptr)
        return fail (error);

    // Runs before the --set values are applied, so the list shows the values the plug-in holds
    // just after loading.
    if (list)
    {
        for (auto* p : plugin->getInstance().getParameters())
            std::cout << identifierFor (*plugin, p) << "\t" << p->getName (100) << "\t"
                      << p->getCurrentValueAsText() << " " << p->getLabel() << "\n";
        return 0;
    }

    if (! plugin->prepare (rate, blockSize, channels))
        return fail ("the plug-in refused " + juce::String (channels) + " channels");

    for (auto& setting : settings)
    {
        // Splits at the first equals sign, so the value may contain further ones: "SHIMP=-12"
        // gives "SHIMP" and "-12".
        const auto id = setting.upToFirstOccurrenceOf ("=", false, false).trim();
        const auto text = setting.fromFirstOccurrenceOf ("=", false, false).trim();

        // Without an equals sign the whole text would come back as the identifier, hence the
        // separate test for one.
        if (id.isEmpty() || ! setting.contains ("="))
            return fail ("--set needs ID=VALUE, got " + setting);
        if (! plugin->setParameterFromText (id, text, error))
            return fail (error);
    }

    // This path returns by itself: no WAV file is written, and --screenshot has an effect only
    // here.
    if (editorMs >= 0)
    {
        // The signal loops on a thread of its own, as a host's audio thread
        // plays, so the meters move while the window is open.
        std::atomic<bool> playing { true };
        // The thread captures main's locals by reference, so it must be joined before any of them
        // goes out of scope. Nothing between here and the join may return early.
        std::thread audio ([&]
                           {
                               juce::AudioBuffer<float> block (channels, blockSize);
                               int position = 0;

                               while (playing.load())
                               {
                                   // The input wraps inside a block. With 1000 samples and blocks
                                   // of 512, the second block takes samples 512 to 999, then 0 to
                                   // 23, and the next starts at 24. An empty input plays silence,
                                   // which also avoids a modulo by zero.
                                   for (int c = 0; c < channels; ++c)
                                       for (int i = 0; i < blockSize; ++i)
                                           block.setSample (c, i, input.getNumSamples() > 0 ? input.getSample (c, (position + i) % input.getNumSamples()) : 0.0f);

                                   position = input.getNumSamples() > 0 ? (position + blockSize) % input.getNumSamples() : 0;
                                   plugin->processBlock (block);
                                   // Waits about one block's duration, 10666 microseconds for 512
                                   // samples at 48000 Hz. Processing time comes on top, so
                                   // playback runs slightly slower than real time.
                                   std::this_thread::sleep_for (std::chrono::microseconds ((int) (1.0e6 * blockSize / rate)));
                               } });

        // Failures are collected here rather than returned, so that control reaches the join.
        int status = 0;
        {
            // The inner scope closes the window while the audio thread is still processing, as
            // happens when a host's user closes an editor during playback.
            HostedEditorWindow window (plugin->getInstance(), { 0, 0 });

            if (auto* editor = window.getEditor())
            {
                pumpMessages (editorMs);
                std::cout << "editor " << editor->getWidth() << " x " << editor->getHeight() << "\n";

                if (screenshotFile != juce::File())
                {
                    const auto image = captureScreen (window.getScreenBounds());
                    // FileOutputStream appends to an existing file, so an old screenshot has to go
                    // first.
                    screenshotFile.deleteFile();
                    juce::FileOutputStream out (screenshotFile);

                    if (! image.isValid() || ! out.openedOk() || ! juce::PNGImageFormat().writeImageToStream (image, out))
                        status = fail ("cannot write the screenshot " + screenshotFile.getFullPathName());
                    else
                        std::cout << "wrote " << screenshotFile.getFullPathName() << "\n";
                }
            }
            else
                status = fail ("the plug-in has no editor");
        }

        // Lets messages left over from closing the window be handled before the audio stops.
        pumpMessages (100);
        playing = false;
        audio.join();

        if (status == 0)
            std::cout << "editor closed\n";

        return status;
    }

    // With the defaults, 96000 input samples and a 4 s tail of 192000 make a buffer of 288000. A
    // negative tail counts as none.
    const auto tailSamples = juce::jmax (0, (int) std::lround (tail * rate));
    juce::AudioBuffer<float> audio (channels, input.getNumSamples() + tailSamples);
    audio.clear();
    for (int c = 0; c < channels; ++c)
        audio.copyFrom (c, 0, input, c, 0, input.getNumSamples());

    // Works in place: the same buffer holds the input before this call and the output that is
    // written and measured after it.
    plugin->process (audio, blockSize);

    for (auto* id : knownIdentifiers)
        if (auto* p = plugin->findParameter (id))
            std::cout << id << " = " << p->getCurrentValueAsText() << " " << p->getLabel() << "\n";

    // The output stream would otherwise append to a file left by an earlier run.
    outputFile.deleteFile();
    std::unique_ptr<juce::OutputStream> stream (outputFile.createOutputStream());

    if (stream == nullptr)
        return fail ("cannot write " + outputFile.getFullPathName());

    juce::WavAudioFormat wav;
    // The writer takes the stream over only if it is created, so the unique_ptr keeps ownership
    // until that is known and frees the stream on failure. For WAV, JUCE writes 32 bits as
    // floating point.
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (stream.get(), rate, (unsigned int) channels, 32, {}, 0));

    if (writer == nullptr)
        return fail ("cannot write a WAV file");

    stream.release(); // the writer owns the stream now
    writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
    // Destroying the writer completes the WAV header and closes the file, so this has to come
    // before the success message.
    writer.reset();

    std::cout << "wrote " << outputFile.getFullPathName() << " (" << audio.getNumSamples() << " samples, "
              << rate << " Hz, block " << blockSize << ")\n";

    for (int c = 0; c < channels; ++c)
    {
        const auto levels = measureChannel (audio, c);
        // The -200 dB limit gives silence a finite figure; a level of 0.25 prints as -12.04.
        auto dB = [] (float x)
        { return juce::String (juce::Decibels::gainToDecibels (x, -200.0f), 2); };
        std::cout << "channel " << c << ": peak " << juce::String (levels.peak, 6) << " (" << dB (levels.peak)
                  << " dBFS), rms " << juce::String (levels.rms, 6) << " (" << dB (levels.rms) << " dBFS)\n";
    }

    return 0;
}

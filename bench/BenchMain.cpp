#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

// The one main of marivel_bench; benchmark files only register benchmarks.
// JUCE lives for exactly the run, so a hosted plug-in's module is unloaded while
// the message manager still exists, not somewhere in static destruction.
int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;

    benchmark::Initialize (&argc, argv);

    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;

    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

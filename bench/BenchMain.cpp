#include <benchmark/benchmark.h>

// The one main of marivel_bench; benchmark files only register benchmarks.
BENCHMARK_MAIN();

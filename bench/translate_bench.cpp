// Wall-clock time of one GetDeviceInput poll on the host, stand-in driver
// calls included (two per poll, head and puck).
#include <benchmark/benchmark.h>
#include "polls.h"

static void BM_GetDeviceInput(benchmark::State& state, char which)
{
    SetUpPolls(which);
    int n = 0;
    for (auto _ : state) {
        if (++n == READING_CYCLE) {
            RewindPolls();
            n = 0;
        }
        GetDeviceInput();
        benchmark::DoNotOptimize(control.buttonstate);
        benchmark::ClobberMemory();
    }
}
BENCHMARK_CAPTURE(BM_GetDeviceInput, ProfileA, 'A');
BENCHMARK_CAPTURE(BM_GetDeviceInput, ProfileB, 'B');

BENCHMARK_MAIN();

// The log writer sits on hot paths (the capture loop logs through it); with
// every switch off a call must cost no more than its flag tests.
#include <benchmark/benchmark.h>

#include "core/log.h"

static void BM_LogLine_AllOff(benchmark::State& state) {
    Log_To_File = Log_Verbose = false;
    const std::string text = "[ZWO_ENGINE] Frame fetched";
    for (auto _ : state) Log_Line(text, 37);
}
BENCHMARK(BM_LogLine_AllOff);

static void BM_LogLineValue_AllOff(benchmark::State& state) {
    Log_To_File = Log_Verbose = false;
    for (auto _ : state) Log_Line_Value("[MAIN] FW Current position: ", 3, 37);
}
BENCHMARK(BM_LogLineValue_AllOff);

static void BM_LogLine_ToFile(benchmark::State& state) {
    Log_To_File = true;
    Open_Log_File("/tmp/kvx_bench_log.log");
    const std::string text = "[ZWO_ENGINE] Frame fetched";
    for (auto _ : state) Log_Line(text, 37);
    Close_Log_File();
    Log_To_File = false;
}
BENCHMARK(BM_LogLine_ToFile);

BENCHMARK_MAIN();

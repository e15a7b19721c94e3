// The panels ask for rise, transit and set times on the user-interface
// thread; the Moon's position series is the costly part.
#include <benchmark/benchmark.h>

#include "astro/astro_clock.h"
#include "astro/maths.h"

static void BM_RiseTransitSet_Moon(benchmark::State& state) {
    // Set before the loop, so that each iteration works from the same instant and runs can be
    // compared; Use_System_Clock ends that once the loop is done.
    Korvinex::Set_Astro_Clock(1710903600);
    Korvinex_INDI::maths m;
    for (auto _ : state) benchmark::DoNotOptimize(m.Rise_Transit_Set("Moon", 0, 50.0, 10.0, 0, 0, 1, 0));
    Korvinex::Use_System_Clock();
}
BENCHMARK(BM_RiseTransitSet_Moon)->Unit(benchmark::kMillisecond);

static void BM_RiseTransitSet_Planet(benchmark::State& state) {
    Korvinex::Set_Astro_Clock(1710903600);
    Korvinex_INDI::maths m;
    for (auto _ : state) benchmark::DoNotOptimize(m.Rise_Transit_Set("Jupiter", 1, 50.0, 10.0, 0, 0, 1, 0));
    Korvinex::Use_System_Clock();
}
// Reported in microseconds, the Moon's row in milliseconds: 1 there equals 1000 here.
BENCHMARK(BM_RiseTransitSet_Planet)->Unit(benchmark::kMicrosecond);

static void BM_RiseTransitSet_FixedStar(benchmark::State& state) {
    Korvinex::Set_Astro_Clock(1710903600);
    Korvinex_INDI::maths m;
    // The second argument is 2 here, against 0 for the Moon and 1 for Jupiter, and 279.23 and
    // 38.78 stand where those calls pass zeros.
    for (auto _ : state) benchmark::DoNotOptimize(m.Rise_Transit_Set("NONE", 2, 50.0, 10.0, 279.23, 38.78, 1, 0));
    Korvinex::Use_System_Clock();
}
BENCHMARK(BM_RiseTransitSet_FixedStar)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();

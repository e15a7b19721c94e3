// Heap allocations of the whole program, counted by a global operator new
// (allocation_count.cpp, linked into the benchmarks that report them), on
// every thread.
#pragma once

namespace kvx_bench {

// Allocations since the program started.
unsigned long long Heap_Allocations();

}  // namespace kvx_bench

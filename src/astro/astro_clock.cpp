/*
 * Holds the fixed moment and its switch in two atomics, so readers need no lock.
 */
#include "astro/astro_clock.h"

#include <atomic>
#include <cstdint>

namespace Korvinex {

namespace {

std::atomic<bool> clock_fixed{false};
std::atomic<std::int64_t> fixed_moment{0};

}  // namespace

std::time_t Astro_Clock_Now() {
    if (clock_fixed.load(std::memory_order_acquire))
        return static_cast<std::time_t>(fixed_moment.load(std::memory_order_relaxed));
    return std::time(nullptr);
}

void Set_Astro_Clock(std::time_t fixed) {
    // The moment is stored before the flag's release; a reader whose acquire sees the flag
    // therefore also sees the moment.
    fixed_moment.store(static_cast<std::int64_t>(fixed), std::memory_order_relaxed);
    clock_fixed.store(true, std::memory_order_release);
}

void Use_System_Clock() { clock_fixed.store(false, std::memory_order_release); }

}  // namespace Korvinex

/*
 * Replaces the global operator new and delete, except the over-aligned forms, so that every
 * replaced new adds one to a shared atomic total before malloc runs, and the matching delete goes
 * to free without lowering it.
 */
#include "allocation_count.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {
std::atomic<unsigned long long> allocations{0};
}  // namespace

unsigned long long kvx_bench::Heap_Allocations() { return allocations.load(std::memory_order_relaxed); }

// Kept out of line, so that the compiler does not pair a new-expression with
// the free() inside.
[[gnu::noinline]] static void* Counted_Allocation(std::size_t size) noexcept {
    // Relaxed order is enough, as the total orders no other data; a request that malloc then
    // refuses is counted too.
    allocations.fetch_add(1, std::memory_order_relaxed);
    // malloc(0) may return null, which operator new would report as bad_alloc, so zero bytes
    // become one.
    return std::malloc(size == 0 ? 1 : size);
}
[[gnu::noinline]] static void Counted_Release(void* p) noexcept { std::free(p); }

void* operator new(std::size_t size) {
    if (void* p = Counted_Allocation(size)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return operator new(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return Counted_Allocation(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return Counted_Allocation(size); }
void operator delete(void* p) noexcept { Counted_Release(p); }
void operator delete[](void* p) noexcept { Counted_Release(p); }
void operator delete(void* p, std::size_t) noexcept { Counted_Release(p); }
void operator delete[](void* p, std::size_t) noexcept { Counted_Release(p); }

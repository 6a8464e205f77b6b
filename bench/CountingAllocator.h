// Replaces the program's operator new and delete so that a benchmark can report the heap allocations
// its work costs. Include it in exactly one file of a benchmark program.
#pragma once

#include <stdlib.h>

#include <atomic>
#include <new>

namespace rtbench {
// Every operator new of the program since it started.
inline std::atomic<unsigned long long> g_allocations{0};
// The bytes they asked for.
inline std::atomic<unsigned long long> g_allocatedBytes{0};

// Out of line, so that the compiler does not pair an inlined new with free and warn.
__attribute__((noinline)) inline void* CountedAllocate(std::size_t aSize) noexcept {
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    g_allocatedBytes.fetch_add(aSize, std::memory_order_relaxed);
    return malloc(aSize ? aSize : 1);
}
__attribute__((noinline)) inline void Free(void* aPtr) noexcept {
    free(aPtr);
}
}  // namespace rtbench

void* operator new(std::size_t aSize) {
    void* p = rtbench::CountedAllocate(aSize);
    if (!p) throw std::bad_alloc();
    return p;
}
void* operator new[](std::size_t aSize) {
    void* p = rtbench::CountedAllocate(aSize);
    if (!p) throw std::bad_alloc();
    return p;
}
void* operator new(std::size_t aSize, std::nothrow_t const&) noexcept {
    return rtbench::CountedAllocate(aSize);
}
void* operator new[](std::size_t aSize, std::nothrow_t const&) noexcept {
    return rtbench::CountedAllocate(aSize);
}
void operator delete(void* aPtr) noexcept {
    rtbench::Free(aPtr);
}
void operator delete[](void* aPtr) noexcept {
    rtbench::Free(aPtr);
}
void operator delete(void* aPtr, std::size_t) noexcept {
    rtbench::Free(aPtr);
}
void operator delete[](void* aPtr, std::size_t) noexcept {
    rtbench::Free(aPtr);
}

// Replaces the program's operator new and delete so that a test can see the largest allocation a
// decode asked for and make the nothrow forms fail. Include it in exactly one file of a program.
#pragma once

#include <stdlib.h>

#include <atomic>
#include <cstddef>
#include <new>

namespace rttest {

// Every nothrow object allocation (new (std::nothrow) T) answers null while set.
inline std::atomic<bool> g_failNothrowObjects{false};
// Every nothrow array allocation (new (std::nothrow) T[n]) answers null while set.
inline std::atomic<bool> g_failNothrowArrays{false};
// One nothrow object allocation of g_failNothrowSize bytes answers null, after g_nothrowSizeSkips of
// that size have been served; the size goes back to 0 (none) when it has. Set with FailOneNothrowObject.
inline std::atomic<size_t> g_failNothrowSize{0};
inline std::atomic<int> g_nothrowSizeSkips{0};
// The largest size asked for since it was last set to 0.
inline std::atomic<size_t> g_largestAllocation{0};
// On this thread only: how many nothrow object allocations answer before exactly one answers null
// (negative: none does). It lets the allocation a step needs succeed and the one after it fail.
inline thread_local int t_nothrowObjectsBeforeFailure = -1;

// Counts a nothrow object allocation on this thread; true for the one that is to fail.
inline bool TakeNothrowObjectFailure() noexcept {
    int& before = t_nothrowObjectsBeforeFailure;
    if (before < 0) return false;
    return before-- == 0;
}

// Runs aCall with the nothrow object allocation after the first aBefore on this thread failing.
template <class Call>
void WithNothrowObjectFailing(int aBefore, Call aCall) {
    t_nothrowObjectsBeforeFailure = aBefore;
    aCall();
    t_nothrowObjectsBeforeFailure = -1;
}

inline void* HookedAllocate(std::size_t aSize) noexcept {
    size_t largest = g_largestAllocation.load();
    while (aSize > largest && !g_largestAllocation.compare_exchange_weak(largest, aSize)) {
    }
    return malloc(aSize ? aSize : 1);
}

// Makes the next nothrow object of aSize bytes fail once aSkips of them were served: a kind of object
// picked out by its size, so that the ones of that kind made afterwards are served again.
inline void FailOneNothrowObject(std::size_t aSize, int aSkips = 0) {
    g_nothrowSizeSkips = aSkips;
    g_failNothrowSize = aSize;
}

inline bool FailsBySize(std::size_t aSize) {
    if (aSize == 0 || aSize != g_failNothrowSize.load()) return false;
    if (g_nothrowSizeSkips.fetch_sub(1) > 0) return false;
    g_failNothrowSize = 0;
    return true;
}

inline void* HookedAllocateOrThrow(std::size_t aSize) {
    void* p = HookedAllocate(aSize);
    if (!p) throw std::bad_alloc();
    return p;
}

}  // namespace rttest

// All forms go through malloc and free, so that ASan sees matching pairs.
void* operator new(std::size_t aSize) {
    return rttest::HookedAllocateOrThrow(aSize);
}
void* operator new[](std::size_t aSize) {
    return rttest::HookedAllocateOrThrow(aSize);
}
void* operator new(std::size_t aSize, std::nothrow_t const&) noexcept {
    bool const fail =
        rttest::g_failNothrowObjects || rttest::TakeNothrowObjectFailure() || rttest::FailsBySize(aSize);
    return fail ? nullptr : rttest::HookedAllocate(aSize);
}
void* operator new[](std::size_t aSize, std::nothrow_t const&) noexcept {
    return rttest::g_failNothrowArrays ? nullptr : rttest::HookedAllocate(aSize);
}
// The replacements above allocate with malloc, so free is the matching release.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif
void operator delete(void* aPtr) noexcept {
    free(aPtr);
}
void operator delete[](void* aPtr) noexcept {
    free(aPtr);
}
void operator delete(void* aPtr, std::size_t) noexcept {
    free(aPtr);
}
void operator delete[](void* aPtr, std::size_t) noexcept {
    free(aPtr);
}
void operator delete(void* aPtr, std::nothrow_t const&) noexcept {
    free(aPtr);
}
void operator delete[](void* aPtr, std::nothrow_t const&) noexcept {
    free(aPtr);
}
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

// Memory for large arrays that are filled once and then read at random (the rules' automaton):
// where the system can, such a block is backed by huge pages, so that filling it takes one
// page fault per 2 MiB instead of one per 4 KiB, and reading it at random misses the address
// cache less often.
#pragma once

#include <cstddef>
#include <vector>

namespace kelvane {

// At least `bytes` bytes, suitably aligned for any type; throws std::bad_alloc. A block of
// kLargeBlock bytes or more is asked to be backed by huge pages (Linux: aligned to them and
// advised MADV_HUGEPAGE, which the system may ignore); a smaller one is an ordinary one.
void* AllocateLarge(std::size_t bytes);
// Gives back a block of AllocateLarge(bytes), with the same `bytes`.
void FreeLarge(void* block, std::size_t bytes);

constexpr std::size_t kLargeBlock = std::size_t{2} << 20;

template <typename T>
struct LargeAllocator {
    using value_type = T;

    LargeAllocator() = default;
    template <typename U>
    LargeAllocator(const LargeAllocator<U>&) {}  // NOLINT: converts as allocators do

    T* allocate(std::size_t n) { return static_cast<T*>(AllocateLarge(n * sizeof(T))); }
    void deallocate(T* block, std::size_t n) { FreeLarge(block, n * sizeof(T)); }

    template <typename U>
    bool operator==(const LargeAllocator<U>&) const {
        return true;
    }
};

template <typename T>
using LargeVector = std::vector<T, LargeAllocator<T>>;

}  // namespace kelvane

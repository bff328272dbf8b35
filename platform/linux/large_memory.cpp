/*
 * Serves requests of at least kLargeBlock bytes from anonymous mappings aligned to kLargeBlock,
 * and smaller ones from malloc. Nothing stored with a block tells which way it came, so FreeLarge
 * decides again from the size: callers must pass the byte count they asked for.
 */
#include "platform/large_memory.h"

#include <sys/mman.h>

#include <cstdint>
#include <cstdlib>
#include <new>

namespace kelvane {

namespace {

std::size_t RoundedUp(std::size_t bytes) {
    return (bytes + kLargeBlock - 1) / kLargeBlock * kLargeBlock;
}

}  // namespace

void* AllocateLarge(std::size_t bytes) {
    if (bytes < kLargeBlock) {
        void* block = std::malloc(bytes == 0 ? 1 : bytes);
        if (block == nullptr) {
            throw std::bad_alloc();
        }
        return block;
    }
    // Leaves room for both the rounding up and the spare block, so neither sum below can wrap.
    if (bytes > SIZE_MAX - 2 * kLargeBlock) {
        throw std::bad_alloc();
    }
    // Mapped with one huge page's room to spare, then cut to a run of whole huge pages.
    const std::size_t size = RoundedUp(bytes);
    const std::size_t mapped = size + kLargeBlock;
    void* map = mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (map == MAP_FAILED) {
        throw std::bad_alloc();
    }
    const auto start = reinterpret_cast<std::uintptr_t>(map);
    const std::uintptr_t aligned = (start + kLargeBlock - 1) / kLargeBlock * kLargeBlock;
    // A map starting a quarter block past a boundary loses three quarters of a block here and the
    // last quarter at the end.
    if (aligned > start) {
        munmap(map, aligned - start);
    }
    const std::uintptr_t end = start + mapped;
    if (end > aligned + size) {
        munmap(reinterpret_cast<void*>(aligned + size), end - (aligned + size));
    }
    void* block = reinterpret_cast<void*>(aligned);
    madvise(block, size, MADV_HUGEPAGE);  // only advice: without it, ordinary pages
    return block;
}

void FreeLarge(void* block, std::size_t bytes) {
    if (block == nullptr) {
        return;
    }
    if (bytes < kLargeBlock) {
        std::free(block);
        return;
    }
    munmap(block, RoundedUp(bytes));
}

}  // namespace kelvane

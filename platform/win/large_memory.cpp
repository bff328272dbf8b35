#include "platform/large_memory.h"

#include <cstdlib>
#include <new>

namespace kelvane {

// Large pages on Windows need a privilege users do not hold: every block is an ordinary one.
void* AllocateLarge(std::size_t bytes) {
    void* block = std::malloc(bytes == 0 ? 1 : bytes);
    if (block == nullptr) {
        throw std::bad_alloc();
    }
    return block;
}

void FreeLarge(void* block, std::size_t) {
    std::free(block);
}

}  // namespace kelvane

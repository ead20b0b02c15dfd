// POSIX backend of the block storage (the string blocks, and the platform
// layer's large allocations): the C library's allocator, which keeps what
// is freed for the next allocations of the process.
#include "platform/detail/backend.h"
#include "platform/detail/memory.h"

namespace kesto::detail {

void* AllocateBlock(size_t bytes, void*& from) {
    from = nullptr;
    return AllocateMemory(1, bytes);
}

void FreeBlock(void* /*from*/, void* block, size_t /*bytes*/) noexcept { FreeMemory(block); }

}  // namespace kesto::detail

// Allocation that raises the platform's CMemoryException.
#include "platform/detail/memory.h"

#include <atomic>
#include <cstddef>
#include <limits>

#include "platform/detail/backend.h"
#include "platform/detail/buffers.h"
#include "platform/detail/exceptions.h"

namespace kesto {

namespace {

std::atomic<detail::AllocationFault> g_fault{nullptr};

// Allocations of at least this many bytes go to the block store (a few
// kilobytes with small buffers, so that the tests' small tables take the
// path).
constexpr size_t kLargeBytes = buffers::kSmall ? 4096 : 256 * 1024;

// Before a large allocation: where it came from, in room that keeps the
// alignment the global operator new gives.
constexpr size_t kHeaderBytes = alignof(std::max_align_t) > sizeof(void*) ? alignof(std::max_align_t) : sizeof(void*);

size_t BytesOf(size_t count, size_t size) {
    if (size != 0 && count > std::numeric_limits<size_t>::max() / size) AfxThrowMemoryException();
    return count * size;
}

}  // namespace

void* AllocateMemory(size_t count, size_t size) {
    const size_t bytes = BytesOf(count, size);
    detail::CheckAllocation(bytes);
    void* memory = ::operator new(bytes, std::nothrow);
    if (!memory) AfxThrowMemoryException();
    return memory;
}

void* AllocateSized(size_t count, size_t size) {
    const size_t bytes = BytesOf(count, size);
    if (bytes < kLargeBytes) return AllocateMemory(count, size);
    if (bytes > std::numeric_limits<size_t>::max() - kHeaderBytes) AfxThrowMemoryException();
    void* from = nullptr;
    char* block = static_cast<char*>(detail::AllocateBlock(bytes + kHeaderBytes, from));
    *reinterpret_cast<void**>(block) = from;
    return block + kHeaderBytes;
}

void FreeSized(void* memory, size_t count, size_t size) noexcept {
    if (!memory) return;
    const size_t bytes = count * size;
    if (bytes < kLargeBytes) {
        FreeMemory(memory);
        return;
    }
    char* block = static_cast<char*>(memory) - kHeaderBytes;
    detail::FreeBlock(*reinterpret_cast<void**>(block), block, bytes + kHeaderBytes);
}

namespace detail {

AllocationFault SetAllocationFault(AllocationFault fault) { return g_fault.exchange(fault); }

void CheckAllocation(size_t bytes) {
    const AllocationFault fault = g_fault.load(std::memory_order_relaxed);
    if (fault && fault(bytes)) AfxThrowMemoryException();
}

}  // namespace detail

}  // namespace kesto

// Allocation that raises the platform's CMemoryException.
#include "platform/memory.h"

#include <atomic>
#include <limits>

#include "platform/exceptions.h"

namespace kesto {

namespace {

std::atomic<detail::AllocationFault> g_fault{nullptr};

}  // namespace

void* AllocateMemory(size_t count, size_t size) {
    if (size != 0 && count > std::numeric_limits<size_t>::max() / size) AfxThrowMemoryException();
    const size_t bytes = count * size;
    detail::CheckAllocation(bytes);
    void* memory = ::operator new(bytes, std::nothrow);
    if (!memory) AfxThrowMemoryException();
    return memory;
}

namespace detail {

AllocationFault SetAllocationFault(AllocationFault fault) { return g_fault.exchange(fault); }

void CheckAllocation(size_t bytes) {
    const AllocationFault fault = g_fault.load(std::memory_order_relaxed);
    if (fault && fault(bytes)) AfxThrowMemoryException();
}

}  // namespace detail

}  // namespace kesto

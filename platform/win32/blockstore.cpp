// Win32 backend of the string blocks' storage: a heap of the library's own
// that keeps its first megabytes committed.
//
// The runtime's heap gives the memory of freed blocks back to the system
// (decommits it), so every large layout took all its pages afresh from
// the system, and each first touch of a page cost more than the layout's
// own work on it. A heap made with an initial size keeps that much
// committed when its blocks are freed: the next layout reuses the pages.
//
// The heap is made on first use and never destroyed, so that blocks which
// outlive the library (a host that frees its lines after unloading the DLL)
// are still given back to a live heap; each block carries the heap's handle
// (see FreeBlock). Where the heap cannot be made, blocks come from the
// runtime's heap.
#include <windows.h>

#include "platform/detail/backend.h"
#include "platform/detail/buffers.h"
#include "platform/exceptions.h"
#include "platform/memory.h"

namespace kesto::detail {

namespace {

// What the heap keeps committed: the strings of a layout of about a
// hundred thousand rows of eight columns.
constexpr SIZE_T kKeptCommitted = buffers::kSmall ? 0 : 32 * 1024 * 1024;

HANDLE BlockHeap() {
    static const HANDLE heap = HeapCreate(0, kKeptCommitted, 0);
    return heap;
}

}  // namespace

void* AllocateBlock(size_t bytes, void*& from) {
    const HANDLE heap = BlockHeap();
    if (!heap) {
        from = nullptr;
        return AllocateMemory(1, bytes);
    }
    CheckAllocation(bytes);
    void* block = HeapAlloc(heap, 0, bytes);
    if (!block) AfxThrowMemoryException();
    from = heap;
    return block;
}

void FreeBlock(void* from, void* block) noexcept {
    if (from) HeapFree(static_cast<HANDLE>(from), 0, block);
    else FreeMemory(block);
}

}  // namespace kesto::detail

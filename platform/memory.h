// Memory of the platform layer: every allocation of its strings, string
// arrays, file buffers and text conversions raises CMemoryException when
// the system has no memory to give (never the standard library's
// bad_alloc), so a host that catches CException& catches exhausted memory
// too.
#pragma once

#include <cstddef>
#include <new>

#include "platform/types.h"

namespace kesto {

// Room for `count` objects of `size` bytes each, from the global operator
// new. Raises CMemoryException when there is none, and when the size in
// bytes cannot even be formed.
KESTO_API void* AllocateMemory(size_t count, size_t size);
// Gives back what AllocateMemory gave.
inline void FreeMemory(void* memory) noexcept { ::operator delete(memory); }

// Room for `count` objects of `size` bytes each, given back with the same
// count and size to FreeSized. A large allocation (a string array's items,
// a file's buffer) comes from the platform's store of blocks, which on
// Windows keeps a size that is asked for again with its pages, as it keeps
// the string blocks; a small one is AllocateMemory's. Raises
// CMemoryException as AllocateMemory does.
KESTO_API void* AllocateSized(size_t count, size_t size);
// Gives back what AllocateSized gave, from whichever copy of the platform
// layer in the process: a large allocation carries where it came from.
KESTO_API void FreeSized(void* memory, size_t count, size_t size) noexcept;

// The allocator of CString's and CStringArray's storage, over AllocateSized.
template <typename T>
struct Allocator {
    using value_type = T;
    Allocator() noexcept = default;
    template <typename U>
    Allocator(const Allocator<U>&) noexcept {}
    T* allocate(size_t count) { return static_cast<T*>(AllocateSized(count, sizeof(T))); }
    void deallocate(T* memory, size_t count) noexcept { FreeSized(memory, count, sizeof(T)); }
    template <typename U>
    bool operator==(const Allocator<U>&) const noexcept { return true; }
    template <typename U>
    bool operator!=(const Allocator<U>&) const noexcept { return false; }
};

// Frees what AllocateMemory gave, for a std::unique_ptr.
struct MemoryDeleter {
    void operator()(void* memory) const noexcept { FreeMemory(memory); }
};

// Frees what AllocateSized(bytes, 1) gave, for a std::unique_ptr.
struct SizedMemoryDeleter {
    size_t bytes = 0;
    void operator()(void* memory) const noexcept { FreeSized(memory, bytes, 1); }
};

namespace detail {

// The seam for tests: when set, it is asked before each allocation of the
// platform layer (with the number of bytes wanted), and an answer of true
// makes that allocation fail as exhausted memory. Returns the one set
// before; null removes it.
using AllocationFault = bool (*)(size_t bytes);
KESTO_API AllocationFault SetAllocationFault(AllocationFault fault);

// Raises CMemoryException when the seam fails an allocation of `bytes`;
// for allocations that the standard library makes on the platform layer's
// behalf (a std::string it returns), asked before them.
KESTO_API void CheckAllocation(size_t bytes);

}  // namespace detail

}  // namespace kesto

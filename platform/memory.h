// Memory of the platform layer: every allocation of its strings, string
// arrays, file buffers and text conversions raises CMemoryException when
// the system has no memory to give (never the standard library's
// bad_alloc), so a host that catches CException& catches exhausted memory
// too.
#pragma once

#include <cstddef>

#include "platform/types.h"

namespace kesto {

// Room for `count` objects of `size` bytes each, given back with the same
// count and size to FreeSized. A large allocation (a string array's items,
// a file's buffer) comes from the platform's store of blocks, which on
// Windows keeps a size that is asked for again with its pages, as it keeps
// the string blocks; a small one comes from the global operator new.
// Raises CMemoryException when there is no memory, and when the size in
// bytes cannot even be formed.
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

// Frees what AllocateSized(bytes, 1) gave, for a std::unique_ptr.
struct SizedMemoryDeleter {
    size_t bytes = 0;
    void operator()(void* memory) const noexcept { FreeSized(memory, bytes, 1); }
};

}  // namespace kesto

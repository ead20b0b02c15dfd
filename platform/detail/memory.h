// The platform layer's memory as the library's own code uses it, beside
// what a host sees of it (platform/memory.h): plain allocations from the
// global operator new, the seam that tests fail allocations through, and
// the standard library's signals of exhausted memory turned into the
// platform's CMemoryException where the platform layer uses the standard
// library's own containers. Neither exported nor installed.
#pragma once

#include <cstddef>
#include <new>
#include <stdexcept>

#include "platform/detail/exceptions.h"
#include "platform/memory.h"

namespace kesto {

// Room for `count` objects of `size` bytes each, from the global operator
// new. Raises CMemoryException when there is none, and when the size in
// bytes cannot even be formed.
void* AllocateMemory(size_t count, size_t size);
// Gives back what AllocateMemory gave.
inline void FreeMemory(void* memory) noexcept { ::operator delete(memory); }

// Frees what AllocateMemory gave, for a std::unique_ptr.
struct MemoryDeleter {
    void operator()(void* memory) const noexcept { FreeMemory(memory); }
};

}  // namespace kesto

namespace kesto::detail {

// The seam for tests: when set, it is asked before each allocation of the
// platform layer (with the number of bytes wanted), and an answer of true
// makes that allocation fail as exhausted memory. Returns the one set
// before; null removes it.
using AllocationFault = bool (*)(size_t bytes);
AllocationFault SetAllocationFault(AllocationFault fault);

// Raises CMemoryException when the seam fails an allocation of `bytes`;
// for allocations that the standard library makes on the platform layer's
// behalf (a std::string it returns), asked before them.
void CheckAllocation(size_t bytes);

// Runs `body` and gives its result; a bad_alloc, or a length_error (a size
// beyond anything that can be allocated), leaves as CMemoryException.
template <typename Body>
decltype(auto) RaisingMemoryException(Body&& body) {
    try {
        return body();
    } catch (const std::bad_alloc&) {
        AfxThrowMemoryException();
    } catch (const std::length_error&) {
        AfxThrowMemoryException();
    }
}

}  // namespace kesto::detail

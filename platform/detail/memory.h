// The standard library's signals of exhausted memory, turned into the
// platform's CMemoryException where the platform layer uses the standard
// library's own containers.
#pragma once

#include <new>
#include <stdexcept>

#include "platform/exceptions.h"

namespace kesto::detail {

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

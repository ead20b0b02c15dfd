// The fast loop of platform/detail/fastpath.h that cannot be inline: the
// length of a string of code units, read in aligned blocks.
#include "platform/detail/fastpath.h"

#include <cstdint>

namespace kesto::fastpath {

// Eight code units at a time from the 16-byte block that holds the
// string's start: an aligned block never crosses into another page, so the
// units before the string and after its NUL that the block holds are read
// but never used (as the C library's own strlen does it; hidden from the
// address and thread sanitizers, which would take them for a read outside
// the string, or of a neighbouring block freed by another thread). A string
// that does not start on a unit's boundary is read a unit at a time.
#if defined(KESTO_FASTPATH_SSE2) && (defined(__GNUC__) || defined(__clang__))
__attribute__((no_sanitize("address", "thread")))
#endif
size_t LengthToNul(const WCHAR* text) {
#if defined(KESTO_FASTPATH_SSE2)
    const uintptr_t start = reinterpret_cast<uintptr_t>(text);
    if (start % sizeof(WCHAR) == 0) {
        const __m128i zero = _mm_setzero_si128();
        uintptr_t block = start & ~static_cast<uintptr_t>(15);
        unsigned nulls = static_cast<unsigned>(
            _mm_movemask_epi8(_mm_cmpeq_epi16(_mm_load_si128(reinterpret_cast<const __m128i*>(block)), zero)));
        nulls &= ~0u << (start - block);  // not the units before the string
        while (nulls == 0) {
            block += 16;
            nulls = static_cast<unsigned>(
                _mm_movemask_epi8(_mm_cmpeq_epi16(_mm_load_si128(reinterpret_cast<const __m128i*>(block)), zero)));
        }
        return (block + static_cast<unsigned>(__builtin_ctz(nulls)) - start) / sizeof(WCHAR);
    }
#endif
    return LengthToNulPlain(text);
}

}  // namespace kesto::fastpath

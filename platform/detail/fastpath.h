// The library's fast loops, each beside the plain loop it must equal.
//
// Every loop of the library that is written for speed rather than as it
// reads (vector code, a word at a time, a barrier against the compiler's
// own choice) lives here: scanning for a code unit, writing the bytes of a
// run of one frame character, turning runs of ASCII into bytes and back,
// reading a CSV text (its plain text widened, its records counted), and
// copying the pieces of a line. Each fast function X has a plain twin
// XPlain, the obvious loop, which says what X gives: for every input X's
// comment admits, X returns what XPlain returns and leaves the same units
// or bytes where XPlain writes. Beyond that a fast function may write
// further (a whole vector's bytes), never past the bound its comment
// gives, and its callers keep that much room.
//
// tests/platform/fastpath_test.cpp holds each pair equal on every length
// from 0 to well past a vector, at every alignment, with the units that
// matter (the sought one, LF, NUL, the edges of ASCII and of a byte,
// surrogates) at every position; the same program runs under Wine on the
// Windows build, and tests/fuzz/fastpath_fuzzer.cpp compares the pairs on
// fuzzed input. The test platform.fast_paths_in_one_module fails when an
// intrinsic or an asm statement stands in any other source file.
//
// The vector code is SSE2, which every x86-64 processor has; elsewhere each
// fast function is its plain twin. The functions are inline, as they run in
// the inner loops of the layout and the text file, where a call costs as
// much as a short run's work (KESTO_FAST_INLINE); the one that must escape
// the sanitizers is in platform/common/fastpath.cpp.
#pragma once

#include <cstddef>
#include <cstring>

#include "platform/types.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#define KESTO_FASTPATH_SSE2 1
#endif

// A fast loop is inlined into its caller whatever the compiler would choose:
// left to itself, g++ -O2 calls a run of ASCII out of line from the text
// file's conversion loop, a call for every few units.
#if defined(__GNUC__) || defined(__clang__)
#define KESTO_FAST_INLINE inline __attribute__((always_inline))
#else
#define KESTO_FAST_INLINE inline
#endif

namespace kesto::fastpath {

// ---- Scanning for a code unit ---------------------------------------------

// The index of the first `unit` in text[0..length), or `length` when there
// is none. (A page's cell is cut at its first NUL.)
inline size_t FindUnitPlain(const WCHAR* text, size_t length, WCHAR unit) {
    size_t n = 0;
    while (n < length && text[n] != unit) ++n;
    return n;
}

KESTO_FAST_INLINE size_t FindUnit(const WCHAR* text, size_t length, WCHAR unit) {
    size_t n = 0;
#if defined(KESTO_FASTPATH_SSE2)
    const __m128i sought = _mm_set1_epi16(static_cast<short>(unit));
    for (; n + 8 <= length; n += 8) {
        const __m128i units = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + n));
        // Two mask bits a lane.
        const unsigned hits = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi16(units, sought)));
        if (hits) return n + static_cast<unsigned>(__builtin_ctz(hits)) / 2;
    }
#endif
    while (n < length && text[n] != unit) ++n;
    return n;
}

// The number of units before the NUL that ends `text` (not null): the
// length of a C string of code units.
inline size_t LengthToNulPlain(const WCHAR* text) {
    size_t n = 0;
    while (text[n]) ++n;
    return n;
}

// The same, eight units at a time from the aligned block of 16 bytes that
// holds the string's start. It reads the units before the string and after
// its NUL that those blocks hold, though never past the block that holds
// the NUL: an aligned block lies in one page, so the reads cannot fault.
// Not inline: it is built without the address and thread sanitizers, which
// would take those reads for reads outside the string.
size_t LengthToNul(const WCHAR* text);

// ---- Repeating a frame character ------------------------------------------

// Writes the bytes of the character text[i] (i before `end`), which are
// form[0..size) (size at most kWidth), once for it and once for each unit
// after it that is the same (a border's horizontals), moves `i` past them
// and returns the end of what it wrote.
template <size_t kWidth>
inline char* PutRunPlain(char* out, const char* form, size_t size, const WCHAR* text, size_t& i, size_t end) {
    const WCHAR unit = text[i];
    for (; i < end && text[i] == unit; ++i) {
        for (size_t k = 0; k < size; ++k) *out++ = form[k];
    }
    return out;
}

// The same, each copy one store of kWidth bytes from a register: form holds
// kWidth bytes (those past `size` are any), and the last store writes up to
// kWidth - size bytes past the end, which the caller has room for. Most
// runs are one character (a bar, an ideograph between others), for which
// this is one store and one test.
template <size_t kWidth>
KESTO_FAST_INLINE char* PutRun(char* out, const char* form, size_t size, const WCHAR* text, size_t& i, size_t end) {
    char held[kWidth];
    std::memcpy(held, form, kWidth);
    const WCHAR unit = text[i];
    do {
        std::memcpy(out, held, kWidth);
        out += size;
        ++i;
    } while (i < end && text[i] == unit);
    return out;
}

// ---- Runs of ASCII to the locale's bytes and back -------------------------
//
// Every encoding the C runtimes accept writes ASCII as itself, so a run of
// ASCII code units is its bytes; the text file's runs end at an LF too,
// which may take a CR before it.

// The number of ASCII units (other than LF, when kStopAtLf) at the start of
// text[0..length), written to out[0..n) as their bytes.
template <bool kStopAtLf>
inline size_t NarrowAsciiRunPlain(const WCHAR* text, size_t length, char* out) {
    size_t n = 0;
    for (; n < length && text[n] < 0x80 && !(kStopAtLf && text[n] == u'\n'); ++n) out[n] = static_cast<char>(text[n]);
    return n;
}

#if defined(KESTO_FASTPATH_SSE2)
namespace sse2 {

// The lanes of `units` that a run takes: all bits set in each lane that is
// ASCII (and, when kStopAtLf, not LF).
template <bool kStopAtLf>
KESTO_FAST_INLINE __m128i Taken(__m128i units) {
    const __m128i ascii =
        _mm_cmpeq_epi16(_mm_and_si128(units, _mm_set1_epi16(static_cast<short>(0xFF80))), _mm_setzero_si128());
    if constexpr (kStopAtLf) return _mm_andnot_si128(_mm_cmpeq_epi16(units, _mm_set1_epi16(0x000A)), ascii);
    return ascii;
}

}  // namespace sse2
#endif

// The number of ASCII units (other than LF, when kStopAtLf) at the start
// of a block text[0..kUnits) of 4, 8 or 16 units, written to out[0..n) as
// their bytes. The text file's conversion takes its runs a block at a time.
template <size_t kUnits, bool kStopAtLf>
inline size_t NarrowAsciiBlockPlain(const WCHAR* text, char* out) {
    return NarrowAsciiRunPlain<kStopAtLf>(text, kUnits, out);
}

// The same in one round: all kUnits bytes are written, whatever the count.
template <size_t kUnits, bool kStopAtLf>
KESTO_FAST_INLINE size_t NarrowAsciiBlock(const WCHAR* text, char* out) {
    static_assert(kUnits == 4 || kUnits == 8 || kUnits == 16, "a block is 4, 8 or 16 units");
#if defined(KESTO_FASTPATH_SSE2)
    using sse2::Taken;
    if constexpr (kUnits == 16) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + 8));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_packus_epi16(a, b));
        // Two mask bits a lane: the first lane not taken ends the run.
        const unsigned taken = static_cast<unsigned>(_mm_movemask_epi8(Taken<kStopAtLf>(a))) |
                               (static_cast<unsigned>(_mm_movemask_epi8(Taken<kStopAtLf>(b))) << 16);
        return ~taken == 0 ? 16 : static_cast<unsigned>(__builtin_ctz(~taken)) / 2;
    } else {
        const __m128i a = kUnits == 8 ? _mm_loadu_si128(reinterpret_cast<const __m128i*>(text))
                                      : _mm_loadl_epi64(reinterpret_cast<const __m128i*>(text));
        const __m128i bytes = _mm_packus_epi16(a, a);
        if constexpr (kUnits == 8) {
            _mm_storel_epi64(reinterpret_cast<__m128i*>(out), bytes);
        } else {
            const int four = _mm_cvtsi128_si32(bytes);
            std::memcpy(out, &four, sizeof four);
        }
        // The lanes past the block count as not taken: the first lane not
        // taken is at most the one past the block.
        const unsigned taken =
            static_cast<unsigned>(_mm_movemask_epi8(Taken<kStopAtLf>(a))) & ((1u << (2 * kUnits)) - 1);
        return static_cast<unsigned>(__builtin_ctz(~taken)) / 2;
    }
#else
    return NarrowAsciiRunPlain<kStopAtLf>(text, kUnits, out);
#endif
}

// The run of any length, a block of sixteen units at a time, then of eight
// and four for the rest, then unit by unit: it writes up to out[length),
// never further.
template <bool kStopAtLf>
KESTO_FAST_INLINE size_t NarrowAsciiRun(const WCHAR* text, size_t length, char* out) {
    size_t n = 0;
    for (; n + 16 <= length; n += 16) {
        const size_t k = NarrowAsciiBlock<16, kStopAtLf>(text + n, out + n);
        if (k < 16) return n + k;
    }
    if (n + 8 <= length) {
        const size_t k = NarrowAsciiBlock<8, kStopAtLf>(text + n, out + n);
        if (k < 8) return n + k;
        n += 8;
    }
    if (n + 4 <= length) {
        const size_t k = NarrowAsciiBlock<4, kStopAtLf>(text + n, out + n);
        if (k < 4) return n + k;
        n += 4;
    }
    for (; n < length && text[n] < 0x80 && !(kStopAtLf && text[n] == u'\n'); ++n) out[n] = static_cast<char>(text[n]);
    return n;
}

// The run of ASCII at the start of a text, and the text file's run, which
// ends at an LF too.
inline size_t NarrowAsciiPlain(const WCHAR* text, size_t length, char* out) {
    return NarrowAsciiRunPlain<false>(text, length, out);
}
KESTO_FAST_INLINE size_t NarrowAscii(const WCHAR* text, size_t length, char* out) {
    return NarrowAsciiRun<false>(text, length, out);
}
inline size_t NarrowAsciiToLfPlain(const WCHAR* text, size_t length, char* out) {
    return NarrowAsciiRunPlain<true>(text, length, out);
}
KESTO_FAST_INLINE size_t NarrowAsciiToLf(const WCHAR* text, size_t length, char* out) {
    return NarrowAsciiRun<true>(text, length, out);
}

// The number of ASCII bytes at the start of bytes[0..length), written to
// out[0..n) as their code units (UTF-8 read into UTF-16).
inline size_t WidenAsciiPlain(const char* bytes, size_t length, WCHAR* out) {
    size_t n = 0;
    for (; n < length && static_cast<unsigned char>(bytes[n]) < 0x80; ++n) out[n] = static_cast<WCHAR>(bytes[n]);
    return n;
}

// The same, sixteen bytes a round, then eight for the rest; like
// NarrowAsciiRun it writes up to out[length), never further.
KESTO_FAST_INLINE size_t WidenAscii(const char* bytes, size_t length, WCHAR* out) {
    size_t n = 0;
#if defined(KESTO_FASTPATH_SSE2)
    const __m128i zero = _mm_setzero_si128();
    for (; n + 16 <= length; n += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + n));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + n), _mm_unpacklo_epi8(v, zero));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + n + 8), _mm_unpackhi_epi8(v, zero));
        // A byte's top bit: not ASCII.
        const unsigned high = static_cast<unsigned>(_mm_movemask_epi8(v));
        if (high) return n + static_cast<unsigned>(__builtin_ctz(high));
    }
    if (n + 8 <= length) {
        const __m128i v = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(bytes + n));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + n), _mm_unpacklo_epi8(v, zero));
        const unsigned high = static_cast<unsigned>(_mm_movemask_epi8(v)) & 0xFF;
        if (high) return n + static_cast<unsigned>(__builtin_ctz(high));
        n += 8;
    }
#endif
    for (; n < length && static_cast<unsigned char>(bytes[n]) < 0x80; ++n) out[n] = static_cast<WCHAR>(bytes[n]);
    return n;
}

// The number of bytes at the start of bytes[0..length) that are printable
// ASCII (0x20 to 0x7E) other than `stop` and the four that a page writes
// as references (& < > "), written to out[0..n) as their code units: the
// CSV reader's plain text. A byte it stops at either ends a field (the
// delimiter, a line end) or asks to be looked at (a control character, a
// quote, a character outside ASCII).
inline bool IsPlainTextByte(unsigned char c, unsigned char stop) {
    return c >= 0x20 && c < 0x7F && c != stop && c != '&' && c != '<' && c != '>' && c != '"';
}

inline size_t WidenPlainTextPlain(const char* bytes, size_t length, char stop, WCHAR* out) {
    size_t n = 0;
    for (; n < length && IsPlainTextByte(static_cast<unsigned char>(bytes[n]), static_cast<unsigned char>(stop)); ++n)
        out[n] = static_cast<WCHAR>(bytes[n]);
    return n;
}

#if defined(KESTO_FASTPATH_SSE2)
namespace sse2 {

// The lanes of `v` that are no plain text byte: all bits set in each.
KESTO_FAST_INLINE __m128i NotPlainText(__m128i v, __m128i stop) {
    // v + 1 is below 0x21 as a signed byte just for the controls (0x00 to
    // 0x1F), DEL and every byte from 0x80 on.
    const __m128i outside = _mm_cmplt_epi8(_mm_add_epi8(v, _mm_set1_epi8(1)), _mm_set1_epi8(0x21));
    // '"' (0x22) and '&' (0x26) are the bytes that are 0x26 with bit 2
    // set; '<' (0x3C) and '>' (0x3E) those that are 0x3E with bit 1 set.
    const __m128i quoteOrAmpersand = _mm_cmpeq_epi8(_mm_or_si128(v, _mm_set1_epi8(4)), _mm_set1_epi8(0x26));
    const __m128i angle = _mm_cmpeq_epi8(_mm_or_si128(v, _mm_set1_epi8(2)), _mm_set1_epi8(0x3E));
    return _mm_or_si128(_mm_or_si128(outside, _mm_cmpeq_epi8(v, stop)), _mm_or_si128(quoteOrAmpersand, angle));
}

}  // namespace sse2
#endif

// The same, sixteen bytes a round, then eight for the rest; like
// WidenAscii it writes up to out[length), never further.
KESTO_FAST_INLINE size_t WidenPlainText(const char* bytes, size_t length, char stop, WCHAR* out) {
    size_t n = 0;
#if defined(KESTO_FASTPATH_SSE2)
    const __m128i zero = _mm_setzero_si128(), stops = _mm_set1_epi8(stop);
    for (; n + 16 <= length; n += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + n));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + n), _mm_unpacklo_epi8(v, zero));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + n + 8), _mm_unpackhi_epi8(v, zero));
        const unsigned ends = static_cast<unsigned>(_mm_movemask_epi8(sse2::NotPlainText(v, stops)));
        if (ends) return n + static_cast<unsigned>(__builtin_ctz(ends));
    }
    if (n + 8 <= length) {
        const __m128i v = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(bytes + n));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + n), _mm_unpacklo_epi8(v, zero));
        const unsigned ends = static_cast<unsigned>(_mm_movemask_epi8(sse2::NotPlainText(v, stops))) & 0xFF;
        if (ends) return n + static_cast<unsigned>(__builtin_ctz(ends));
        n += 8;
    }
#endif
    for (; n < length && IsPlainTextByte(static_cast<unsigned char>(bytes[n]), static_cast<unsigned char>(stop)); ++n)
        out[n] = static_cast<WCHAR>(bytes[n]);
    return n;
}

// ---- Counting the records of a CSV text -----------------------------------
//
// The tool sizes a table's value array before it reads the values: it
// counts the records and delimiters of the text, a block of sixteen bytes
// at a time wherever no quote stands (a quoted field's line ends and
// delimiters are its own, so such a block is left to a byte-by-byte count).

// What CountUnquotedBlocks counted.
struct BlockCounts {
    // The bytes counted: whole blocks of 16.
    size_t taken = 0;
    // The bytes that start a record: each byte that is no line end (CR or
    // LF) after one that is.
    size_t recordStarts = 0;
    // The bytes equal to the delimiter.
    size_t delimiters = 0;
};

inline bool IsLineEndByte(unsigned char c) { return c == '\n' || c == '\r'; }

// Counts in bytes[0..length) block by block, from the first block of 16
// bytes up to the first that holds a quote ('"'), which is not counted, or
// the last whole block. The byte before bytes[0] is read, as the one
// before the first byte: it must be readable.
inline BlockCounts CountUnquotedBlocksPlain(const unsigned char* bytes, size_t length, unsigned char delimiter) {
    BlockCounts counts;
    for (; counts.taken + 16 <= length; counts.taken += 16) {
        const unsigned char* const block = bytes + counts.taken;
        if (std::memchr(block, '"', 16)) break;
        for (size_t k = 0; k < 16; ++k) {
            counts.recordStarts += !IsLineEndByte(block[k]) && IsLineEndByte(block[static_cast<std::ptrdiff_t>(k) - 1]);
            counts.delimiters += block[k] == delimiter;
        }
    }
    return counts;
}

// The same, each block's sixteen bytes at once, counted in one byte per
// lane for up to 255 blocks before the lanes are added up. It reads no
// further than the blocks it counts and the one that holds the quote.
KESTO_FAST_INLINE BlockCounts CountUnquotedBlocks(const unsigned char* bytes, size_t length, unsigned char delimiter) {
#if defined(KESTO_FASTPATH_SSE2)
    BlockCounts counts;
    const __m128i lf = _mm_set1_epi8('\n'), cr = _mm_set1_epi8('\r'), quote = _mm_set1_epi8('"');
    const __m128i delim = _mm_set1_epi8(static_cast<char>(delimiter)), zero = _mm_setzero_si128();
    // The sum of the sixteen byte lanes of `v`.
    const auto sum = [&](__m128i v) {
        const __m128i halves = _mm_sad_epu8(v, zero);
        return static_cast<size_t>(_mm_cvtsi128_si32(halves)) +
               static_cast<size_t>(_mm_cvtsi128_si32(_mm_unpackhi_epi64(halves, halves)));
    };
    bool quoted = false;
    while (!quoted && counts.taken + 16 <= length) {
        __m128i starts = zero, delimiters = zero;
        for (int round = 0; round < 255 && counts.taken + 16 <= length; ++round, counts.taken += 16) {
            const unsigned char* const at = bytes + counts.taken;
            const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
            if (_mm_movemask_epi8(_mm_cmpeq_epi8(block, quote))) {
                quoted = true;
                break;
            }
            const __m128i before = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at - 1));
            const __m128i ends = _mm_or_si128(_mm_cmpeq_epi8(block, lf), _mm_cmpeq_epi8(block, cr));
            const __m128i endsBefore = _mm_or_si128(_mm_cmpeq_epi8(before, lf), _mm_cmpeq_epi8(before, cr));
            // A lane that matches is all ones: subtracting it counts one.
            starts = _mm_sub_epi8(starts, _mm_andnot_si128(ends, endsBefore));
            delimiters = _mm_sub_epi8(delimiters, _mm_cmpeq_epi8(block, delim));
        }
        counts.recordStarts += sum(starts);
        counts.delimiters += sum(delimiters);
    }
    return counts;
#else
    return CountUnquotedBlocksPlain(bytes, length, delimiter);
#endif
}

// ---- Copying the pieces of a line -----------------------------------------

// Copies from[0..count) to `out` and returns the end of the copy (none
// when count is 0 or below). The count is signed, as the layout's lengths
// are: with an unsigned one g++ makes the row's loop slower.
inline WCHAR* CopyUnitsPlain(const WCHAR* from, std::ptrdiff_t count, WCHAR* out) {
    for (; count > 0; --count) *out++ = *from++;
    return out;
}

// The same, four units at a time, for the pieces of a row, a few units
// each: copied in place they cost less than a call of the runtime's
// memmove, which on some runtimes (Wine's msvcrt) moves the units around
// its aligned middle with string instructions, one by one. The empty asm
// keeps the compiler from turning the loops back into that call. The
// pieces may not overlap.
KESTO_FAST_INLINE WCHAR* CopyUnits(const WCHAR* from, std::ptrdiff_t count, WCHAR* out) {
    for (; count >= 4; count -= 4, from += 4, out += 4) {
        std::memcpy(out, from, 4 * sizeof(WCHAR));
#if defined(__GNUC__)
        __asm__("" : "+r"(out));
#endif
    }
    for (; count > 0; --count) {
        *out++ = *from++;
#if defined(__GNUC__)
        __asm__("" : "+r"(out));
#endif
    }
    return out;
}

}  // namespace kesto::fastpath

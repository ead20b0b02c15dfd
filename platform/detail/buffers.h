// The sizes of the library's fixed buffers, in one place, and the check of
// the arithmetic that fills them.
//
// A test build (-DKESTO_SMALL_BUFFERS=ON; the sanitizer build of the
// Makefile is one) makes every buffer a few bytes to a few hundred, so that
// ordinary tables and texts cross every boundary of the code that fills and
// drains them, which a buffer of a megabyte and a table of a few cells never
// do. Small buffers cost a system call or a compressor call every few
// bytes: they are for tests only.
#pragma once

#include <cstddef>
#include <cstdio>
#include <cstdlib>

namespace kesto::buffers {

#ifdef KESTO_SMALL_BUFFERS
inline constexpr bool kSmall = true;
#else
inline constexpr bool kSmall = false;
#endif

// The text output file's buffer: each time it is full, one write(). It
// must hold two of the longest conversions of one code unit and its CR
// (platform/common/stdiofile.cpp), 34 bytes.
inline constexpr size_t kTextFile = kSmall ? 40 : 1024 * 1024;

// The sheet XML of a workbook goes to the compressor a chunk at a time;
// past the chunk the buffer has room for one step of the writer (a cell's
// markup, copied in pieces of a fixed size; a text longer than what is left
// is copied in parts).
inline constexpr size_t kSheetChunk = kSmall ? 3 : 1024 * 1024;
inline constexpr size_t kSheetRoom = kSmall ? 160 : 4096;

// The zip container's input buffer (deflated a fill at a time, on a helper
// thread while the next one fills) and its output buffer (one write() a
// fill).
inline constexpr size_t kZipInput = kSmall ? 509 : 1024 * 1024;
inline constexpr size_t kZipOutput = kSmall ? 257 : 1024 * 1024;

// The chunks in which a sheet stores its cells' texts (a longer text gets a
// chunk of its own size).
inline constexpr size_t kCellTextChunk = kSmall ? 64 : 4 * 1024 * 1024;

// The blocks in which a StringBatch makes its strings (a string of more
// than a quarter of a block gets units of its own). With small buffers a
// block holds a few rows of a small table.
inline constexpr size_t kStringBlock = kSmall ? 1024 : 64 * 1024;

}  // namespace kesto::buffers

// KESTO_CHECK_ROOM(condition): the room arithmetic of a buffer, checked in
// debug builds and in the sanitizer and small-buffer builds (which define
// KESTO_ROOM_CHECKS); a false condition stops the program at once, before
// a write can run past the buffer.
#if !defined(NDEBUG) || defined(KESTO_ROOM_CHECKS)
#define KESTO_CHECK_ROOM(condition)                                                                        \
    ((condition) ? static_cast<void>(0)                                                                     \
                 : (std::fprintf(stderr, "%s:%d: buffer room check failed: %s\n", __FILE__, __LINE__, #condition), \
                    std::abort()))
#else
#define KESTO_CHECK_ROOM(condition) static_cast<void>(0)
#endif

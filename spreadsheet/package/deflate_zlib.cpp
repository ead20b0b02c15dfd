// The compressor on zlib (spreadsheet/package/deflate.h): the Windows
// build's, and the Linux build's with -DKESTO_DEFLATE=zlib.
#include <zlib.h>

#include <algorithm>
#include <new>

#include "platform/detail/exceptions.h"
#include "platform/detail/memory.h"
#include "spreadsheet/package/deflate.h"

namespace kesto::spreadsheet {

namespace {

// zlib's level 1: on a sheet of numbers, dates, codes and Chinese names it
// deflates about a quarter larger than the default level 6 does, in under
// half the time (0.06 s against 0.16 s for 15 MB of XML); the writer
// streams large tables, so speed goes first, as with igzip on Linux.
constexpr int kLevel = 1;
// A raw stream (negative window bits: no zlib header or check sum) with
// the largest window, and zlib's default memory level.
constexpr int kWindowBits = -15;
constexpr int kMemoryLevel = 8;
// zlib counts in 32-bit units.
constexpr size_t kMaxStep = UINT32_MAX;

// zlib's allocations come from the platform's allocator, so that a test that
// fails the allocations fails these too. zlib is C: nothing may be thrown
// through it, so a failure is its null.
voidpf Allocate(voidpf, uInt count, uInt size) {
    try {
        return AllocateMemory(count, size);
    } catch (...) {
        return Z_NULL;
    }
}

void Free(voidpf, voidpf memory) { FreeMemory(memory); }

}  // namespace

struct Deflater::State {
    z_stream stream{};
};

uint32_t Crc32(uint32_t crc, const uint8_t* data, size_t size) {
    uLong value = crc;
    while (size > 0) {
        const size_t n = std::min(size, kMaxStep);
        value = crc32(value, data, static_cast<uInt>(n));
        data += n;
        size -= n;
    }
    return static_cast<uint32_t>(value);
}

Deflater::Deflater() {
    void* room = AllocateMemory(1, sizeof(State));
    state_ = new (room) State;
    z_stream& s = state_->stream;
    s.zalloc = Allocate;
    s.zfree = Free;
    s.opaque = Z_NULL;
    // The whole working room now: Begin only resets it.
    const int rc = deflateInit2(&s, kLevel, Z_DEFLATED, kWindowBits, kMemoryLevel, Z_DEFAULT_STRATEGY);
    if (rc != Z_OK) {
        FreeMemory(room);
        AfxThrowMemoryException();
    }
}

Deflater::~Deflater() {
    deflateEnd(&state_->stream);
    FreeMemory(state_);
}

void Deflater::Begin() { deflateReset(&state_->stream); }

Deflater::Step Deflater::Run(const uint8_t* input, size_t size, uint8_t* output, size_t room, bool last) {
    z_stream& s = state_->stream;
    const auto in = static_cast<uInt>(std::min(size, kMaxStep));
    const auto out = static_cast<uInt>(std::min(room, kMaxStep));
    s.next_in = const_cast<Bytef*>(input);
    s.avail_in = in;
    s.next_out = output;
    s.avail_out = out;
    const int rc = deflate(&s, last && in == size ? Z_FINISH : Z_NO_FLUSH);
    Step step;
    // Z_BUF_ERROR is no failure: only that this step could make no progress.
    step.ok = rc == Z_OK || rc == Z_STREAM_END || rc == Z_BUF_ERROR;
    step.taken = in - s.avail_in;
    step.made = out - s.avail_out;
    step.ended = rc == Z_STREAM_END;
    return step;
}

}  // namespace kesto::spreadsheet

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

// zlib's fast way of matching (levels 1 to 3), which takes the first match
// long enough, looking further for one than level 1 does: a match of 32
// bytes is long enough (level 1 stops at 8) among the 4 latest places of
// its first bytes. The sheet XML repeats the markup of a cell, some 60
// bytes, cell after cell with the reference and the text between: a
// match of 8 bytes stops at the next number, one of 32 runs on through
// the number as the cell above has it. On a sheet of 64,000 x 20 short
// texts that deflates as small as level 6 does (4.35 MB against 4.32) at
// level 1's speed (about a third of level 3's time and a fifth of level
// 6's); level 1 as it stands deflates half as large again.
constexpr int kLevel = 1;
constexpr int kGoodLength = 4, kMaxInsert = 4, kNiceLength = 32, kMaxChain = 4;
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

void Deflater::Begin(const uint8_t* window, size_t size) {
    z_stream& s = state_->stream;
    deflateReset(&s);
    // A reset takes the level's own parameters again.
    deflateTune(&s, kGoodLength, kMaxInsert, kNiceLength, kMaxChain);
    if (size > 0) deflateSetDictionary(&s, window, static_cast<uInt>(size));
}

Deflater::Step Deflater::Run(const uint8_t* input, size_t size, uint8_t* output, size_t room, End end) {
    z_stream& s = state_->stream;
    const auto in = static_cast<uInt>(std::min(size, kMaxStep));
    const auto out = static_cast<uInt>(std::min(room, kMaxStep));
    s.next_in = const_cast<Bytef*>(input);
    s.avail_in = in;
    s.next_out = output;
    s.avail_out = out;
    // The end applies once the last of the input is given.
    int flush = Z_NO_FLUSH;
    if (in == size) flush = end == End::kStream ? Z_FINISH : end == End::kBlock ? Z_SYNC_FLUSH : Z_NO_FLUSH;
    const int rc = deflate(&s, flush);
    Step step;
    // Z_BUF_ERROR is no failure: only that this step could make no progress.
    step.ok = rc == Z_OK || rc == Z_STREAM_END || rc == Z_BUF_ERROR;
    step.taken = in - s.avail_in;
    step.made = out - s.avail_out;
    step.ended = rc == Z_STREAM_END;
    return step;
}

}  // namespace kesto::spreadsheet

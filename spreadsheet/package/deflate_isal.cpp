// The compressor on ISA-L's igzip (spreadsheet/package/deflate.h).
#include <isa-l/crc.h>
#include <isa-l/igzip_lib.h>

#include <algorithm>
#include <memory>
#include <new>

#include "platform/detail/buffers.h"
#include "platform/detail/memory.h"
#include "spreadsheet/package/deflate.h"

namespace kesto::spreadsheet {

namespace {

// igzip's level 1: on the sheet XML it comes within a third of zlib's
// tuned size (deflate_zlib.cpp) at several times its speed; levels 2 and
// 3 come no closer (level 3 is larger still on a sheet of short texts).
constexpr int kLevel = 1;
// The compressor's own working room: with small buffers, the least that
// igzip takes.
constexpr uint32_t kLevelBufferSize = buffers::kSmall ? ISAL_DEF_LVL1_MIN : ISAL_DEF_LVL1_DEFAULT;
// igzip counts in 32-bit units.
constexpr size_t kMaxStep = UINT32_MAX;

}  // namespace

struct Deflater::State {
    isal_zstream stream{};
    std::unique_ptr<uint8_t, MemoryDeleter> levelBuffer{static_cast<uint8_t*>(AllocateMemory(kLevelBufferSize, 1))};
};

uint32_t Crc32(uint32_t crc, const uint8_t* data, size_t size) {
    while (size > 0) {
        const size_t n = std::min(size, kMaxStep);
        crc = crc32_gzip_refl(crc, data, n);
        data += n;
        size -= n;
    }
    return crc;
}

Deflater::Deflater() {
    void* room = AllocateMemory(1, sizeof(State));
    try {
        state_ = new (room) State;
    } catch (...) {
        FreeMemory(room);
        throw;
    }
}

Deflater::~Deflater() {
    state_->~State();
    FreeMemory(state_);
}

void Deflater::Begin(const uint8_t* window, size_t size) {
    isal_zstream& s = state_->stream;
    // Raw deflate: isal_deflate_init's default, without a header.
    isal_deflate_init(&s);
    s.level = kLevel;
    s.level_buf = state_->levelBuffer.get();
    s.level_buf_size = kLevelBufferSize;
    s.flush = NO_FLUSH;
    s.end_of_stream = 0;
    // A fresh stream takes a dictionary of up to the window's size.
    if (size > 0) isal_deflate_set_dict(&s, const_cast<uint8_t*>(window), static_cast<uint32_t>(size));
}

Deflater::Step Deflater::Run(const uint8_t* input, size_t size, uint8_t* output, size_t room, End end) {
    isal_zstream& s = state_->stream;
    const auto in = static_cast<uint32_t>(std::min(size, kMaxStep));
    const auto out = static_cast<uint32_t>(std::min(room, kMaxStep));
    s.next_in = const_cast<uint8_t*>(input);
    s.avail_in = in;
    s.next_out = output;
    s.avail_out = out;
    s.flush = end == End::kBlock && in == size ? SYNC_FLUSH : NO_FLUSH;
    s.end_of_stream = end == End::kStream && in == size ? 1 : 0;
    Step step;
    step.ok = isal_deflate(&s) == COMP_OK;
    step.taken = in - s.avail_in;
    step.made = out - s.avail_out;
    step.ended = s.internal_state.state == ZSTATE_END;
    return step;
}

}  // namespace kesto::spreadsheet

// StringBatch: strings carved out of shared blocks.
//
// A block is a count of the strings that use it, then the strings one after
// another, each 8-byte aligned: the block it lies in, CString's header (with
// the capacity held as ~room, which tells CString to give the units back
// here) and the units with their null.
#include "platform/detail/stringbatch.h"

#include <algorithm>
#include <atomic>
#include <new>

#include "platform/detail/backend.h"
#include "platform/detail/buffers.h"

#if defined(__SANITIZE_ADDRESS__)
#define KESTO_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KESTO_ASAN 1
#endif
#endif
#ifdef KESTO_ASAN
#include <sanitizer/asan_interface.h>
// The room of a block that no string holds is poisoned, and so is a
// string's once it is given up: the address sanitizer then sees a write
// past a string's end, or a read of a string freed, as it would with units
// of their own.
#define KESTO_POISON(at, bytes) ASAN_POISON_MEMORY_REGION(at, bytes)
#define KESTO_UNPOISON(at, bytes) ASAN_UNPOISON_MEMORY_REGION(at, bytes)
#else
#define KESTO_POISON(at, bytes) static_cast<void>(0)
#define KESTO_UNPOISON(at, bytes) static_cast<void>(0)
#endif

namespace kesto {

namespace {

// Added to a block's count while a batch fills it: the strings made take
// no count as they are made; the batch hands its hold over to them when it
// leaves the block (see Leave).
constexpr int64_t kHeld = int64_t{1} << 62;

constexpr size_t kAlign = 8;

constexpr size_t RoundUp(size_t bytes) { return (bytes + kAlign - 1) / kAlign * kAlign; }

// The bytes of a string of `length` units in a block: the block's address,
// the header (of `headerBytes`), the units and their null.
constexpr size_t EntryBytes(size_t headerBytes, size_t length) {
    return RoundUp(sizeof(void*) + headerBytes + (length + 1) * sizeof(WCHAR));
}

}  // namespace

struct StringBatch::Block {
    std::atomic<int64_t> live;
    size_t bytes;
    // Where the block came from, for its release (platform/detail/backend.h).
    void* from;
};

namespace {

constexpr size_t kBlockBytes = buffers::kStringBlock;
// A string of more than this many bytes gets units of its own.
constexpr size_t kLargest = kBlockBytes / 4;

}  // namespace

WCHAR* StringBatch::Make(CString& out, int length) {
    using Header = CString::Header;
    static_assert(alignof(Header) <= kAlign && alignof(Block*) <= kAlign);
    // Where the first string of a block starts.
    constexpr size_t kFirst = RoundUp(sizeof(Block));
    length = std::max(length, 0);
    const size_t bytes = EntryBytes(sizeof(Header), static_cast<size_t>(length));
    if (bytes > kLargest) {
        CString own;
        WCHAR* units = own.GetBufferSetLength(length);
        out.swap(own);
        return units;
    }
    if (static_cast<size_t>(end_ - next_) < bytes) {
        void* from = nullptr;
        void* memory = detail::AllocateBlock(kBlockBytes, from);
        Leave();
        block_ = new (memory) Block{{kHeld}, kBlockBytes, from};
        next_ = static_cast<char*>(memory) + kFirst;
        end_ = static_cast<char*>(memory) + kBlockBytes;
        made_ = 0;
        KESTO_POISON(next_, end_ - next_);
    }
    char* const entry = next_;
    next_ += bytes;
    ++made_;
    KESTO_UNPOISON(entry, bytes);
    *reinterpret_cast<Block**>(entry) = block_;
    Header* const head = new (entry + sizeof(Block*)) Header{{1}, length, ~length};
    WCHAR* const units = reinterpret_cast<WCHAR*>(head + 1);
    units[length] = 0;
    CString made;
    made.units_ = units;
    out.swap(made);  // what `out` held goes with `made`
    return units;
}

void StringBatch::Release(WCHAR* units) noexcept {
    using Header = CString::Header;
    Header* const head = reinterpret_cast<Header*>(units) - 1;
    char* const entry = reinterpret_cast<char*>(head) - sizeof(Block*);
    Block* const block = *reinterpret_cast<Block**>(entry);
    KESTO_POISON(entry, EntryBytes(sizeof(Header), static_cast<size_t>(~head->capacity)));
    Drop(block, 1);
}

void StringBatch::Drop(Block* block, int64_t counts) noexcept {
    if (block->live.fetch_sub(counts, std::memory_order_acq_rel) != counts) return;
    KESTO_UNPOISON(block, block->bytes);
    detail::FreeBlock(block->from, block, block->bytes);
}

void StringBatch::Leave() noexcept {
    if (!block_) return;
    Block* const block = block_;
    block_ = nullptr;
    next_ = end_ = nullptr;
    // The batch's hold, less one count for each string made, which each
    // string gives back as it goes: whichever comes last frees the block.
    Drop(block, kHeld - made_);
}

}  // namespace kesto

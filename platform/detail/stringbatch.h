// StringBatch: many strings made at once in shared storage.
//
// A layout of a hundred thousand lines makes a hundred thousand strings,
// and a heap allocation each is the larger part of its time on runtimes
// whose allocator is slow. A batch carves its strings out of blocks of a
// few tens of kilobytes instead: one allocation for the units of many
// strings.
//
// The strings it makes are CStrings like any other: they may be copied,
// changed, handed to a host and released in any order, on any thread and
// by any copy of the platform layer built from these sources. Each block
// counts the strings that still use it and is given back to the storage
// it came from (platform/detail/backend.h; never to the batch, which may be
// long gone) when the last of them goes. A string made by a batch that
// grows past its length moves to units of its own, as a shared string does.
//
// The cost is memory held: a block stays until its last string goes, so a
// host that keeps one line of a large table keeps that line's block.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/cstring.h"

namespace kesto {

class StringBatch {
public:
    StringBatch() noexcept = default;
    StringBatch(const StringBatch&) = delete;
    StringBatch& operator=(const StringBatch&) = delete;
    // The strings made stay valid; the batch only gives up its block.
    ~StringBatch() { Leave(); }

    // Makes `out` a string of `length` units (0 when below 0), followed by
    // a null, and returns the units for the caller to fill in. What `out`
    // held is given up. Exhausted memory raises CMemoryException and leaves
    // `out` as it was.
    WCHAR* Make(CString& out, int length);

private:
    friend class ::CString;

    struct Block;
    // Gives back the units of a string that the batch made, as the last
    // string sharing them goes.
    static void Release(WCHAR* units) noexcept;
    // Gives up the block being filled; frees it when no string uses it.
    void Leave() noexcept;
    // Takes `counts` from a block's count, and gives the block back to
    // where it came from when that leaves none.
    static void Drop(Block* block, int64_t counts) noexcept;

    Block* block_ = nullptr;
    char* next_ = nullptr;
    char* end_ = nullptr;
    // Strings made in the current block.
    int64_t made_ = 0;
};

}  // namespace kesto

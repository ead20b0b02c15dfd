// Win32 backend of the block storage (the string blocks, and the platform
// layer's large allocations): the process heap, with the blocks that were
// freed kept for the next layouts and exports, up to 40 MB.
//
// The heap gives the pages of freed memory back to the system (decommits
// them, and releases a large allocation's outright), so a layout took all
// its pages afresh each time, and the first touch of each page cost more
// than the layout's own work on it. Blocks kept here keep their pages: the
// next layout of a table of about a hundred thousand rows of eight columns
// finds them all, with its line array and its text file's buffer.
//
// Blocks are kept by size, for a few sizes at a time. A size is kept only
// once it has been asked for twice (the string blocks at once; a line
// array or a file buffer from its second export on), so that the steps of
// a growing array, each asked for once, go back to the heap.
//
// A block carries the store it came from, and whichever copy of the
// platform layer releases it puts it back there (the store is plain
// memory, made on first use and never freed, so a block that outlives the
// library, freed after the DLL was unloaded, still finds it). When the
// library unloads, the store gives the heap every block it kept and keeps
// no more.
#include <windows.h>

#include <climits>
#include <new>

#include "platform/detail/backend.h"
#include "platform/detail/buffers.h"
#include "platform/detail/exceptions.h"
#include "platform/detail/memory.h"

namespace kesto::detail {

namespace {

// The most bytes of freed blocks kept (a few blocks with small buffers, so
// that the tests reuse them).
constexpr size_t kMostKept = buffers::kSmall ? 16 * buffers::kStringBlock : 40 * 1024 * 1024;

// The sizes kept at a time.
constexpr int kSizes = 8;

// The freed blocks of one size, each holding the next one's address at its
// start, and how often that size was asked for.
struct Kept {
    size_t bytes;
    void* head;
    unsigned asks;
};

struct Store {
    SRWLOCK lock;
    Kept sizes[kSizes];
    size_t keptBytes;
    // False once the library has unloaded: freed blocks go to the heap.
    bool open;
};

// The store once made, for its closing as the library goes.
Store* g_made = nullptr;

Store* MakeStore() noexcept {
    void* memory = HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, sizeof(Store));
    g_made = memory ? new (memory) Store{SRWLOCK_INIT, {}, 0, true} : nullptr;
    return g_made;
}

// Null when even the store could not be made: blocks then come from the
// heap and go back to it.
Store* TheStore() noexcept {
    static Store* const store = MakeStore();
    return store;
}

// The store's list of `bytes`; when it has none and `make`, one made from a
// list that keeps nothing (the one asked for least, so that the string
// blocks' list, asked for hundreds of times a layout, stays while a layout
// holds all its blocks), or null when every list keeps blocks. Under the
// store's lock.
Kept* ListOf(Store* store, size_t bytes, bool make) noexcept {
    Kept* free = nullptr;
    for (Kept& kept : store->sizes) {
        if (kept.bytes == bytes) return &kept;
        if (!kept.head && (!free || kept.asks < free->asks)) free = &kept;
    }
    if (!make || !free) return nullptr;
    *free = Kept{bytes, nullptr, 0};
    return free;
}

void* TakeKept(Store* store, size_t bytes) noexcept {
    AcquireSRWLockExclusive(&store->lock);
    void* block = nullptr;
    if (Kept* kept = ListOf(store, bytes, true)) {
        if (kept->asks != UINT_MAX) ++kept->asks;
        block = kept->head;
        if (block) {
            kept->head = *static_cast<void**>(block);
            store->keptBytes -= bytes;
        }
    }
    ReleaseSRWLockExclusive(&store->lock);
    return block;
}

// Gives the heap what the store keeps, and closes it, as the library goes.
struct Closer {
    ~Closer() {
        Store* const store = g_made;
        if (!store) return;
        AcquireSRWLockExclusive(&store->lock);
        Kept sizes[kSizes];
        for (int i = 0; i < kSizes; ++i) {
            sizes[i] = store->sizes[i];
            store->sizes[i] = Kept{};
        }
        store->keptBytes = 0;
        store->open = false;
        ReleaseSRWLockExclusive(&store->lock);
        for (const Kept& kept : sizes) {
            for (void* block = kept.head; block;) {
                void* next = *static_cast<void**>(block);
                HeapFree(GetProcessHeap(), 0, block);
                block = next;
            }
        }
    }
} g_closer;

}  // namespace

void* AllocateBlock(size_t bytes, void*& from) {
    CheckAllocation(bytes);
    Store* const store = TheStore();
    from = store;
    if (void* block = store ? TakeKept(store, bytes) : nullptr) return block;
    void* block = HeapAlloc(GetProcessHeap(), 0, bytes);
    if (!block) AfxThrowMemoryException();
    return block;
}

void FreeBlock(void* from, void* block, size_t bytes) noexcept {
    if (Store* const store = static_cast<Store*>(from)) {
        AcquireSRWLockExclusive(&store->lock);
        Kept* const kept = store->open && bytes >= sizeof(void*) && store->keptBytes + bytes <= kMostKept
                               ? ListOf(store, bytes, false)
                               : nullptr;
        const bool keep = kept && kept->asks >= 2;
        if (keep) {
            *static_cast<void**>(block) = kept->head;
            kept->head = block;
            store->keptBytes += bytes;
        }
        ReleaseSRWLockExclusive(&store->lock);
        if (keep) return;
    }
    HeapFree(GetProcessHeap(), 0, block);
}

}  // namespace kesto::detail

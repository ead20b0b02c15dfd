// Win32 backend of the string blocks' storage: the process heap, with the
// blocks that were freed kept for the next layouts, up to 32 MB.
//
// The heap gives the pages of freed memory back to the system (decommits
// them), so a layout took all its pages afresh each time, and the first
// touch of each page cost more than the layout's own work on it. Blocks
// kept here keep their pages: the next layout of a table of about a
// hundred thousand rows of eight columns finds them all.
//
// A block carries the store it came from, and whichever copy of the
// platform layer releases the block's last string puts it back there (the
// store is plain memory, made on first use and never freed, so a block that
// outlives the library, freed after the DLL was unloaded, still finds it).
// When the library unloads, the store gives the heap every block it kept
// and keeps no more.
#include <windows.h>

#include <new>

#include "platform/detail/backend.h"
#include "platform/detail/buffers.h"
#include "platform/exceptions.h"
#include "platform/memory.h"

namespace kesto::detail {

namespace {

// The most bytes of freed blocks kept (a few blocks with small buffers, so
// that the tests reuse them).
constexpr size_t kMostKept = buffers::kSmall ? 4 * buffers::kStringBlock : 32 * 1024 * 1024;

struct Store {
    SRWLOCK lock;
    // The freed blocks, each holding the next one's address at its start.
    void* kept;
    size_t keptBytes;
    // False once the library has unloaded: freed blocks go to the heap.
    bool open;
};

// The store once made, for its closing as the library goes.
Store* g_made = nullptr;

Store* MakeStore() noexcept {
    void* memory = HeapAlloc(GetProcessHeap(), 0, sizeof(Store));
    g_made = memory ? new (memory) Store{SRWLOCK_INIT, nullptr, 0, true} : nullptr;
    return g_made;
}

// Null when even the store could not be made: blocks then come from the
// heap and go back to it.
Store* TheStore() noexcept {
    static Store* const store = MakeStore();
    return store;
}

void* TakeKept(Store* store, size_t bytes) noexcept {
    AcquireSRWLockExclusive(&store->lock);
    void* block = store->keptBytes >= bytes ? store->kept : nullptr;
    if (block) {
        store->kept = *static_cast<void**>(block);
        store->keptBytes -= bytes;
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
        void* block = store->kept;
        store->kept = nullptr;
        store->keptBytes = 0;
        store->open = false;
        ReleaseSRWLockExclusive(&store->lock);
        while (block) {
            void* next = *static_cast<void**>(block);
            HeapFree(GetProcessHeap(), 0, block);
            block = next;
        }
    }
} g_closer;

}  // namespace

void* AllocateBlock(size_t bytes, void*& from) {
    CheckAllocation(bytes);
    Store* const store = TheStore();
    from = store;
    // Every block has the same size.
    if (void* block = store ? TakeKept(store, bytes) : nullptr) return block;
    void* block = HeapAlloc(GetProcessHeap(), 0, bytes);
    if (!block) AfxThrowMemoryException();
    return block;
}

void FreeBlock(void* from, void* block, size_t bytes) noexcept {
    if (Store* const store = static_cast<Store*>(from)) {
        AcquireSRWLockExclusive(&store->lock);
        const bool keep = store->open && bytes >= sizeof(void*) && store->keptBytes + bytes <= kMostKept;
        if (keep) {
            *static_cast<void**>(block) = store->kept;
            store->kept = block;
            store->keptBytes += bytes;
        }
        ReleaseSRWLockExclusive(&store->lock);
        if (keep) return;
    }
    HeapFree(GetProcessHeap(), 0, block);
}

}  // namespace kesto::detail

// A part's data deflated in blocks of a fixed size, on several threads
// where the machine has more than one core, into one deflate stream: each
// block is deflated on its own, its matches reaching back into the 32 KiB
// before it (the stream's window), and ended on a byte boundary (a sync
// flush), all but the last, which ends the stream; their bytes one after
// the other are the stream. A block's bytes depend only on its input and
// the input before it, so the stream is the same whatever the number of
// threads, or none.
//
// The caller hands in each full block (Add), then the rest (Finish), and
// takes the compressed bytes in order (the sink given to both), as soon as
// the blocks before them are done; at most a few blocks per thread are in
// flight at once, so the memory held does not grow with the part.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/detail/memory.h"

namespace kesto::spreadsheet {

// The CRC-32 of A followed by B, from the CRCs of both and B's length.
uint32_t Crc32Combine(uint32_t crcA, uint32_t crcB, uint64_t lengthB);

class BlockDeflater {
public:
    // What the caller does with a block's compressed bytes, in order;
    // false stops the part (the sink's own failure).
    using Sink = std::function<bool(const uint8_t* data, size_t size)>;

    // A block's data, in the platform's allocator.
    using Buffer = std::unique_ptr<uint8_t, MemoryDeleter>;

    // Blocks of `blockSize` bytes; `threads`: how many threads deflate (0:
    // the caller's own, block by block as they come). The threads start
    // with the first part of more than one block and stay until the object
    // goes.
    BlockDeflater(size_t blockSize, unsigned threads);
    ~BlockDeflater();
    BlockDeflater(const BlockDeflater&) = delete;
    BlockDeflater& operator=(const BlockDeflater&) = delete;

    // The threads a machine's writer takes: one less than its processors
    // (the caller makes the data meanwhile), at most kMostThreads.
    static unsigned ThreadsForThisMachine();
    static constexpr unsigned kMostThreads = 8;

    // Starts a part.
    void Begin();
    // Hands in the next block of the part, a full one: `block` is taken,
    // and given back as another buffer of the block size to fill. May hand
    // earlier blocks' bytes to `sink`. False when the compressor or the
    // sink failed: the part is then lost. Exhausted memory, here or on a
    // thread that deflates, raises CMemoryException here (the part lost
    // too).
    bool Add(Buffer& block, const Sink& sink);
    // Hands in the last block, block[0..size) (size up to the block size,
    // 0 too; the buffer stays the caller's), waits for every block and
    // hands the rest of the bytes to `sink`. Then the part's CRC-32 and
    // size.
    bool Finish(const uint8_t* block, size_t size, const Sink& sink);
    uint32_t crc() const { return crc_; }
    uint64_t size() const { return size_; }
    // Why it failed, when the compressor did ("" when the sink did).
    const std::string& error() const { return error_; }

private:
    struct Job;
    struct Worker;

    bool Submit(std::shared_ptr<Job> job, const Sink& sink);
    // Waits for the blocks in flight and forgets them (after a failure).
    void Abandon();
    // Takes the oldest block's bytes once it is done.
    bool TakeOldest(const Sink& sink);
    void Run(Worker& worker);
    static void Deflate(Worker& worker, Job& job);

    const size_t blockSize_;
    const unsigned threadCount_;
    // Input buffers of blocks taken, for the next to fill.
    std::vector<Buffer> spare_;
    std::vector<std::unique_ptr<Worker>> workers_;
    std::vector<std::thread> threads_;
    // Blocks handed in and not yet taken, oldest first; those not yet
    // started are also in `waiting_`.
    std::deque<std::shared_ptr<Job>> inFlight_;
    std::deque<std::shared_ptr<Job>> waiting_;
    std::mutex mutex_;
    std::condition_variable work_, done_;
    bool quit_ = false;
    // The end of the part's data so far: the next block's window.
    Buffer window_;
    size_t windowSize_ = 0;
    std::unique_ptr<Worker> own_;  // the caller's, without threads
    uint32_t crc_ = 0;
    uint64_t size_ = 0;
    bool failed_ = false;
    std::string error_;
};

}  // namespace kesto::spreadsheet

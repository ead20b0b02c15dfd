#include "spreadsheet/package/blocks.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "platform/detail/exceptions.h"
#include "spreadsheet/package/deflate.h"

namespace kesto::spreadsheet {

namespace {

// The window of a deflate stream: how far back a match may reach.
constexpr size_t kWindow = 32 * 1024;
// A block's first room for its compressed bytes, grown as it fills (the
// sheet XML deflates to a tenth of its size or less).
constexpr size_t kFirstOutputRoom = 64 * 1024;

// ---- CRC-32 of two pieces ---------------------------------------------------
//
// The CRC of A followed by B is the CRC of A moved past |B| zero bytes,
// added (xor) to the CRC of B: moving past n bytes is multiplying by
// x^(8n) modulo the CRC's polynomial, in the reflected bit order the zip
// format's CRC uses.

constexpr uint32_t kPolynomial = 0xEDB88320u;

// a times b modulo the polynomial (bit 31 is x^0).
uint32_t MultiplyModP(uint32_t a, uint32_t b) {
    uint32_t product = 0;
    for (uint32_t m = 1u << 31; m != 0; m >>= 1) {
        if (a & m) product ^= b;
        b = (b & 1) ? (b >> 1) ^ kPolynomial : b >> 1;
    }
    return product;
}

// x^(2^k) modulo the polynomial, k = 0..63.
struct PowersOfX {
    uint32_t of[64];
    PowersOfX() {
        of[0] = 1u << 30;  // x^1
        for (int k = 1; k < 64; ++k) of[k] = MultiplyModP(of[k - 1], of[k - 1]);
    }
};

// x^(8n) modulo the polynomial.
uint32_t XToTheBitsOf(uint64_t n) {
    static const PowersOfX powers;
    uint32_t p = 1u << 31;  // x^0
    for (int k = 3; n != 0; n >>= 1, ++k) {
        if (n & 1) p = MultiplyModP(powers.of[k % 64], p);
    }
    return p;
}

// Room from the platform's allocator that grows, keeping what it holds.
class Bytes {
public:
    uint8_t* data() { return data_.get(); }
    size_t capacity() const { return capacity_; }
    void Reserve(size_t room) {
        if (room <= capacity_) return;
        std::unique_ptr<uint8_t, MemoryDeleter> grown(static_cast<uint8_t*>(AllocateMemory(room, 1)));
        if (size > 0) std::memcpy(grown.get(), data_.get(), size);
        data_ = std::move(grown);
        capacity_ = room;
    }
    size_t size = 0;

private:
    std::unique_ptr<uint8_t, MemoryDeleter> data_;
    size_t capacity_ = 0;
};

}  // namespace

uint32_t Crc32Combine(uint32_t crcA, uint32_t crcB, uint64_t lengthB) {
    return MultiplyModP(XToTheBitsOf(lengthB), crcA) ^ crcB;
}

// One block: its input (its own buffer, or for the last the caller's) and
// the window before it, what it deflated to, its CRC, and whether it is
// done (under the writer's mutex).
struct BlockDeflater::Job {
    Buffer owned;
    const uint8_t* input = nullptr;
    size_t size = 0;
    Bytes window;
    bool last = false;
    Bytes output;
    uint32_t crc = 0;
    bool ok = true;
    // The failure was exhausted memory (raised again on the caller's
    // thread as CMemoryException), else `error` says what it was.
    bool noMemory = false;
    std::string error;
    bool done = false;
};

// A thread's compressor, made on the thread that uses it.
struct BlockDeflater::Worker {
    std::unique_ptr<Deflater> deflater;
};

BlockDeflater::BlockDeflater(size_t blockSize, unsigned threads)
    : blockSize_(blockSize), threadCount_(std::min(threads, kMostThreads)) {}

BlockDeflater::~BlockDeflater() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        quit_ = true;
    }
    work_.notify_all();
    for (std::thread& t : threads_) t.join();
}

unsigned BlockDeflater::ThreadsForThisMachine() {
    const unsigned processors = std::thread::hardware_concurrency();
    return processors > 1 ? std::min(processors - 1, kMostThreads) : 0;
}

void BlockDeflater::Begin() {
    Abandon();
    windowSize_ = 0;
    crc_ = 0;
    size_ = 0;
    failed_ = false;
    error_.clear();
}

void BlockDeflater::Abandon() {
    std::unique_lock<std::mutex> lock(mutex_);
    // Those not started never will be; those started are waited for.
    for (const std::shared_ptr<Job>& job : waiting_) job->done = true;
    waiting_.clear();
    for (const std::shared_ptr<Job>& job : inFlight_) done_.wait(lock, [&] { return job->done; });
    for (std::shared_ptr<Job>& job : inFlight_) {
        if (job->owned) spare_.push_back(std::move(job->owned));
    }
    inFlight_.clear();
}

void BlockDeflater::Deflate(Worker& worker, Job& job) {
    try {
        if (!worker.deflater) worker.deflater = std::make_unique<Deflater>();
        Deflater& deflater = *worker.deflater;
        deflater.Begin(job.window.data(), job.window.size);
        const Deflater::End end = job.last ? Deflater::End::kStream : Deflater::End::kBlock;
        const uint8_t* in = job.input;
        size_t left = job.size;
        job.output.size = 0;
        job.output.Reserve(std::min(kFirstOutputRoom, left + 1024));
        for (;;) {
            if (job.output.capacity() - job.output.size < 1024) job.output.Reserve(2 * job.output.capacity());
            const size_t room = job.output.capacity() - job.output.size;
            const Deflater::Step step = deflater.Run(in, left, job.output.data() + job.output.size, room, end);
            if (!step.ok) {
                job.ok = false;
                job.error = "the compressor failed";
                return;
            }
            in += step.taken;
            left -= step.taken;
            job.output.size += step.made;
            // A block is flushed once its input is all taken and a step
            // ends with room to spare; the last ends the stream.
            if (end == Deflater::End::kStream ? step.ended : left == 0 && step.made < room) break;
        }
        job.crc = Crc32(0, job.input, job.size);
    } catch (const CMemoryException&) {
        job.ok = false;
        job.noMemory = true;
    } catch (const std::bad_alloc&) {
        job.ok = false;
        job.noMemory = true;
    }
}

void BlockDeflater::Run(Worker& worker) {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        work_.wait(lock, [&] { return quit_ || !waiting_.empty(); });
        if (quit_) return;
        std::shared_ptr<Job> job = waiting_.front();
        waiting_.pop_front();
        lock.unlock();
        Deflate(worker, *job);
        lock.lock();
        job->done = true;
        done_.notify_all();
    }
}

bool BlockDeflater::Add(Buffer& block, const Sink& sink) {
    if (failed_) return false;
    auto job = std::make_shared<Job>();
    Buffer next;
    if (!spare_.empty()) {
        next = std::move(spare_.back());
        spare_.pop_back();
    } else {
        next.reset(static_cast<uint8_t*>(AllocateMemory(blockSize_, 1)));
    }
    job->window.Reserve(windowSize_);
    if (windowSize_ > 0) std::memcpy(job->window.data(), window_.get(), windowSize_);
    job->window.size = windowSize_;
    // The next block's window: the last 32 KiB of the data so far.
    if (!window_) window_.reset(static_cast<uint8_t*>(AllocateMemory(kWindow, 1)));
    if (blockSize_ >= kWindow) {
        std::memcpy(window_.get(), block.get() + blockSize_ - kWindow, kWindow);
        windowSize_ = kWindow;
    } else {
        const size_t kept = std::min(windowSize_, kWindow - blockSize_);
        std::memmove(window_.get(), window_.get() + windowSize_ - kept, kept);
        std::memcpy(window_.get() + kept, block.get(), blockSize_);
        windowSize_ = kept + blockSize_;
    }
    job->owned = std::move(block);
    block = std::move(next);
    job->input = job->owned.get();
    job->size = blockSize_;
    return Submit(std::move(job), sink);
}

bool BlockDeflater::Finish(const uint8_t* block, size_t size, const Sink& sink) {
    if (failed_) return false;
    auto job = std::make_shared<Job>();
    job->window.Reserve(windowSize_);
    if (windowSize_ > 0) std::memcpy(job->window.data(), window_.get(), windowSize_);
    job->window.size = windowSize_;
    job->input = block;
    job->size = size;
    job->last = true;
    if (!Submit(std::move(job), sink)) return false;
    while (!inFlight_.empty()) {
        if (!TakeOldest(sink)) return false;
    }
    return true;
}

bool BlockDeflater::Submit(std::shared_ptr<Job> job, const Sink& sink) {
    // The last block, which may lie in the caller's buffer, is deflated
    // here, once every block before it has been handed on; so is every
    // block of a writer without threads.
    if (job->last) {
        while (!inFlight_.empty()) {
            if (!TakeOldest(sink)) return false;
        }
    }
    if (job->last || threadCount_ == 0) {
        if (!own_) own_ = std::make_unique<Worker>();
        Deflate(*own_, *job);
        job->done = true;
        inFlight_.push_back(std::move(job));
        return TakeOldest(sink);
    }
    if (threads_.empty()) {
        try {
            for (unsigned i = 0; i < threadCount_; ++i) {
                workers_.push_back(std::make_unique<Worker>());
                threads_.emplace_back(&BlockDeflater::Run, this, std::ref(*workers_.back()));
            }
        } catch (...) {
            // No thread to be had: those started do the work, or the caller
            // when none did.
            if (threads_.empty()) {
                if (!own_) own_ = std::make_unique<Worker>();
                Deflate(*own_, *job);
                job->done = true;
                inFlight_.push_back(std::move(job));
                return TakeOldest(sink);
            }
        }
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        inFlight_.push_back(job);
        waiting_.push_back(std::move(job));
    }
    work_.notify_one();
    // At most a block more than the threads in flight.
    while (inFlight_.size() > threads_.size() + 1) {
        if (!TakeOldest(sink)) return false;
    }
    return true;
}

bool BlockDeflater::TakeOldest(const Sink& sink) {
    std::shared_ptr<Job> job = inFlight_.front();
    {
        std::unique_lock<std::mutex> lock(mutex_);
        done_.wait(lock, [&] { return job->done; });
        inFlight_.pop_front();
    }
    if (job->owned) spare_.push_back(std::move(job->owned));
    if (!job->ok) {
        failed_ = true;
        if (job->noMemory) AfxThrowMemoryException();
        error_ = job->error;
        return false;
    }
    crc_ = Crc32Combine(crc_, job->crc, job->size);
    size_ += job->size;
    if (!sink(job->output.data(), job->output.size)) {
        failed_ = true;
        return false;
    }
    return true;
}

}  // namespace kesto::spreadsheet

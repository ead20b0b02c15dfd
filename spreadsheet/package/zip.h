// The package's container: a zip file written front to back to an open
// file, each part deflated as it streams in (deflate.h: ISA-L's igzip on
// Linux, zlib on Windows), with Zip64 records where a part or the file
// passes what the classic fields hold. Its file I/O is fileio.h's.
//
// A part larger than one input buffer is deflated and written by a helper
// thread while the caller makes the next buffer's worth (the sheet XML takes
// about as long to make as to deflate); the thread lives only as long as
// the writer, and every call waits for it where the order matters.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/detail/memory.h"
#include "spreadsheet/package/deflate.h"

namespace kesto::spreadsheet {

class ZipWriter {
public:
    // Writes to `fd` (a C runtime descriptor), which must be a regular file
    // positioned at 0: each part's header is completed in place once the
    // part is written. The buffers come from the platform's allocator
    // (CMemoryException when there is no memory).
    explicit ZipWriter(int fd);
    ~ZipWriter();
    ZipWriter(const ZipWriter&) = delete;
    ZipWriter& operator=(const ZipWriter&) = delete;

    // Starts the part `name`. `mayBeLarge` reserves room in its header for
    // 64-bit sizes: pass it when the part may reach 4 GiB.
    bool Begin(const std::string& name, bool mayBeLarge);
    // Adds bytes to the current part.
    bool Write(const char* data, size_t size);
    bool Write(const std::string& text) { return Write(text.data(), text.size()); }
    // Ends the current part.
    bool End();
    // Writes the central directory; the file is then complete.
    bool Finish();

    // What went wrong, after a call returned false, and the errno of the
    // system call that failed (0 when none did). The writes may run on the
    // helper thread, whose errno the caller does not see.
    const std::string& error() const { return error_; }
    int errorNumber() const { return errorNumber_; }

    // Every part's header takes 64-bit sizes and offsets, however small
    // (for tests of the Zip64 records).
    void ForceZip64() { forceZip64_ = true; }

private:
    struct Entry {
        std::string name;
        uint64_t offset = 0;
        uint64_t size = 0;        // uncompressed
        uint64_t compressed = 0;
        uint32_t crc = 0;
        bool zip64 = false;       // 64-bit sizes in the local header
    };

    // Deflates `size` bytes (none, to end the part with `last`) into the
    // output, writing it out as it fills.
    bool Deflate(const uint8_t* bytes, size_t size, bool last);
    // Check sums and deflates input into the output, writing it out.
    bool Compress(uint8_t* bytes, size_t size);
    // Passes the full input buffer to the helper thread (started on first
    // use; without it, deflates here).
    bool Handoff();
    // Deflates what input is left and waits until the helper is idle.
    bool Drain();
    void Work();
    bool Flush();
    bool Put(const void* data, size_t size);  // through the output buffer
    bool Fail(const std::string& what);
    bool FailErrno(const char* what);

    int fd_;
    uint64_t position_ = 0;  // bytes in the file, buffered ones included
    using Buffer = std::unique_ptr<uint8_t, MemoryDeleter>;
    Buffer out_;
    size_t outUsed_ = 0;
    Deflater deflater_;
    bool open_ = false;
    std::atomic<bool> failed_{false};
    // Input: the caller fills `input_`; the helper thread deflates
    // `pending_` while `busy_`.
    Buffer input_, pending_;
    size_t inputUsed_ = 0, pendingSize_ = 0;
    std::thread helper_;
    std::mutex mutex_;
    std::condition_variable changed_;
    bool busy_ = false, quit_ = false, helperFailed_ = false;
    bool forceZip64_ = false;
    Entry current_;
    std::vector<Entry> entries_;
    std::string error_;
    int errorNumber_ = 0;
};

}  // namespace kesto::spreadsheet

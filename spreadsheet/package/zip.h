// The package's container: a zip file written front to back to an open
// file, each part deflated as it streams in (deflate.h: ISA-L's igzip on
// Linux, zlib on Windows), with Zip64 records where a part or the file
// passes what the classic fields hold. Its file I/O is fileio.h's.
//
// A part is deflated in blocks of one input buffer, each on a thread of
// its own where the machine has more than one core, while the caller makes
// the next (blocks.h): the bytes are the same whatever the number of
// threads. The threads live only as long as the writer.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/detail/memory.h"
#include "spreadsheet/package/blocks.h"

namespace kesto::spreadsheet {

class ZipWriter {
public:
    // Writes to `fd` (a C runtime descriptor), which must be a regular file
    // positioned at 0: each part's header is completed in place once the
    // part is written. The buffers come from the platform's allocator
    // (CMemoryException when there is no memory).
    explicit ZipWriter(int fd);
    // The same with `threads` threads deflating (0: none, the caller
    // deflates), rather than the machine's share (for tests that the bytes
    // do not depend on it).
    ZipWriter(int fd, unsigned threads);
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
    // system call that failed (0 when none did).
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

    // Writes a part's deflated bytes (blocks.h's sink).
    bool PutDeflated(const uint8_t* data, size_t size);
    // The block deflater's failure, as this writer's.
    bool FailBlocks();
    bool Flush();
    bool Put(const void* data, size_t size);  // through the output buffer
    bool Fail(const std::string& what);
    bool FailErrno(const char* what);

    int fd_;
    uint64_t position_ = 0;  // bytes in the file, buffered ones included
    using Buffer = std::unique_ptr<uint8_t, MemoryDeleter>;
    Buffer out_;
    size_t outUsed_ = 0;
    BlockDeflater blocks_;
    const BlockDeflater::Sink sink_ = [this](const uint8_t* data, size_t size) { return PutDeflated(data, size); };
    bool open_ = false;
    bool failed_ = false;
    // The part's data not yet handed to the block deflater.
    Buffer input_;
    size_t inputUsed_ = 0;
    bool forceZip64_ = false;
    Entry current_;
    std::vector<Entry> entries_;
    std::string error_;
    int errorNumber_ = 0;
};

}  // namespace kesto::spreadsheet

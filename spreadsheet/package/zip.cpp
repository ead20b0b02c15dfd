/*
 * Builds a zip file in one forward pass through an output buffer, going back only to fill in each
 * part's header. Begin puts a local header with blank checksum and sizes, Write gathers input into
 * blocks for the deflater, and the deflated bytes return through the sink to the same buffer. End
 * flushes that buffer and patches the header in place, then records the entry; Finish turns the
 * recorded entries into the central directory. The calls must run Begin, Write, End for one part
 * at a time, with Finish last. The first failure sticks: these four calls then return false.
 */
#include "spreadsheet/package/zip.h"

#include <cerrno>
#include <cstring>

#include "platform/detail/buffers.h"
#include "spreadsheet/package/fileio.h"

namespace kesto::spreadsheet {

namespace {

constexpr size_t kInputSize = buffers::kZipInput;
constexpr size_t kOutputSize = buffers::kZipOutput;
// Both a limit and a marker: a classic field holding this value sends the reader to the 64-bit
// one, so a size of exactly 0xFFFFFFFF already needs Zip64.
constexpr uint32_t kMax32 = 0xFFFFFFFFu;
// Every part is dated 1980-01-01 00:00, the format's earliest time: the
// package's own creation time is in its properties.
constexpr uint16_t kDosTime = 0, kDosDate = (0 << 9) | (1 << 5) | 1;

// Collects header fields low byte first, as zip stores them, whatever the machine's own byte
// order: U32(0x04034b50) appends 50 4b 03 04.
class Bytes {
public:
    void U16(uint16_t v) {
        data_ += static_cast<char>(v);
        data_ += static_cast<char>(v >> 8);
    }
    void U32(uint32_t v) {
        U16(static_cast<uint16_t>(v));
        U16(static_cast<uint16_t>(v >> 16));
    }
    void U64(uint64_t v) {
        U32(static_cast<uint32_t>(v));
        U32(static_cast<uint32_t>(v >> 32));
    }
    void Text(const std::string& s) { data_ += s; }
    const std::string& data() const { return data_; }

private:
    std::string data_;
};

uint32_t Clamp(uint64_t v) { return v >= kMax32 ? kMax32 : static_cast<uint32_t>(v); }

uint8_t* NewBuffer(size_t size) { return static_cast<uint8_t*>(AllocateMemory(size, 1)); }

}  // namespace

ZipWriter::ZipWriter(int fd)
    : fd_(fd),
      out_(NewBuffer(kOutputSize)),
      blocks_(kInputSize, BlockDeflater::ThreadsForThisMachine()),
      input_(NewBuffer(kInputSize)) {}

ZipWriter::ZipWriter(int fd, unsigned threads)
    : fd_(fd), out_(NewBuffer(kOutputSize)), blocks_(kInputSize, threads), input_(NewBuffer(kInputSize)) {}

ZipWriter::~ZipWriter() = default;

// Keeps only the first message, since later failures tend to follow from it. The constant false
// lets a caller fail and return in one statement.
bool ZipWriter::Fail(const std::string& what) {
    if (!failed_) error_ = what;
    failed_ = true;
    return false;
}

bool ZipWriter::FailErrno(const char* what) {
    if (!failed_) errorNumber_ = errno;
    return Fail(std::string(what) + ": " + std::strerror(errno));
}

// Leaves position_ alone, because Put has already counted the buffered bytes.
bool ZipWriter::Flush() {
    if (!io::WriteAll(fd_, out_.get(), outUsed_)) return FailErrno("cannot write the file");
    outUsed_ = 0;
    return true;
}

// Flushes only when another byte needs the room, so a buffer filled exactly stays in memory until
// the next Put or Flush.
bool ZipWriter::Put(const void* data, size_t size) {
    const auto* bytes = static_cast<const unsigned char*>(data);
    while (size > 0) {
        if (outUsed_ == kOutputSize && !Flush()) return false;
        size_t n = std::min(size, kOutputSize - outUsed_);
        std::memcpy(out_.get() + outUsed_, bytes, n);
        outUsed_ += n;
        bytes += n;
        size -= n;
        position_ += n;
    }
    return true;
}

bool ZipWriter::Begin(const std::string& name, bool mayBeLarge) {
    if (failed_) return false;
    if (open_) return Fail("a part was begun inside another");
    blocks_.Begin();
    current_ = Entry{};
    current_.name = name;
    // Taken before the header is put, so it is the header's own offset, which End and the central
    // directory both rely on.
    current_.offset = position_;
    current_.zip64 = mayBeLarge || forceZip64_;
    current_.crc = 0;
    Bytes h;
    h.U32(0x04034b50);
    h.U16(current_.zip64 ? 45 : 20);  // version needed
    h.U16(0);                         // flags
    h.U16(8);                         // deflate
    h.U16(kDosTime);
    h.U16(kDosDate);
    h.U32(0);  // crc, sizes: filled in at End
    h.U32(current_.zip64 ? kMax32 : 0);
    h.U32(current_.zip64 ? kMax32 : 0);
    h.U16(static_cast<uint16_t>(name.size()));
    // The extra field's length: 2 bytes of tag, 2 of length and two 8-byte sizes make 20.
    h.U16(current_.zip64 ? 20 : 0);
    h.Text(name);
    if (current_.zip64) {
        h.U16(0x0001);
        h.U16(16);
        h.U64(0);
        h.U64(0);
    }
    open_ = true;
    return Put(h.data().data(), h.data().size());
}

bool ZipWriter::PutDeflated(const uint8_t* data, size_t size) {
    current_.compressed += size;
    return Put(data, size);
}

// Blocks are cut every kInputSize bytes of the part, however the caller divides its writes. A full
// block is handed on at once, so each turn of the loop finds room for at least one byte.
bool ZipWriter::Write(const char* data, size_t size) {
    if (failed_) return false;
    if (!open_) return Fail("a part was written without a header");
    while (size > 0) {
        size_t n = std::min(size, kInputSize - inputUsed_);
        std::memcpy(input_.get() + inputUsed_, data, n);
        inputUsed_ += n;
        data += n;
        size -= n;
        KESTO_CHECK_ROOM(inputUsed_ <= kInputSize);
        if (inputUsed_ == kInputSize) {
            if (!blocks_.Add(input_, sink_)) return FailBlocks();
            inputUsed_ = 0;
        }
    }
    return true;
}

bool ZipWriter::FailBlocks() {
    // The sink's own failure (a write) is reported already.
    return failed_ ? false : Fail(blocks_.error());
}

bool ZipWriter::End() {
    if (failed_) return false;
    if (!open_) return Fail("a part was ended that was not begun");
    const size_t rest = inputUsed_;
    inputUsed_ = 0;
    // The last, possibly empty, block goes out here. Only afterwards are the checksum and both
    // sizes final, as the sink may still add to the compressed count.
    if (!blocks_.Finish(input_.get(), rest, sink_)) return FailBlocks();
    current_.crc = blocks_.crc();
    current_.size = blocks_.size();
    open_ = false;
    if (!current_.zip64 && (current_.size >= kMax32 || current_.compressed >= kMax32))
        return Fail("a part passed 4 GiB without room for 64-bit sizes");
    // The header is completed in the file itself, so the buffer goes first.
    if (!Flush()) return false;
    Bytes fields;
    fields.U32(current_.crc);
    if (!current_.zip64) {
        fields.U32(static_cast<uint32_t>(current_.compressed));
        fields.U32(static_cast<uint32_t>(current_.size));
    }
    // The checksum follows a 4-byte signature and five 2-byte fields, hence 14. With Zip64 it
    // alone is rewritten, and the two size fields after it keep their markers.
    if (!io::WriteAt(fd_, fields.data().data(), fields.data().size(), current_.offset + 14))
        return FailErrno("cannot write the file");
    if (current_.zip64) {
        Bytes sizes;
        sizes.U64(current_.size);
        sizes.U64(current_.compressed);
        // Skips the 30 fixed bytes, the name and the extra field's tag and length: for
        // "xl/workbook.xml", 15 bytes long, the sizes start 49 bytes into the header.
        if (!io::WriteAt(fd_, sizes.data().data(), sizes.data().size(), current_.offset + 30 + current_.name.size() + 4))
            return FailErrno("cannot write the file");
    }
    entries_.push_back(current_);
    return true;
}

bool ZipWriter::Finish() {
    if (failed_) return false;
    if (open_) return Fail("the file was ended inside a part");
    // The directory is gathered in memory first, so position_ still marks where it will start.
    const uint64_t directory = position_;
    bool zip64 = forceZip64_;
    Bytes d;
    for (const Entry& e : entries_) {
        // 64-bit fields for what does not fit, and for sizes wherever the
        // local header took them, so that both headers agree.
        bool bigSizes = e.zip64 || e.size >= kMax32 || e.compressed >= kMax32;
        bool bigOffset = forceZip64_ || e.offset >= kMax32;
        // Only values whose classic field holds the marker are stored: 16 bytes for the sizes, 8
        // for the offset, 24 for both. They must follow in the order size, compressed size,
        // offset, as nothing labels them singly.
        uint16_t extra = static_cast<uint16_t>((bigSizes ? 16 : 0) + (bigOffset ? 8 : 0));
        bool any = extra > 0;
        zip64 = zip64 || any;
        d.U32(0x02014b50);
        d.U16(any ? 45 : 20);  // made by (MS-DOS attributes)
        d.U16(e.zip64 || any ? 45 : 20);
        d.U16(0);
        d.U16(8);
        d.U16(kDosTime);
        d.U16(kDosDate);
        d.U32(e.crc);
        d.U32(bigSizes ? kMax32 : static_cast<uint32_t>(e.compressed));
        d.U32(bigSizes ? kMax32 : static_cast<uint32_t>(e.size));
        d.U16(static_cast<uint16_t>(e.name.size()));
        d.U16(any ? static_cast<uint16_t>(extra + 4) : 0);
        d.U16(0);  // comment
        d.U16(0);  // disk
        d.U16(0);  // internal attributes
        d.U32(0);  // external attributes
        d.U32(bigOffset ? kMax32 : static_cast<uint32_t>(e.offset));
        d.Text(e.name);
        if (any) {
            d.U16(0x0001);
            d.U16(extra);
            if (bigSizes) {
                d.U64(e.size);
                d.U64(e.compressed);
            }
            if (bigOffset) d.U64(e.offset);
        }
    }
    // Measured before the closing records join the same buffer, since it must cover the entries
    // alone.
    const uint64_t directorySize = d.data().size();
    zip64 = zip64 || directory >= kMax32;
    if (zip64) {
        const uint64_t record = directory + directorySize;
        d.U32(0x06064b50);
        // Counts the record's bytes after this field: two 2-byte, two 4-byte and four 8-byte
        // fields make 44.
        d.U64(44);
        d.U16(45);
        d.U16(45);
        d.U32(0);
        d.U32(0);
        d.U64(entries_.size());
        d.U64(entries_.size());
        d.U64(directorySize);
        d.U64(directory);
        // The locator, which a reader finds just before the classic end record, gives the offset
        // of the 64-bit record.
        d.U32(0x07064b50);
        d.U32(0);
        d.U64(record);
        d.U32(1);
    }
    d.U32(0x06054b50);
    d.U16(0);
    d.U16(0);
    d.U16(static_cast<uint16_t>(entries_.size()));
    d.U16(static_cast<uint16_t>(entries_.size()));
    d.U32(Clamp(directorySize));
    // Marked whenever the 64-bit record exists, even if the offset would fit, so that a reader
    // goes there for it.
    d.U32(zip64 ? kMax32 : static_cast<uint32_t>(directory));
    d.U16(0);
    return Put(d.data().data(), d.data().size()) && Flush();
}

}  // namespace kesto::spreadsheet

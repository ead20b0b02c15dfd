// The compressor of the package's container: raw deflate (no zlib or gzip
// wrapper, the zip headers carry the check sum) and the zip format's CRC-32,
// behind one seam with one backend chosen by the build (KESTO_DEFLATE):
//   deflate_zlib.cpp  zlib, tuned for the sheet XML: the default, on both
//                     platforms (its files as small as libxlsxwriter's);
//   deflate_isal.cpp  ISA-L's igzip, on Linux with -DKESTO_DEFLATE=isal:
//                     several times zlib's speed on one thread, its files a
//                     third larger.
// A large part is deflated in blocks, one stream each, on several threads
// (blocks.h): hence a stream may start with the window of the data before
// it, and end a block on a byte boundary without ending the stream.
// Nothing here includes either library's header.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kesto::spreadsheet {

// The CRC-32 of the zip format over `size` bytes, continuing `crc` (0 for
// the first bytes).
uint32_t Crc32(uint32_t crc, const uint8_t* data, size_t size);

// One deflate stream at a time, each begun afresh; the working room is
// taken once, when the object is made, and kept for every stream after.
class Deflater {
public:
    // What one step did: bytes taken from the input, bytes made into the
    // output, whether the stream is now ended (only after a step with
    // End::kStream), and false when the compressor failed.
    struct Step {
        size_t taken = 0;
        size_t made = 0;
        bool ended = false;
        bool ok = true;
    };

    // Takes the working room from the platform's allocator
    // (CMemoryException when there is none).
    Deflater();
    ~Deflater();
    Deflater(const Deflater&) = delete;
    Deflater& operator=(const Deflater&) = delete;

    // How a step ends what it was given: it may keep some of it back
    // (kMore), it ends a block on a byte boundary with everything given
    // written out, the stream going on (kBlock, a sync flush), or it ends
    // the stream (kStream).
    enum class End { kMore, kBlock, kStream };

    // Starts a new stream, forgetting what the last one held; its matches
    // may reach back into window[0..size) (up to 32 KiB: the data before
    // it, when the stream goes on one deflated apart, none when it starts
    // one).
    void Begin(const uint8_t* window = nullptr, size_t size = 0);
    // Deflates from `input` (`size` bytes) into `output` (`room` bytes,
    // at least one). With kMore it stops once the input is all taken or
    // the output full. With kBlock (and the input all given) it writes out
    // everything given, and is called again with fresh room until a step
    // takes the last input and leaves room over. With kStream (and the
    // input all given) it ends the stream, and is called again with fresh
    // room until `ended`. A step may take or make less than offered: the
    // caller passes the rest again.
    Step Run(const uint8_t* input, size_t size, uint8_t* output, size_t room, End end);

private:
    struct State;  // the backend's
    State* state_;
};

}  // namespace kesto::spreadsheet

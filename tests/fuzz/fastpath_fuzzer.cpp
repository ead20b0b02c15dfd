// The fast loops of platform/detail/fastpath.h against their plain twins on
// fuzzed texts: runs of ASCII, LF and NUL, units whose one byte is an LF or
// 0xFF, frame characters, surrogates and any unit, at an offset of 0..15
// bytes from the allocation's start (and so from a 16-byte boundary). Each
// input and output lies in an allocation of its own of exactly the size the
// function's comment allows, so that the address sanitizer stops a read or
// a write past it; the fast function must give what the plain one gives.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <memory>
#include <type_traits>
#include <vector>

#include "platform/detail/fastpath.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

using namespace kesto::fastpath;

// The units a text is made of, besides ASCII letters and any unit at all
// (their bytes, the byte texts: a quote, a comma and markup for the CSV
// reader's loops).
constexpr WCHAR kUnits[] = {0x0000, u'\n', u'\r', u' ',  u'"',   u',',   u'&',   u'<',   u'>',   u'=',
                            0x001F, 0x007F, 0x0080, 0x00FF, 0x0100, 0x0A00, 0xFF00, 0x2500, 0x2502, 0xD800,
                            0xDBFF, 0xDC00, 0xDFFF, 0xFFFF};

WCHAR TakeUnit(FuzzedDataProvider& in) {
    const unsigned kind = in.ConsumeIntegral<uint8_t>();
    if (kind < 128) return static_cast<WCHAR>(u'a' + kind % 26);
    if (kind < 240) return kUnits[kind % std::size(kUnits)];
    return in.ConsumeIntegral<uint16_t>();
}

// `count` values of T in a block of their own, `offset` bytes from the
// block's start: the block ends where the values end.
template <typename T>
struct Block {
    Block(size_t count, size_t offset)
        : bytes(new unsigned char[offset + count * sizeof(T)]), at(reinterpret_cast<T*>(bytes.get() + offset)) {}
    std::unique_ptr<unsigned char[]> bytes;
    T* at;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
    // Units lie on a unit's boundary: an even offset for them, any for bytes.
    const size_t unitOffset = 2 * in.ConsumeIntegralInRange<size_t>(0, 7);
    const size_t byteOffset = in.ConsumeIntegralInRange<size_t>(0, 15);
    const WCHAR sought = TakeUnit(in);
    std::vector<WCHAR> units;
    while (in.remaining_bytes() > 0 && units.size() < 4096) {
        // A run of one unit now and then, as a border's horizontals are.
        const WCHAR unit = TakeUnit(in);
        const size_t repeat = in.ConsumeBool() ? 1 : in.ConsumeIntegralInRange<size_t>(1, 64);
        units.insert(units.end(), repeat, unit);
    }
    const size_t length = units.size();

    // The text as units and as bytes, each ending where its block ends.
    Block<WCHAR> text(length, unitOffset);
    std::copy(units.begin(), units.end(), text.at);
    std::vector<char> bytes(length);
    for (size_t k = 0; k < length; ++k) bytes[k] = static_cast<char>(k % 2 ? units[k] >> 8 : units[k]);
    Block<char> byteText(length, byteOffset);
    std::copy(bytes.begin(), bytes.end(), byteText.at);

    KESTO_FUZZ_CHECK(FindUnit(text.at, length, sought) == FindUnitPlain(text.at, length, sought), "FindUnit");

    {
        // The string up to its first NUL, ended by one.
        Block<WCHAR> string(length + 1, unitOffset);
        std::copy(units.begin(), units.end(), string.at);
        string.at[length] = 0;
        KESTO_FUZZ_CHECK(LengthToNul(string.at) == LengthToNulPlain(string.at), "LengthToNul");
    }
    {
        // Runs to bytes: each writes at most `length` bytes.
        for (const bool toLf : {false, true}) {
            Block<char> fast(length, byteOffset);
            std::vector<char> plain(length + 1);
            const size_t n = toLf ? NarrowAsciiToLf(text.at, length, fast.at) : NarrowAscii(text.at, length, fast.at);
            const size_t m = toLf ? NarrowAsciiToLfPlain(text.at, length, plain.data())
                                  : NarrowAsciiPlain(text.at, length, plain.data());
            KESTO_FUZZ_CHECK(n == m && std::memcmp(fast.at, plain.data(), m) == 0, "NarrowAscii%s: %zu, %zu",
                             toLf ? "ToLf" : "", n, m);
        }
    }
    {
        Block<WCHAR> fast(length, unitOffset);
        std::vector<WCHAR> plain(length + 1);
        const size_t n = WidenAscii(byteText.at, length, fast.at);
        const size_t m = WidenAsciiPlain(byteText.at, length, plain.data());
        KESTO_FUZZ_CHECK(n == m && std::memcmp(fast.at, plain.data(), m * sizeof(WCHAR)) == 0, "WidenAscii: %zu, %zu",
                         n, m);
    }
    {
        Block<WCHAR> fast(length, unitOffset);
        std::vector<WCHAR> plain(length + 1);
        const char stop = static_cast<char>(sought);
        const size_t n = WidenPlainText(byteText.at, length, stop, fast.at);
        const size_t m = WidenPlainTextPlain(byteText.at, length, stop, plain.data());
        KESTO_FUZZ_CHECK(n == m && std::memcmp(fast.at, plain.data(), m * sizeof(WCHAR)) == 0,
                         "WidenPlainText: %zu, %zu", n, m);
    }
    {
        // The CSV counts, the byte before the text read too: the text's
        // bytes after one more, in a block that ends where they end.
        Block<unsigned char> csv(length + 1, byteOffset);
        csv.at[0] = static_cast<unsigned char>(sought);
        std::copy(bytes.begin(), bytes.end(), csv.at + 1);
        const unsigned char delimiter = static_cast<unsigned char>(sought >> 8 ? sought >> 8 : ',');
        const BlockCounts fast = CountUnquotedBlocks(csv.at + 1, length, delimiter);
        const BlockCounts plain = CountUnquotedBlocksPlain(csv.at + 1, length, delimiter);
        KESTO_FUZZ_CHECK(fast.taken == plain.taken && fast.recordStarts == plain.recordStarts &&
                             fast.delimiters == plain.delimiters,
                         "CountUnquotedBlocks: %zu %zu %zu, %zu %zu %zu", fast.taken, fast.recordStarts,
                         fast.delimiters, plain.taken, plain.recordStarts, plain.delimiters);
    }
    {
        Block<WCHAR> fast(length, unitOffset);
        std::vector<WCHAR> plain(length + 1);
        const auto count = static_cast<std::ptrdiff_t>(length);
        KESTO_FUZZ_CHECK(CopyUnits(text.at, count, fast.at) == fast.at + length, "CopyUnits' end");
        CopyUnitsPlain(text.at, count, plain.data());
        KESTO_FUZZ_CHECK(std::memcmp(fast.at, plain.data(), length * sizeof(WCHAR)) == 0, "CopyUnits");
    }
    if (length > 0) {
        // The bytes of the run at the text's start, each a form of the
        // text's first bytes; the last copy's store may pass the end by the
        // width less the size.
        char form[8] = {};
        std::memcpy(form, bytes.data(), std::min(length, sizeof form));
        const auto check = [&](auto width, size_t formBytes) {
            constexpr size_t kWidth = decltype(width)::value;
            size_t run = 0;
            while (run < length && units[run] == units[0]) ++run;
            Block<char> fast((run - 1) * formBytes + kWidth, byteOffset);
            std::vector<char> plain(run * formBytes);
            size_t n = 0, m = 0;
            char* const fastEnd = PutRun<kWidth>(fast.at, form, formBytes, text.at, n, length);
            PutRunPlain<kWidth>(plain.data(), form, formBytes, text.at, m, length);
            KESTO_FUZZ_CHECK(n == m && fastEnd == fast.at + m * formBytes &&
                                 std::memcmp(fast.at, plain.data(), m * formBytes) == 0,
                             "PutRun<%zu> of %zu bytes: %zu, %zu", kWidth, formBytes, n, m);
        };
        const size_t formSize = 1 + sought % 8;
        check(std::integral_constant<size_t, 4>{}, 1 + formSize % 4);
        check(std::integral_constant<size_t, 8>{}, formSize);
    }
    return 0;
}

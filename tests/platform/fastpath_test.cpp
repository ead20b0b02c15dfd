// Each fast loop of platform/detail/fastpath.h against its plain twin: on
// every length from 0 to 70 (past the rounds of sixteen units and the
// tails of eight and four), at every offset 0..15 from a 16-byte boundary,
// with each unit or byte that matters at every position and what lies past
// the end (and before the start) chosen to change the answer if it were
// read. The fast function must return what the plain one returns, leave the
// same output, and write nothing outside the bound its comment gives.
//
// The Windows test program (tests/win32/) builds this file too, so that the
// mingw-w64 build's loops are held to the same under Wine.
#include "platform/detail/fastpath.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>
#include <type_traits>

namespace {

using namespace kesto::fastpath;

constexpr size_t kMostLength = 70;
constexpr size_t kOffsets = 16;
// Room before the input or output, and after it.
constexpr size_t kMargin = 32;

// The code units placed at each position: NUL, LF and CR, ASCII's edges and
// a byte's, units whose one byte is an LF or 0xFF, a frame character, the
// surrogates' edges and the last unit.
constexpr WCHAR kUnits[] = {0x0000, u'\n', u'\r', u' ',  u'a',  0x007F, 0x0080, 0x00FF, 0x0100,
                            0x0A00, 0xFF00, 0x2500, 0x2502, 0xD800, 0xDBFF, 0xDC00, 0xDFFF, 0xFFFF};
// The bytes placed: NUL, LF and CR, the edges of the controls and of
// ASCII, a quote and a delimiter, the four bytes of markup and those beside
// them, a continuation byte's edges, a lead byte and 0xFF.
constexpr unsigned char kBytes[] = {0x00, '\n', '\r', 0x1F, ' ', '!', '"', '#', '$', '%', '&', '\'', ',', ';', '<',
                                    '=', '>', '?', 'a', '~', 0x7F, 0x80, 0xBF, 0xC0, 0xE2, 0xFF};

std::string ToHex(unsigned value) {
    char digits[16];
    std::snprintf(digits, sizeof digits, "%X", value);
    return digits;
}

std::string Show(size_t fast, size_t plain) {
    return "gives " + std::to_string(fast) + ", the plain loop " + std::to_string(plain);
}

// An output buffer: guard values, room for the output at an offset of up to
// 15, guard values after.
template <typename T, size_t kRoom = kMostLength + kOffsets>
struct Guarded {
    static constexpr T kGuard = static_cast<T>(0x5A5A);
    Guarded() { values.fill(kGuard); }
    T* At(size_t offset) { return values.data() + kMargin + offset; }
    // Whether anything outside at(offset)[0..bound) was written.
    bool WroteOutside(size_t offset, size_t bound) const {
        for (size_t k = 0; k < values.size(); ++k) {
            const bool inside = k >= kMargin + offset && k < kMargin + offset + bound;
            if (!inside && values[k] != kGuard) return true;
        }
        return false;
    }
    alignas(16) std::array<T, kMargin + kRoom + kMargin> values;
};

// The output's offset from a boundary for an input at `offset`: every one
// of 0..15 once, not the input's own.
size_t OutputOffset(size_t offset) { return (offset * 5 + 3) % kOffsets; }

// One function against its twin on one input; "" when they agree.
template <typename T>
using Compare = std::string (*)(const T* text, size_t length, size_t offset);

template <WCHAR kSought>
std::string CompareFindUnit(const WCHAR* text, size_t length, size_t) {
    const size_t fast = FindUnit(text, length, kSought), plain = FindUnitPlain(text, length, kSought);
    return fast == plain ? "" : Show(fast, plain);
}

// The text ends at text[length], a NUL.
std::string CompareLengthToNul(const WCHAR* text, size_t, size_t) {
    const size_t fast = LengthToNul(text), plain = LengthToNulPlain(text);
    return fast == plain ? "" : Show(fast, plain);
}

// A run to bytes: the count, the bytes of the run, nothing past out[length).
template <size_t (*kFast)(const WCHAR*, size_t, char*), size_t (*kPlain)(const WCHAR*, size_t, char*)>
std::string CompareNarrow(const WCHAR* text, size_t length, size_t offset) {
    const size_t at = OutputOffset(offset);
    Guarded<char> fastOut, plainOut;
    const size_t fast = kFast(text, length, fastOut.At(at)), plain = kPlain(text, length, plainOut.At(at));
    if (fast != plain) return Show(fast, plain);
    if (std::memcmp(fastOut.At(at), plainOut.At(at), plain) != 0) return "the run's bytes differ";
    if (fastOut.WroteOutside(at, length)) return "wrote outside out[0..length)";
    return "";
}

// A block to bytes: only on a text of the block's length.
template <size_t kUnits>
std::string CompareNarrowBlock(const WCHAR* text, size_t length, size_t offset) {
    if (length != kUnits) return "";
    const size_t at = OutputOffset(offset);
    Guarded<char> fastOut, plainOut;
    const size_t fast = NarrowAsciiBlock<kUnits, true>(text, fastOut.At(at));
    const size_t plain = NarrowAsciiBlockPlain<kUnits, true>(text, plainOut.At(at));
    if (fast != plain) return Show(fast, plain);
    if (std::memcmp(fastOut.At(at), plainOut.At(at), plain) != 0) return "the run's bytes differ";
    if (fastOut.WroteOutside(at, kUnits)) return "wrote outside the block's bytes";
    return "";
}

std::string CompareWidenAscii(const char* bytes, size_t length, size_t offset) {
    const size_t at = OutputOffset(offset);
    Guarded<WCHAR> fastOut, plainOut;
    const size_t fast = WidenAscii(bytes, length, fastOut.At(at));
    const size_t plain = WidenAsciiPlain(bytes, length, plainOut.At(at));
    if (fast != plain) return Show(fast, plain);
    if (std::memcmp(fastOut.At(at), plainOut.At(at), plain * sizeof(WCHAR)) != 0) return "the run's units differ";
    if (fastOut.WroteOutside(at, length)) return "wrote outside out[0..length)";
    return "";
}

template <char kStop>
std::string CompareWidenPlainText(const char* bytes, size_t length, size_t offset) {
    const size_t at = OutputOffset(offset);
    Guarded<WCHAR> fastOut, plainOut;
    const size_t fast = WidenPlainText(bytes, length, kStop, fastOut.At(at));
    const size_t plain = WidenPlainTextPlain(bytes, length, kStop, plainOut.At(at));
    if (fast != plain) return Show(fast, plain);
    if (std::memcmp(fastOut.At(at), plainOut.At(at), plain * sizeof(WCHAR)) != 0) return "the run's units differ";
    if (fastOut.WroteOutside(at, length)) return "wrote outside out[0..length)";
    return "";
}

std::string CompareCounts(const unsigned char* bytes, size_t length, unsigned char delimiter) {
    const BlockCounts fast = CountUnquotedBlocks(bytes, length, delimiter);
    const BlockCounts plain = CountUnquotedBlocksPlain(bytes, length, delimiter);
    if (fast.taken != plain.taken) return "takes " + Show(fast.taken, plain.taken);
    if (fast.recordStarts != plain.recordStarts) return "record starts: " + Show(fast.recordStarts, plain.recordStarts);
    if (fast.delimiters != plain.delimiters) return "delimiters: " + Show(fast.delimiters, plain.delimiters);
    return "";
}

// The CSV counts with a comma for the delimiter; the byte before the text
// is the case's `beyond`.
std::string CompareCountUnquotedBlocks(const char* text, size_t length, size_t) {
    return CompareCounts(reinterpret_cast<const unsigned char*>(text), length, ',');
}

// The bytes of the run of one character at the text's start: where it
// ends, the copies, and nothing past the last copy's store of kWidth bytes.
template <size_t kWidth, size_t kSize>
std::string ComparePutRun(const WCHAR* text, size_t length, size_t offset) {
    if (length == 0) return "";  // a run has its first unit
    static const char kForm[8] = {'\xE2', '\x94', '\x80', '\0', '\xFF', '\x7F', '\x80', 'a'};
    const size_t at = OutputOffset(offset);
    Guarded<char, (kMostLength + 1) * kWidth + kOffsets> fastOut, plainOut;
    size_t fast = 0, plain = 0;
    char* const fastEnd = PutRun<kWidth>(fastOut.At(at), kForm, kSize, text, fast, length);
    char* const plainEnd = PutRunPlain<kWidth>(plainOut.At(at), kForm, kSize, text, plain, length);
    if (fast != plain) return Show(fast, plain);
    if (fastEnd - fastOut.At(at) != plainEnd - plainOut.At(at)) return "the ends differ";
    if (std::memcmp(fastOut.At(at), plainOut.At(at), plain * kSize) != 0) return "the copies differ";
    if (fastOut.WroteOutside(at, plain * kSize + kWidth - kSize)) return "wrote past the last copy's store";
    return "";
}

std::string CompareCopyUnits(const WCHAR* text, size_t length, size_t offset) {
    const size_t at = OutputOffset(offset);
    Guarded<WCHAR> fastOut, plainOut;
    const auto count = static_cast<std::ptrdiff_t>(length);
    WCHAR* const fastEnd = CopyUnits(text, count, fastOut.At(at));
    WCHAR* const plainEnd = CopyUnitsPlain(text, count, plainOut.At(at));
    if (fastEnd - fastOut.At(at) != plainEnd - plainOut.At(at)) return "the ends differ";
    if (fastOut.values != plainOut.values) return "the copies differ";
    return "";
}

template <typename T>
struct Case {
    const char* name;
    // What every position holds but the one placed, and what lies before
    // the start and from text[length] on.
    T background;
    T beyond;
    Compare<T> compare;
};

const Case<WCHAR> kUnitCases[] = {
    {"FindUnit NUL", u'a', 0x0000, CompareFindUnit<0x0000>},
    {"FindUnit LF", u'a', u'\n', CompareFindUnit<u'\n'>},
    {"FindUnit U+00FF", u'a', 0x00FF, CompareFindUnit<0x00FF>},
    {"FindUnit U+2502", u'a', 0x2502, CompareFindUnit<0x2502>},
    {"FindUnit U+DC00", u'a', 0xDC00, CompareFindUnit<0xDC00>},
    {"LengthToNul", u'a', 0x0000, CompareLengthToNul},
    {"PutRun of 3 bytes in 4", 0x2500, 0x2500, ComparePutRun<4, 3>},
    {"PutRun of 1 byte in 4", u' ', u' ', ComparePutRun<4, 1>},
    {"PutRun of 2 bytes in 8", 0x4E2D, 0x4E2D, ComparePutRun<8, 2>},
    {"PutRun of 8 bytes in 8", 0x2502, 0x2502, ComparePutRun<8, 8>},
    {"NarrowAscii", u'a', u'a', CompareNarrow<NarrowAscii, NarrowAsciiPlain>},
    {"NarrowAsciiToLf", u'a', u'a', CompareNarrow<NarrowAsciiToLf, NarrowAsciiToLfPlain>},
    {"NarrowAsciiBlock of 4", u'a', u'a', CompareNarrowBlock<4>},
    {"NarrowAsciiBlock of 8", u'a', u'a', CompareNarrowBlock<8>},
    {"NarrowAsciiBlock of 16", u'a', u'a', CompareNarrowBlock<16>},
    {"CopyUnits", u'a', 0x2500, CompareCopyUnits},
};

const Case<char> kByteCases[] = {
    {"WidenAscii", 'a', 'a', CompareWidenAscii},
    {"WidenPlainText up to a comma", 'a', 'a', CompareWidenPlainText<','>},
    {"WidenPlainText up to a tab", '~', ' ', CompareWidenPlainText<'\t'>},
    {"WidenPlainText up to a semicolon", ' ', '!', CompareWidenPlainText<';'>},
    {"CountUnquotedBlocks in text after an LF", 'a', '\n', CompareCountUnquotedBlocks},
    {"CountUnquotedBlocks in LFs", '\n', 'a', CompareCountUnquotedBlocks},
    {"CountUnquotedBlocks in CRs", '\r', ',', CompareCountUnquotedBlocks},
    {"CountUnquotedBlocks in delimiters after a CR", ',', '\r', CompareCountUnquotedBlocks},
};

// Runs `c` on every offset, length, placed value and position (a position
// of `length` places nothing); the first disagreement fails the case. What
// lies beyond starts at text[length], and again one background unit later:
// a search that read text[length] would give `length` all the same. (For
// LengthToNul that unit is one more of the string.)
template <typename T, size_t kValues>
void RunCase(const Case<T>& c, const T (&values)[kValues]) {
    alignas(16) T buffer[kMargin + kOffsets + kMostLength + 1 + kMargin];
    for (size_t offset = 0; offset < kOffsets; ++offset) {
        T* const text = buffer + kMargin + offset;
        for (size_t length = 0; length <= kMostLength; ++length) {
            for (const size_t gap : {0, 1}) {
                for (const T value : values) {
                    for (size_t at = 0; at <= length; ++at) {
                        std::fill(std::begin(buffer), std::end(buffer), c.beyond);
                        std::fill(text, text + length + gap, c.background);
                        if (at < length) text[at] = value;
                        const std::string wrong = c.compare(text, length, offset);
                        if (!wrong.empty()) {
                            const unsigned shown = static_cast<std::make_unsigned_t<T>>(value);
                            ADD_FAILURE() << c.name << " at offset " << offset << ", length " << length << " + "
                                          << gap << ", "
                                          << (at < length ? "0x" + ToHex(shown) + " at " + std::to_string(at)
                                                          : std::string("nothing placed"))
                                          << ": " << wrong;
                            return;
                        }
                    }
                }
            }
        }
    }
}

TEST(FastPaths, UnitLoopsEqualTheirPlainTwins) {
    for (const auto& c : kUnitCases) RunCase(c, kUnits);
}

TEST(FastPaths, ByteLoopsEqualTheirPlainTwins) {
    const char* const bytes = reinterpret_cast<const char*>(kBytes);
    char values[std::size(kBytes)];
    std::copy(bytes, bytes + std::size(kBytes), values);
    for (const auto& c : kByteCases) RunCase(c, values);
}

// The CSV counts of a few texts worked out by hand, the byte before each
// given first.
TEST(FastPaths, CountsOfWorkedExamples) {
    const struct {
        const char* text;  // the byte before, then the text
        size_t taken, recordStarts, delimiters;
    } cases[] = {
        {"\na,b\nc,d\ne,f\ng,hh", 16, 4, 4},
        {"xa,b\nc,d\ne,f\ng,hh", 16, 3, 4},              // the first byte starts no record
        {"\n\r\n\r\nab,cd,ef\r\r\n,", 16, 2, 3},      // CR LF, CRs alone, a record of one delimiter
        {"\na,\"b\",c\nd,e,f,gh", 0, 0, 0},              // a quote in the first block
        {"\nabcdefghijklmnop,,,\"abcdefghijkl", 16, 1, 0},  // a quote in the second
        {"\nabcdefghijklmnopq", 16, 1, 0},                 // the last byte not a whole block
        {"\nabc", 0, 0, 0},
    };
    for (const auto& c : cases) {
        const auto* bytes = reinterpret_cast<const unsigned char*>(c.text) + 1;
        const size_t length = std::strlen(c.text) - 1;
        for (const BlockCounts counts :
             {CountUnquotedBlocks(bytes, length, ','), CountUnquotedBlocksPlain(bytes, length, ',')}) {
            EXPECT_EQ(counts.taken, c.taken) << testing::PrintToString(c.text);
            EXPECT_EQ(counts.recordStarts, c.recordStarts) << testing::PrintToString(c.text);
            EXPECT_EQ(counts.delimiters, c.delimiters) << testing::PrintToString(c.text);
        }
    }
}

// The CSV counts over texts long enough to fill a byte lane many times
// over (255 blocks of 16 is where the lanes are added up), each a pattern
// that counts in every lane of every block, with a quote placed near the
// end of some of them.
TEST(FastPaths, CountsPastWhatALaneHolds) {
    const std::string patterns[] = {",", "\na", "\r\n,", "a,\n", "\n"};
    for (const std::string& pattern : patterns) {
        for (const size_t length : {255 * 16 - 1, 255 * 16, 255 * 16 + 16, 600 * 16 + 7, 2000 * 16}) {
            for (const bool quote : {false, true}) {
                std::string text = "\n";  // the byte before the text
                while (text.size() < length + 1) text += pattern;
                text.resize(length + 1);
                if (quote) text[length - 20] = '"';
                const std::string wrong =
                    CompareCounts(reinterpret_cast<const unsigned char*>(text.data()) + 1, length, ',');
                EXPECT_EQ(wrong, "") << "pattern " << testing::PrintToString(pattern) << ", length " << length
                                     << (quote ? ", a quote near the end" : "");
            }
        }
    }
}

}  // namespace

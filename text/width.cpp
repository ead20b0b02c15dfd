#include "text/width.h"

#include <algorithm>
#include <cstdint>

#include "platform/utf.h"

namespace kesto {
namespace {

struct Run {
    char32_t first;
    uint8_t type;
};

#include "text/width_table.inc"

// The grapheme cluster break values, in the order of text/widths.py.
enum Break : uint8_t { Other, CR, LF, Control, Extend, ZWJ, RegionalIndicator, Prepend, SpacingMark, L, V, T, LV, LVT };

constexpr uint8_t kBreakMask = 0x0F;
constexpr uint8_t kWide = 0x10;
constexpr uint8_t kAmbiguous = 0x20;
constexpr uint8_t kZero = 0x40;
constexpr uint8_t kPictographic = 0x80;

uint8_t TypeOf(char32_t cp) {
    // Printable ASCII, by far the most common: narrow, no break property.
    if (cp >= 0x20 && cp < 0x7F) return 0;
    const Run* end = std::end(kRuns);
    const Run* run = std::upper_bound(std::begin(kRuns), end, cp, [](char32_t c, const Run& r) { return c < r.first; });
    return (run - 1)->type;
}

// Whether a cluster break falls between two characters (the extended
// grapheme cluster rules). `pictZwj`: the characters before `next` end in
// Extended_Pictographic Extend* ZWJ; `oddRegional`: they end in an odd
// number of regional indicators.
bool BreakBetween(uint8_t prev, uint8_t next, bool pictZwj, bool oddRegional) {
    const uint8_t a = prev & kBreakMask, b = next & kBreakMask;
    if (a == CR && b == LF) return false;
    if (a == CR || a == LF || a == Control || b == CR || b == LF || b == Control) return true;
    if (a == L && (b == L || b == V || b == LV || b == LVT)) return false;
    if ((a == LV || a == V) && (b == V || b == T)) return false;
    if ((a == LVT || a == T) && b == T) return false;
    if (b == Extend || b == ZWJ || b == SpacingMark) return false;
    if (a == Prepend) return false;
    if (pictZwj && (next & kPictographic)) return false;
    if (a == RegionalIndicator && b == RegionalIndicator) return !oddRegional;
    return true;
}

int CharWidth(uint8_t type, WidthRule rule) {
    if (type & kZero) return 0;
    if (type & kWide) return 2;
    if ((type & kAmbiguous) && rule.ambiguousWide) return 2;
    return 1;
}

// The width of a text of printable ASCII and CJK ideographs alone (blocks
// U+3400..U+4DBF and U+4E00..U+9FFF: East Asian Wide, no cluster break
// property, so each is a cluster of its own), or -1 for any other text. Most
// tables are such texts; counting them takes no lookup.
long long PlainWidth(const WCHAR* text, long long count) {
    long long width = 0;
    for (long long i = 0; i < count; ++i) {
        const WCHAR unit = text[i];
        if (unit >= 0x20 && unit < 0x7F) {
            width += 1;
        } else if ((unit >= 0x4E00 && unit <= 0x9FFF) || (unit >= 0x3400 && unit <= 0x4DBF)) {
            width += 2;
        } else {
            return -1;
        }
    }
    return width;
}

}  // namespace

long long TextWidth(const WCHAR* text, long long count, WidthRule rule) {
    if (!rule.columns) return count;
    const long long plain = PlainWidth(text, count);
    return plain >= 0 ? plain : ClusterWidth(text, count, rule);
}

namespace {

// The cluster count of a text whose characters `next` gives one at a time
// (false at the end; `lone` for a unit or byte that begins no character,
// which stands as one narrow character of its own).
template <typename Next>
long long Clusters(Next next, WidthRule rule) {
    long long width = 0;
    int cluster = 0;  // the widest character of the cluster so far
    uint8_t prev = 0;
    bool first = true;
    bool pictZwj = false, inPict = false, oddRegional = false;
    int regionals = 0;
    bool pictBase = false;
    char32_t cp;
    bool lone;
    while (next(cp, lone)) {
        const uint8_t type = lone ? uint8_t{Control} : TypeOf(cp);
        if (first || BreakBetween(prev, type, pictZwj, oddRegional)) {
            width += cluster;
            cluster = 0;
            regionals = 0;
            pictBase = (type & kPictographic) != 0;
        }
        first = false;
        cluster = std::max(cluster, lone ? 1 : CharWidth(type, rule));
        const uint8_t b = type & kBreakMask;
        if (b == RegionalIndicator && ++regionals == 2) cluster = std::max(cluster, 2);
        if (cp == 0xFE0F && pictBase) cluster = std::max(cluster, 2);
        // Extended_Pictographic Extend* ZWJ, for the next character.
        pictZwj = inPict && b == ZWJ;
        inPict = (type & kPictographic) || (inPict && b == Extend);
        oddRegional = b == RegionalIndicator ? !oddRegional : false;
        prev = type;
    }
    return width + cluster;
}

// PlainWidth of UTF-8: printable ASCII and the CJK ideographs of the two
// blocks (three bytes each, E3 90 80 to E4 B6 BF and E4 B8 80 to E9 BF BF),
// else -1.
long long PlainWidthUtf8(const unsigned char* p, size_t size) {
    long long width = 0;
    const unsigned char* end = p + size;
    while (p < end) {
        const unsigned char c = *p;
        if (c >= 0x20 && c < 0x7F) {
            width += 1;
            ++p;
            continue;
        }
        if (c < 0xE3 || c > 0xE9 || end - p < 3 || (p[1] & 0xC0) != 0x80 || (p[2] & 0xC0) != 0x80) return -1;
        const char32_t cp = (char32_t{c} & 0x0F) << 12 | (char32_t{p[1]} & 0x3F) << 6 | (p[2] & 0x3F);
        if (!((cp >= 0x4E00 && cp <= 0x9FFF) || (cp >= 0x3400 && cp <= 0x4DBF))) return -1;
        width += 2;
        p += 3;
    }
    return width;
}

}  // namespace

long long ClusterWidth(const WCHAR* text, long long count, WidthRule rule) {
    if (!rule.columns) return count;
    long long i = 0;
    return Clusters(
        [&](char32_t& cp, bool& lone) {
            if (i >= count) return false;
            cp = text[i++];
            if (cp >= 0xD800 && cp < 0xDC00 && i < count && text[i] >= 0xDC00 && text[i] < 0xE000)
                cp = 0x10000 + ((cp - 0xD800) << 10) + (text[i++] - 0xDC00);
            lone = cp >= 0xD800 && cp < 0xE000;
            return true;
        },
        rule);
}

long long TextWidthUtf8(const char* text, size_t size, WidthRule rule) {
    const auto* p = reinterpret_cast<const unsigned char*>(text);
    const auto* end = p + size;
    if (!rule.columns) {
        // UTF-16 units: one a character, two above U+FFFF (a 4-byte form);
        // a byte that begins no character is one.
        long long units = 0;
        for (const unsigned char* q = p; q < end;) {
            char32_t cp;
            const int n = utf::DecodeUtf8(q, end, cp);
            units += n == 4 ? 2 : 1;
            q += n ? n : 1;
        }
        return units;
    }
    const long long plain = PlainWidthUtf8(p, size);
    if (plain >= 0) return plain;
    return Clusters(
        [&](char32_t& c, bool& lone) {
            if (p >= end) return false;
            const int n = utf::DecodeUtf8(p, end, c);
            lone = n == 0;
            if (lone) c = 0xDC00 | *p;
            p += n ? n : 1;
            return true;
        },
        rule);
}

const char* UnicodeVersion() { return KESTO_UCD_VERSION; }

}  // namespace kesto

#include "text/width.h"

#include <algorithm>
#include <cstdint>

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

long long ClusterWidth(const WCHAR* text, long long count, WidthRule rule) {
    if (!rule.columns) return count;
    long long width = 0;
    int cluster = 0;  // the widest character of the cluster so far
    uint8_t prev = 0;
    bool first = true;
    bool pictZwj = false, inPict = false, oddRegional = false;
    int regionals = 0;
    bool pictBase = false;
    for (long long i = 0; i < count;) {
        char32_t cp = text[i++];
        if (cp >= 0xD800 && cp < 0xDC00 && i < count && text[i] >= 0xDC00 && text[i] < 0xE000)
            cp = 0x10000 + ((cp - 0xD800) << 10) + (text[i++] - 0xDC00);
        // A lone surrogate stands as one narrow character of its own.
        const uint8_t type = cp >= 0xD800 && cp < 0xE000 ? uint8_t{Control} : TypeOf(cp);
        const bool lone = cp >= 0xD800 && cp < 0xE000;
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

const char* UnicodeVersion() { return KESTO_UCD_VERSION; }

}  // namespace kesto

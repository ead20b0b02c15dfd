// What the fuzz targets share: texts of UTF-16 units drawn from the input,
// and a check that stops the run with a message (libFuzzer keeps the input
// that made it fail).
#pragma once

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/cstring.h"
#include "platform/cstringarray.h"

namespace kesto::fuzz {

#define KESTO_FUZZ_CHECK(condition, ...)                                                       \
    do {                                                                                       \
        if (!(condition)) {                                                                    \
            std::fprintf(stderr, "%s:%d: check failed: %s: ", __FILE__, __LINE__, #condition); \
            std::fprintf(stderr, __VA_ARGS__);                                                 \
            std::fputc('\n', stderr);                                                          \
            std::abort();                                                                      \
        }                                                                                      \
    } while (0)

// Which code units a text may hold.
enum Alphabet : unsigned {
    kAscii = 1,       // printable ASCII, including & < > " % and _
    kSpaces = 2,      // space, tab, CR, LF, U+3000
    kWide = 4,        // box-drawing characters, ideographs, Latin letters with diacritics
    kSurrogates = 8,  // surrogate pairs, and lone high and low surrogates
    kControls = 16,   // C0 controls other than NUL, DEL, U+FFFE, U+FFFF
    kNul = 32,        // U+0000
    kAll = 63,
};

// One code unit from the alphabet; a surrogate pair may add a second.
inline void TakeUnit(FuzzedDataProvider& in, unsigned alphabet, CString& text) {
    static const WCHAR kWideUnits[] = {0x2500, 0x2502, 0x250C, 0x253C, 0x4E2D, 0x6587,
                                       0x00E9, 0x0151, 0x00A0, 0x20AC, 0xFF01, 0x0416};
    static const WCHAR kSpaceUnits[] = {' ', '\t', '\r', '\n', 0x3000};
    for (int attempt = 0; attempt < 8; ++attempt) {
        const unsigned kind = in.ConsumeIntegralInRange<unsigned>(0, 5);
        if (!(alphabet & (1u << kind))) continue;
        switch (kind) {
            case 0: text += static_cast<WCHAR>(in.ConsumeIntegralInRange<int>(0x20, 0x7E)); return;
            case 1: text += kSpaceUnits[in.ConsumeIntegralInRange<size_t>(0, std::size(kSpaceUnits) - 1)]; return;
            case 2: text += kWideUnits[in.ConsumeIntegralInRange<size_t>(0, std::size(kWideUnits) - 1)]; return;
            case 3: {
                const int which = in.ConsumeIntegralInRange<int>(0, 3);
                if (which <= 1) {  // a whole pair
                    text += static_cast<WCHAR>(in.ConsumeIntegralInRange<int>(0xD800, 0xDBFF));
                    text += static_cast<WCHAR>(in.ConsumeIntegralInRange<int>(0xDC00, 0xDFFF));
                } else {
                    text += static_cast<WCHAR>(
                        in.ConsumeIntegralInRange<int>(which == 2 ? 0xD800 : 0xDC00, which == 2 ? 0xDBFF : 0xDFFF));
                }
                return;
            }
            case 4: {
                const int c = in.ConsumeIntegralInRange<int>(0, 34);
                text += static_cast<WCHAR>(c < 31    ? c + 1
                                           : c == 31 ? 0x7F
                                           : c == 32 ? 0xFFFE
                                           : c == 33 ? 0xFFFF
                                                     : 0x85);
                return;
            }
            case 5: text += static_cast<WCHAR>(0); return;
        }
    }
    text += static_cast<WCHAR>('a');
}

// A text of at most `maxUnits` code units (a final pair may pass it by one).
inline CString TakeText(FuzzedDataProvider& in, int maxUnits, unsigned alphabet) {
    CString text;
    const int length = in.ConsumeIntegralInRange<int>(0, maxUnits);
    while (text.GetLength() < length && in.remaining_bytes() > 0) TakeUnit(in, alphabet, text);
    return text;
}

// The code units of a text, as a plain standard string.
inline std::basic_string<WCHAR> Units(const CString& text) {
    return std::basic_string<WCHAR>(text.GetString(), static_cast<size_t>(text.GetLength()));
}

// A text shown in a failure message: UTF-16 units in hex where not ASCII.
inline std::string Show(const CString& text) {
    std::string out;
    char buffer[16];
    for (int i = 0; i < text.GetLength() && i < 200; ++i) {
        const unsigned c = text[i];
        if (c >= 0x20 && c < 0x7F) {
            out += static_cast<char>(c);
        } else {
            std::snprintf(buffer, sizeof buffer, "\\u%04x", c);
            out += buffer;
        }
    }
    if (text.GetLength() > 200) out += "...";
    return out;
}

}  // namespace kesto::fuzz

#include "platform/msgbox.h"

namespace kesto::fuzz {

// Counts the messages shown while it lives, and keeps the last one.
class Messages {
public:
    Messages() { KestoSetMessageHandler(&Record, this); }
    ~Messages() { KestoSetMessageHandler(nullptr, nullptr); }
    int count = 0;
    CString last;
    CString lastCaption;

private:
    static int Record(LPCWSTR caption, LPCWSTR text, UINT, void* self) {
        auto* messages = static_cast<Messages*>(self);
        ++messages->count;
        messages->last = text;
        messages->lastCaption = caption;
        return IDOK;
    }
};

}  // namespace kesto::fuzz

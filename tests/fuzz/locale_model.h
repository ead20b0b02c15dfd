// How a text output file holds a text, written out directly for the fuzz
// targets: each character in the locale's encoding as iconv gives it ("?"
// where there is none, and for a lone surrogate), each LF as CR LF unless a
// CR stands before it.
#pragma once

#include <iconv.h>

#include <map>
#include <string>

#include "platform/types.h"

namespace kesto::fuzz {

// One code point in the locale's encoding by iconv, "?" where it has none.
class Encoder {
public:
    explicit Encoder(const char* charset) : cd_(iconv_open(charset, "UTF-32LE")) {}
    ~Encoder() { iconv_close(cd_); }
    std::string operator()(char32_t cp) {
        auto found = cache_.find(cp);
        if (found != cache_.end()) return found->second;
        char in[4] = {static_cast<char>(cp), static_cast<char>(cp >> 8), static_cast<char>(cp >> 16), 0};
        char out[16];
        char* inp = in;
        char* outp = out;
        size_t inLeft = 4, outLeft = sizeof out;
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        std::string bytes = iconv(cd_, &inp, &inLeft, &outp, &outLeft) == static_cast<size_t>(-1)
                                ? std::string("?")
                                : std::string(out, outp);
        return cache_[cp] = bytes;
    }

private:
    iconv_t cd_;
    std::map<char32_t, std::string> cache_;
};

// Appends `text` as one write of a text output file makes it; `lastWasCR`
// carries whether the character written before it was a CR. A surrogate
// pair is whole only within one write.
inline void AppendEncoded(std::string& out, const std::basic_string<WCHAR>& text, Encoder& encode, bool& lastWasCR) {
    for (size_t i = 0; i < text.size(); ++i) {
        const WCHAR c = text[i];
        if (c == '\n') {
            if (!lastWasCR) out += '\r';
            out += '\n';
            lastWasCR = false;
            continue;
        }
        lastWasCR = c == '\r';
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            out += encode(0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00));
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            out += '?';
        } else {
            out += encode(c);
        }
    }
}

// The text as a text output file holds it, written in one piece.
inline std::string Encoded(const std::basic_string<WCHAR>& text, Encoder& encode) {
    std::string out;
    bool lastWasCR = false;
    AppendEncoded(out, text, encode, lastWasCR);
    return out;
}

}  // namespace kesto::fuzz

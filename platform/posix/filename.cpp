// File names in the environment's encoding (platform/detail/filename.h). UTF-8 is
// converted here; any other encoding one character at a time by the C
// runtime under a locale object made from the environment, which leaves
// the host's own locale alone. A decoded character counts only when it
// encodes back to the same bytes, so that a name always round-trips.
#include "platform/detail/filename.h"

#include <langinfo.h>
#include <locale.h>

#include <climits>
#include <cstring>
#include <cwchar>
#include <memory>

#include "platform/detail/memory.h"
#include "platform/utf.h"

namespace kesto {

namespace {

constexpr WCHAR kEscapeBase = 0xDC00;

bool IsEscape(WCHAR unit) { return unit >= 0xDC80 && unit <= 0xDCFF; }

// The environment's locale, made once; null where it is UTF-8 (or plain
// ASCII, which is read as UTF-8 like the output of a program there).
struct Environment {
    locale_t locale = static_cast<locale_t>(nullptr);
    std::string codeset = "UTF-8";

    Environment() {
        locale_t made = newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(nullptr));
        if (!made) return;
        const char* name = nl_langinfo_l(CODESET, made);
        const std::string codeset_name = name ? name : "";
        if (codeset_name.empty() || codeset_name == "UTF-8" || codeset_name == "ANSI_X3.4-1968" ||
            codeset_name == "ASCII" || codeset_name == "US-ASCII") {
            freelocale(made);
            return;
        }
        locale = made;
        codeset = codeset_name;
    }
};

const Environment& TheEnvironment() {
    static const Environment environment;
    return environment;
}

// The environment's locale in force on this thread for the scope.
class InEnvironment {
public:
    explicit InEnvironment(locale_t locale) : previous_(uselocale(locale)) {}
    ~InEnvironment() { uselocale(previous_); }
    InEnvironment(const InEnvironment&) = delete;
    InEnvironment& operator=(const InEnvironment&) = delete;

private:
    locale_t previous_;
};

// The length of the valid UTF-8 character at bytes[i..], with its code point;
// 0 when none begins there.
size_t Utf8At(const std::string& bytes, size_t i, char32_t& cp) {
    const auto* const data = reinterpret_cast<const unsigned char*>(bytes.data());
    return static_cast<size_t>(utf::DecodeUtf8(data + i, data + bytes.size(), cp));
}

// The length of the character in the environment's encoding at bytes[i..],
// with its code point; 0 when none begins there, or when the one found
// would not be written back as the same bytes.
size_t LocaleAt(const std::string& bytes, size_t i, char32_t& cp) {
    const unsigned char c = static_cast<unsigned char>(bytes[i]);
    if (c < 0x80) {
        cp = c;
        return 1;
    }
    std::mbstate_t state{};
    wchar_t wc = 0;
    const size_t n = std::mbrtowc(&wc, bytes.data() + i, bytes.size() - i, &state);
    if (n == 0 || n == static_cast<size_t>(-1) || n == static_cast<size_t>(-2)) return 0;
    char back[MB_LEN_MAX];
    std::mbstate_t out{};
    const size_t m = std::wcrtomb(back, wc, &out);
    if (m != n || std::memcmp(back, bytes.data() + i, n) != 0) return 0;
    cp = static_cast<char32_t>(wc);
    if (!utf::IsScalarValue(cp)) return 0;
    return n;
}

// Decodes `bytes`; with `escape`, a byte that begins no character becomes
// its escape, else the decoding fails.
bool Decode(const std::string& bytes, std::basic_string<WCHAR>& text, bool escape) {
    const Environment& environment = TheEnvironment();
    return detail::RaisingMemoryException([&] {
        text.clear();
        text.reserve(bytes.size());
        auto run = [&](auto at) {
            for (size_t i = 0; i < bytes.size();) {
                char32_t cp = 0;
                const size_t n = at(bytes, i, cp);
                if (n == 0) {
                    if (!escape) return false;
                    text += static_cast<WCHAR>(kEscapeBase + static_cast<unsigned char>(bytes[i]));
                    ++i;
                    continue;
                }
                utf::AppendUtf16(text, cp);
                i += n;
            }
            return true;
        };
        if (!environment.locale) return run(Utf8At);
        InEnvironment in(environment.locale);
        return run(LocaleAt);
    });
}

}  // namespace

bool FileNameFromPath(LPCWSTR path, std::string& bytes) {
    const Environment& environment = TheEnvironment();
    const size_t length = std::char_traits<WCHAR>::length(path ? path : _T(""));
    return detail::RaisingMemoryException([&] {
        bytes.clear();
        bytes.reserve(length);
        std::unique_ptr<InEnvironment> in;
        if (environment.locale) in = std::make_unique<InEnvironment>(environment.locale);
        for (size_t i = 0; i < length;) {
            const WCHAR unit = path[i];
            if (unit == _T('\\')) {
                bytes += '/';
                ++i;
                continue;
            }
            if (unit < 0x80) {
                bytes += static_cast<char>(unit);
                ++i;
                continue;
            }
            if (IsEscape(unit)) {
                bytes += static_cast<char>(unit - kEscapeBase);
                ++i;
                continue;
            }
            // A surrogate pair is one character; a lone surrogate (that is
            // no escape) has no form in any encoding.
            size_t next = i;
            const char32_t cp = utf::NextCharacter(path, next, length);
            if (utf::IsSurrogate(cp)) return false;
            if (!environment.locale) {
                char out[utf::kMaxUtf8Bytes];
                bytes.append(out, static_cast<size_t>(utf::PutUtf8(out, cp) - out));
            } else {
                char out[MB_LEN_MAX];
                std::mbstate_t state{};
                const size_t n = std::wcrtomb(out, static_cast<wchar_t>(cp), &state);
                if (n == static_cast<size_t>(-1)) return false;
                bytes.append(out, n);
            }
            i = next;
        }
        return true;
    });
}

std::basic_string<WCHAR> PathFromFileName(const std::string& bytes) {
    std::basic_string<WCHAR> path;
    Decode(bytes, path, true);
    return path;
}

bool DecodeEnvironmentText(const std::string& bytes, std::basic_string<WCHAR>& text) {
    return Decode(bytes, text, false);
}

std::string EnvironmentCodeset() { return TheEnvironment().codeset; }

}  // namespace kesto

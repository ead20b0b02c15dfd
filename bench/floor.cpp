// kesto_floor: the least work that turns a CSV table into the same text
// file or page as `kesto txt` / `kesto html` in a UTF-8 locale, for the
// whole-process benchmark (bench/process_bench.py) to measure the tool
// against.
//
// It reads the file in one read, cuts the fields and makes one UTF-16
// string per value (the form a host hands the library), measures the
// columns, and lays out the lines (or the page) straight into UTF-8 with
// CR LF line ends, written in 1 MiB pieces. No line array, no locale
// conversion, no per-piece calls.
//
//   kesto_floor txt TITLE TABLE OUT    framed, titled text table
//   kesto_floor html [--gbk] TITLE TABLE OUT   the report page, no
//                                      description lines (in GBK: as
//                                      `kesto html` writes it in zh_CN.GBK)
//   kesto_floor gen RECORDS CHINESE OUT   writes a generated 8-column table
//
// It handles what the generated tables hold (quoted fields included) and
// no more: no byte-order mark, no short records, no validation.
#include <fcntl.h>
#include <iconv.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "html/templates.h"
#include "bench/process_io.h"

namespace {

using Text = std::u16string;

constexpr char kProgram[] = "kesto_floor";

[[noreturn]] void Die(const std::string& what) { kesto::bench::Die(kProgram, what); }

std::string ReadAll(const char* path) { return kesto::bench::ReadAll(kProgram, path); }

// UTF-8 to UTF-16, no checks: decoded into a scratch buffer, then copied
// into a string of just that length.
Text Decode(const char* s, const char* end) {
    static std::vector<char16_t> scratch;
    if (scratch.size() < static_cast<size_t>(end - s)) scratch.resize(static_cast<size_t>(end - s));
    char16_t* out = scratch.data();
    while (s < end) {
        unsigned char c = static_cast<unsigned char>(*s);
        char32_t cp;
        if (c < 0x80) {
            *out++ = c;
            ++s;
            continue;
        } else if (c < 0xE0) {
            cp = ((c & 0x1Fu) << 6) | (s[1] & 0x3Fu);
            s += 2;
        } else if (c < 0xF0) {
            cp = ((c & 0x0Fu) << 12) | ((s[1] & 0x3Fu) << 6) | (s[2] & 0x3Fu);
            s += 3;
        } else {
            cp = ((c & 0x07u) << 18) | ((s[1] & 0x3Fu) << 12) | ((s[2] & 0x3Fu) << 6) | (s[3] & 0x3Fu);
            s += 4;
        }
        if (cp >= 0x10000) {
            cp -= 0x10000;
            *out++ = static_cast<char16_t>(0xD800 + (cp >> 10));
            *out++ = static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
        } else {
            *out++ = static_cast<char16_t>(cp);
        }
    }
    return Text(scratch.data(), static_cast<size_t>(out - scratch.data()));
}

struct Table {
    std::vector<Text> fields;
    std::vector<Text> values;
};

Table Parse(const std::string& bytes) {
    Table t;
    const size_t firstLine = std::min(bytes.find('\n'), bytes.size());
    const size_t columns = static_cast<size_t>(std::count(bytes.begin(), bytes.begin() + firstLine, ',')) + 1;
    t.values.reserve(static_cast<size_t>(std::count(bytes.begin(), bytes.end(), '\n')) * columns);
    long long record = -1;
    kesto::bench::ForEachField(bytes, [&](std::string_view text, bool first) {
        if (first) ++record;
        (record == 0 ? t.fields : t.values).push_back(Decode(text.data(), text.data() + text.size()));
    });
    return t;
}

// Where the output's pieces go in GBK rather than UTF-8 (kesto_floor html
// --gbk): each full piece converted by iconv before it is written.
iconv_t g_gbk = reinterpret_cast<iconv_t>(-1);

// 1 MiB of output at a time.
class Out {
public:
    explicit Out(const char* path) : fd_(::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644)) {
        if (fd_ < 0) Die(std::string("cannot write ") + path);
        buffer_.reset(new char[kSize]);
        if (g_gbk != reinterpret_cast<iconv_t>(-1)) converted_.reset(new char[kSize]);
    }
    ~Out() {
        Flush();
        ::close(fd_);
    }
    // Room for `n` more bytes.
    char* Need(size_t n) {
        if (used_ + n > kSize) Flush();
        return buffer_.get() + used_;
    }
    void Advance(char* to) { used_ = static_cast<size_t>(to - buffer_.get()); }
    void Flush() {
        const char* bytes = buffer_.get();
        size_t count = used_;
        if (converted_) {
            // The buffer always ends at a character's end; GBK is never
            // longer than UTF-8.
            char* in = buffer_.get();
            char* out = converted_.get();
            size_t left = used_, room = kSize;
            if (iconv(g_gbk, &in, &left, &out, &room) == static_cast<size_t>(-1)) Die("not encodable in GBK");
            bytes = converted_.get();
            count = kSize - room;
        }
        size_t done = 0;
        while (done < count) {
            ssize_t n = ::write(fd_, bytes + done, count - done);
            if (n <= 0) Die("write failed");
            done += static_cast<size_t>(n);
        }
        used_ = 0;
    }

private:
    static constexpr size_t kSize = 1 << 20;
    int fd_;
    std::unique_ptr<char[]> buffer_;
    std::unique_ptr<char[]> converted_;
    size_t used_ = 0;
};

char* PutUnit(char* o, const char16_t* s, const char16_t* end, const char16_t*& next) {
    char32_t c = *s++;
    if (c < 0x80) {
        *o++ = static_cast<char>(c);
    } else if (c < 0x800) {
        *o++ = static_cast<char>(0xC0 | (c >> 6));
        *o++ = static_cast<char>(0x80 | (c & 0x3F));
    } else if (c >= 0xD800 && c <= 0xDBFF && s < end && *s >= 0xDC00 && *s <= 0xDFFF) {
        c = 0x10000 + ((c - 0xD800) << 10) + (*s++ - 0xDC00);
        *o++ = static_cast<char>(0xF0 | (c >> 18));
        *o++ = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        *o++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        *o++ = static_cast<char>(0x80 | (c & 0x3F));
    } else if (c >= 0xD800 && c <= 0xDFFF) {
        *o++ = '?';
    } else {
        *o++ = static_cast<char>(0xE0 | (c >> 12));
        *o++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        *o++ = static_cast<char>(0x80 | (c & 0x3F));
    }
    next = s;
    return o;
}

// UTF-8 of text[0..n), an LF as CR LF unless a CR stands before it.
char* Put(char* o, const char16_t* s, size_t n) {
    const char16_t* const first = s;
    const char16_t* end = s + n;
    while (s < end) {
        if (*s < 0x80) {
            if (*s == u'\n' && (s == first || s[-1] != u'\r')) *o++ = '\r';
            *o++ = static_cast<char>(*s++);
        } else {
            o = PutUnit(o, s, end, s);
        }
    }
    return o;
}

void Repeat(Out& out, const char* bytes, size_t length, int count) {
    for (int i = 0; i < count; ++i) {
        char* o = out.Need(length);
        std::memcpy(o, bytes, length);
        out.Advance(o + length);
    }
}

int Txt(const char* title, const char* table, const char* path) {
    // The table is left to the end of the process, never freed.
    Table& t = *new Table;
    {
        const std::string bytes = ReadAll(table);
        t = Parse(bytes);
    }
    const size_t columns = t.fields.size();
    const size_t records = t.values.size() / columns;
    std::vector<int> widths(columns);
    for (size_t c = 0; c < columns; ++c) widths[c] = static_cast<int>(t.fields[c].size());
    for (size_t r = 0; r < records; ++r)
        for (size_t c = 0; c < columns; ++c)
            widths[c] = std::max(widths[c], static_cast<int>(t.values[r * columns + c].size()));
    int total = 0;
    for (int& w : widths) {
        w += 4;
        if (w % 2) ++w;
        total += w + 2;
    }

    Out out(path);
    // Worst case per line: every unit 3 bytes, plus CR LF.
    size_t most = 16;
    for (int w : widths) most += 3 * static_cast<size_t>(w + 1);
    auto spaces = [](char* o, int n) {
        std::memset(o, ' ', static_cast<size_t>(std::max(n, 0)));
        return o + std::max(n, 0);
    };
    auto crlf = [](char* o) {
        *o++ = '\r';
        *o++ = '\n';
        return o;
    };
    // The title block.
    const Text title16 = Decode(title, title + std::strlen(title));
    {
        char* o = out.Need(static_cast<size_t>(total) + 2);
        out.Advance(crlf(spaces(o, total)));
        const int pad = total - static_cast<int>(title16.size());
        o = out.Need(static_cast<size_t>(std::max(pad, 0)) + 4 * title16.size() + 2);
        o = spaces(o, pad / 2);
        o = Put(o, title16.data(), title16.size());
        out.Advance(crlf(spaces(o, pad - pad / 2)));
        o = out.Need(static_cast<size_t>(total) + 2);
        out.Advance(crlf(spaces(o, total)));
    }
    // Prepared borders.
    auto border = [&](const char* left, const char* middle, const char* right) {
        std::string line = left;
        for (size_t c = 0; c < columns; ++c) {
            for (int k = 0; k < widths[c]; ++k) line += "\xE2\x94\x80";
            line += c + 1 < columns ? middle : right;
        }
        return line + "\r\n";
    };
    const std::string top = border("\xE2\x94\x8C", "\xE2\x94\xAC", "\xE2\x94\x90");
    const std::string separator = border("\xE2\x94\x9C", "\xE2\x94\xBC", "\xE2\x94\xA4");
    const std::string bottom = border("\xE2\x94\x94", "\xE2\x94\xB4", "\xE2\x94\x98");
    static const char kVertical[] = "\xE2\x94\x82";
    auto row = [&](auto text) {
        char* o = out.Need(most);
        std::memcpy(o, kVertical, 3);
        o += 3;
        for (size_t c = 0; c < columns; ++c) {
            const Text& s = text(c);
            const int pad = widths[c] - static_cast<int>(s.size());
            o = spaces(o, pad / 2);
            o = Put(o, s.data(), s.size());
            o = spaces(o, pad - pad / 2);
            std::memcpy(o, kVertical, 3);
            o += 3;
        }
        out.Advance(crlf(o));
    };
    static const Text empty;
    auto blank = [](size_t) -> const Text& { return empty; };
    Repeat(out, top.data(), top.size(), 1);
    row(blank);
    row([&](size_t c) -> const Text& { return t.fields[c]; });
    row(blank);
    Repeat(out, separator.data(), separator.size(), 1);
    for (size_t r = 0; r < records; ++r) {
        row([&](size_t c) -> const Text& { return t.values[r * columns + c]; });
        const std::string& after = r + 1 < records ? separator : bottom;
        Repeat(out, after.data(), after.size(), 1);
    }
    return 0;
}

// A template's text before and after its "%s", each "%%" made "%".
struct Split {
    std::string before, after;
};

std::string Utf8(std::u16string_view s) {
    std::string out(s.size() * 4, '\0');
    char* o = Put(out.data(), s.data(), s.size());
    out.resize(static_cast<size_t>(o - out.data()));
    return out;
}

Split SplitTemplate(const char16_t* format) {
    std::u16string text(format), before, after;
    bool second = false;
    for (size_t i = 0; i < text.size(); ++i) {
        std::u16string& into = second ? after : before;
        if (text[i] == u'%' && i + 1 < text.size() && (text[i + 1] == u'%' || text[i + 1] == u's')) {
            if (text[i + 1] == u'%') into += u'%';
            else second = true;
            ++i;
        } else {
            into += text[i];
        }
    }
    return {Utf8(before), Utf8(after)};
}

int Html(const char* title, const char* table, const char* path) {
    using namespace kesto::html;
    // The table is left to the end of the process, never freed.
    Table& t = *new Table;
    {
        const std::string bytes = ReadAll(table);
        t = Parse(bytes);
    }
    const size_t columns = t.fields.size();
    const size_t records = t.values.size() / columns;
    Out out(path);
    auto bytes = [&](const std::string& s) {
        char* o = out.Need(s.size());
        std::memcpy(o, s.data(), s.size());
        out.Advance(o + s.size());
    };
    const std::string titleText = title[0] ? title : "&nbsp";
    for (const char16_t* format : {kHeadTemplate, kBannerTemplate}) {
        const Split s = SplitTemplate(format);
        bytes(s.before + titleText + s.after);
    }
    bytes(Utf8(kDescriptionTableStart));
    bytes(Utf8(kSeparatorRow));
    bytes(Utf8(kDataTableStart));
    const Split caption = SplitTemplate(kCaptionCellTemplate);
    const Split value = SplitTemplate(kValueCellTemplate);
    const std::string rowStart = Utf8(kRowStart), rowEnd = Utf8(kRowEnd);
    auto cell = [&](const Split& s, const Text& text) {
        size_t n = text.size();
        while (n > 0 && (text[n - 1] == u' ' || (text[n - 1] >= u'\t' && text[n - 1] <= u'\r'))) --n;
        char* o = out.Need(s.before.size() + s.after.size() + 3 * n + 8);
        std::memcpy(o, s.before.data(), s.before.size());
        o += s.before.size();
        if (n == 0) {
            std::memcpy(o, "&nbsp", 5);
            o += 5;
        } else {
            o = Put(o, text.data(), n);
        }
        std::memcpy(o, s.after.data(), s.after.size());
        out.Advance(o + s.after.size());
    };
    for (size_t c = 0; c < columns; ++c) cell(caption, t.fields[c]);
    for (size_t r = 0; r < records; ++r) {
        bytes(rowStart);
        for (size_t c = 0; c < columns; ++c) cell(value, t.values[r * columns + c]);
        bytes(rowEnd);
    }
    bytes(Utf8(kTableEnd));
    bytes(Utf8(kFooterTemplate));
    return 0;
}

// The benchmark's tables: "r123c4", and with `chinese` every other value
// followed by a Chinese word (as bench/support.cpp makes them in memory).
int Generate(long records, bool chinese, const char* path) {
    static const char* kWords[] = {"北京", "上海市", "数据", "报表导出", "张伟"};
    constexpr int kColumns = 8;
    Out out(path);
    std::string line;
    for (int c = 0; c < kColumns; ++c) line += std::string(c ? "," : "") + "Field " + static_cast<char>('A' + c);
    line += "\n";
    for (long r = 0;; ++r) {
        char* o = out.Need(line.size());
        std::memcpy(o, line.data(), line.size());
        out.Advance(o + line.size());
        if (r == records) break;
        line.clear();
        for (int c = 0; c < kColumns; ++c) {
            if (c) line += ',';
            line += 'r' + std::to_string(r) + 'c' + std::to_string(c);
            if (chinese && (r + c) % 2 == 0) line += kWords[(r + c) % 5];
        }
        line += '\n';
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    if (argc == 5 && mode == "txt") return Txt(argv[2], argv[3], argv[4]);
    if (argc == 5 && mode == "html") return Html(argv[2], argv[3], argv[4]);
    if (argc == 6 && mode == "html" && std::string(argv[2]) == "--gbk") {
        g_gbk = iconv_open("GBK", "UTF-8");
        return Html(argv[3], argv[4], argv[5]);
    }
    if (argc == 5 && mode == "gen") return Generate(std::atol(argv[2]), std::string(argv[3]) == "1", argv[4]);
    std::fprintf(stderr, "usage: kesto_floor txt TITLE TABLE OUT | html [--gbk] TITLE TABLE OUT | gen RECORDS CHINESE OUT\n");
    return 2;
}

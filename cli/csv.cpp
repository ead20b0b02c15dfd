#include "cli/csv.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstring>
#include <memory>
#include <new>

#include "cli/input.h"
#include "platform/exceptions.h"
#include "platform/utf.h"

namespace kesto::cli {
namespace {

using Byte = unsigned char;

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// Converts runs of UTF-8 bytes to CStrings through one reusable buffer,
// checking them as it goes.
class Converter {
public:
    explicit Converter(const std::string& name) : name_(name) {}

    [[noreturn]] void Fail(int line, const std::string& what) const {
        throw UsageError(name_ + ": line " + std::to_string(line) + ": " + what);
    }

    // The text of [s, q). In a quoted field's inside (`kQuoted`) each
    // doubled quote stands for one, and each LF counts a line in `line`.
    template <bool kQuoted>
    CString Convert(const Byte* s, const Byte* q, int& line) {
        // A code unit never takes less than one byte.
        const size_t most = static_cast<size_t>(q - s);
        if (most > room_) Grow(most, line);
        WCHAR* out = buffer_.get();
        WCHAR* const first = out;
        while (s < q) {
            const Byte c = *s;
            if (c < 0x80) {
                if (c == 0) Fail(line, "the text holds a NUL byte");
                if constexpr (kQuoted) {
                    if (c == '"') ++s;  // the first of a doubled quote
                    else if (c == '\n') ++line;
                }
                *out++ = static_cast<WCHAR>(c);
                ++s;
                continue;
            }
            nonAscii_ = true;
            char32_t cp = 0;
            const int length = utf::DecodeUtf8(s, q, cp);
            if (length == 0) Fail(line, "the text is not valid UTF-8");
            out = utf::PutUtf16(out, cp);
            s += length;
        }
        const size_t units = static_cast<size_t>(out - first);
        return CString(std::basic_string_view<WCHAR>(first, units));
    }

    // Whether any text converted so far held a character outside ASCII.
    bool SawNonAscii() const { return nonAscii_; }

private:
    void Grow(size_t most, int line) {
        if (most > static_cast<size_t>(INT_MAX)) Fail(line, "a field of 2 GiB or more is too long");
        const size_t room = std::max(most, std::max<size_t>(room_ * 2, 256));
        buffer_.reset(new WCHAR[room]);
        room_ = room;
    }

    const std::string& name_;
    std::unique_ptr<WCHAR[]> buffer_;
    size_t room_ = 0;
    bool nonAscii_ = false;
};

// The bytes that may end a plain field: a comma, an LF, a CR (when an LF
// follows).
constexpr auto kEndsPlain = [] {
    std::array<bool, 256> ends{};
    ends[','] = ends['\n'] = ends['\r'] = true;
    return ends;
}();

// The number of LFs in `bytes`, sixteen bytes at a time.
size_t CountLineFeeds(std::string_view bytes) {
    typedef char Block __attribute__((vector_size(16)));
    const char* p = bytes.data();
    const size_t n = bytes.size();
    const Block lf = Block{} + '\n';
    size_t total = 0;
    size_t i = 0;
    // A lane counts at most 255 before it is added up.
    while (n - i >= 16 * 255) {
        Block lanes{};
        for (int k = 0; k < 255; ++k, i += 16) {
            Block block;
            std::memcpy(&block, p + i, sizeof block);
            lanes -= block == lf;  // a match is -1 in its lane
        }
        for (int k = 0; k < 16; ++k) total += static_cast<unsigned char>(lanes[k]);
    }
    for (; i < n; ++i) total += p[i] == '\n';
    return total;
}

// Cuts the bytes of a CSV file into records and fields.
class CsvReader {
public:
    CsvReader(std::string_view bytes, const std::string& name)
        : p_(reinterpret_cast<const Byte*>(bytes.data())),
          end_(p_ + bytes.size()),
          convert_(name) {
        if (bytes.substr(0, kByteOrderMark.size()) == kByteOrderMark) p_ += kByteOrderMark.size();
    }

    // Skips empty lines; false at the end of the input, else the record's
    // first line goes to `line`.
    bool StartRecord(int& line) {
        while (p_ < end_) {
            if (*p_ == '\n') {
                ++p_;
            } else if (*p_ == '\r' && p_ + 1 < end_ && p_[1] == '\n') {
                p_ += 2;
            } else {
                line = line_;
                return true;
            }
            ++line_;
        }
        return false;
    }

    // The next field of the record; `more` tells whether another follows.
    CString Field(bool& more) {
        CString text = p_ < end_ && *p_ == '"' ? Quoted() : Plain();
        more = false;
        if (p_ < end_) {
            if (*p_ == ',') {
                more = true;
                ++p_;
            } else {
                p_ += *p_ == '\r' ? 2 : 1;  // the record's line end
                ++line_;
            }
        }
        return text;
    }

    int line() const { return line_; }
    void Fail(int line, const std::string& what) const { convert_.Fail(line, what); }
    bool SawNonAscii() const { return convert_.SawNonAscii(); }

private:
    bool AtLineEnd(const Byte* q) const { return *q == '\n' || (*q == '\r' && q + 1 < end_ && q[1] == '\n'); }

    CString Plain() {
        const Byte* q = p_;
        for (;;) {
            while (q < end_ && !kEndsPlain[*q]) ++q;
            if (q == end_ || *q != '\r' || AtLineEnd(q)) break;
            ++q;  // a CR alone is text
        }
        CString text = convert_.Convert<false>(p_, q, line_);
        p_ = q;
        return text;
    }

    CString Quoted() {
        const int opened = line_;
        const Byte* inside = p_ + 1;
        const Byte* q = inside;
        for (;;) {
            q = static_cast<const Byte*>(std::memchr(q, '"', static_cast<size_t>(end_ - q)));
            if (!q) Fail(opened, "a quoted field is not closed");
            if (q + 1 < end_ && q[1] == '"') {
                q += 2;
                continue;
            }
            break;
        }
        CString text = convert_.Convert<true>(inside, q, line_);
        p_ = q + 1;
        if (p_ < end_ && *p_ != ',' && !AtLineEnd(p_)) Fail(line_, "text after a closing quote");
        return text;
    }

    const Byte* p_;
    const Byte* const end_;
    int line_ = 1;
    Converter convert_;
};

// Room for the values, so that the array is not moved as it grows: one
// record per line at most. The estimate stays near the input's size, so
// that empty lines or long quoted fields cannot make it huge (the array
// still grows past it when the records need more).
INT_PTR ValueRoom(std::string_view bytes, INT_PTR columns) {
    const auto lines = static_cast<INT_PTR>(CountLineFeeds(bytes)) + 1;
    const auto bound = static_cast<INT_PTR>(bytes.size()) + 1;
    return columns == 0 || lines > bound / columns ? bound : lines * columns;
}

}  // namespace

Table ParseTable(std::string_view bytes, const std::string& name, bool flat) {
    CsvReader reader(bytes, name);
    Table table;
    int line = 0;
    if (!reader.StartRecord(line)) throw UsageError(name + ": the table has no caption record");
    for (bool more = true; more;) table.fields.Add(reader.Field(more));
    const INT_PTR columns = table.fields.GetSize();
    table.values.Reserve(ValueRoom(bytes, columns));
    while (reader.StartRecord(line)) {
        INT_PTR count = 0;
        for (bool more = true; more; ++count) {
            CString value = reader.Field(more);
            if (flat || count < columns) table.values.Add(std::move(value));
        }
        if (flat) continue;
        if (count > columns) {
            reader.Fail(line, "the record has " + std::to_string(count) + " fields, but there are only " +
                                  std::to_string(columns) + " captions");
        }
        for (; count < columns; ++count) table.values.Add(CString());
    }
    table.ascii = !reader.SawNonAscii();
    table.wellFormed = true;
    return table;
}

Table& LoadTable(const std::string& path, bool flat) {
    const std::string name = InputName(path, true);
    InputBytes bytes = ReadInput(path, true);
    try {
        // Held from a static pointer, so that leak checkers see it in use.
        static Table* kept = nullptr;
        kept = new Table(ParseTable(bytes.view(), name, flat));
        return *kept;
    } catch (const std::bad_alloc&) {
        throw UsageError(name + ": the table does not fit in memory");
    } catch (const CMemoryException&) {
        throw UsageError(name + ": the table does not fit in memory");
    }
}

void ParseLines(std::string_view bytes, const std::string& name, CStringArray& lines) {
    if (bytes.substr(0, kByteOrderMark.size()) == kByteOrderMark) bytes.remove_prefix(kByteOrderMark.size());
    Converter convert(name);
    const Byte* p = reinterpret_cast<const Byte*>(bytes.data());
    const Byte* const end = p + bytes.size();
    int number = 0;
    while (p < end) {
        ++number;
        const Byte* q = static_cast<const Byte*>(std::memchr(p, '\n', static_cast<size_t>(end - p)));
        const Byte* next = q ? q + 1 : end;
        if (!q) q = end;
        else if (q > p && q[-1] == '\r') --q;
        int line = number;
        lines.Add(convert.Convert<false>(p, q, line));
        p = next;
    }
}

void LoadLines(const std::string& path, CStringArray& lines) {
    InputBytes bytes = ReadInput(path, false);
    try {
        ParseLines(bytes.view(), path, lines);
    } catch (const std::bad_alloc&) {
        throw UsageError(path + ": the lines do not fit in memory");
    } catch (const CMemoryException&) {
        throw UsageError(path + ": the lines do not fit in memory");
    }
}

}  // namespace kesto::cli

#include "cli/csv.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstdint>
#include <cstring>
#include <memory>
#include <iostream>
#include <new>
#include <type_traits>
#include <vector>

#include "cli/input.h"
#include "cli/marks.h"
#include "cli/messages.h"
#include "platform/detail/fastpath.h"
#include "platform/detail/stringbatch.h"
#include "platform/exceptions.h"
#include "platform/utf.h"

namespace kesto::cli {
namespace {

using Byte = unsigned char;

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// What the readers say of text that is not UTF-8: most such files are in
// the encoding of a spreadsheet program's Windows, which --encoding names.
constexpr const char* kNotUtf8 =
    "the text is not valid UTF-8 (for a file in another encoding, name it with --encoding: "
    "-e GBK, -e GB18030, -e CP1252, -e LATIN1...)";

bool IsLineEnd(Byte c) { return c == '\n' || c == '\r'; }

// Converts runs of UTF-8 bytes to CStrings through one reusable buffer,
// checking them as it goes. The strings are made in the shared blocks of a
// batch (platform/detail/stringbatch.h): a table of a hundred thousand
// records has as many strings as values, and a heap allocation each was
// the larger part of reading it.
class Converter {
public:
    // `whole` is the text the runs come from, looked at only to explain a
    // NUL byte, and before any of it is changed in place.
    Converter(const std::string& name, std::string_view whole) : name_(name), likelyUtf16_(LikelyUtf16(whole)) {}

    [[noreturn]] void Fail(long long line, const std::string& what) const {
        throw UsageError(name_ + ": line " + std::to_string(line) + ": " + what + hint_);
    }

    // What every failure in the record read now says after its cause ("" for
    // none).
    void Hint(const char* hint) { hint_ = hint; }

    // The text of [s, q). In a quoted field's inside (`kQuoted`) each
    // doubled quote stands for one, and each line end (LF, CR LF or a CR
    // alone) counts a line in `line`.
    template <bool kQuoted>
    [[gnu::always_inline]]
    CString Convert(const Byte* s, const Byte* q, long long& line) {
        // A code unit never takes less than one byte.
        const size_t most = static_cast<size_t>(q - s);
        if (most > room_) Grow(most, line);
        WCHAR* out = buffer_.get();
        WCHAR* const first = out;
        while (s < q) {
            const Byte c = *s;
            if (c < 0x80) {
                // Control characters and markup are rare: one test lets
                // the others by.
                if (kNoted[c]) {
                    if (c == 0) FailNul(line);
                    if (c == '\n' || c == '\r' || c == '\t') {
                        breaks_ = true;
                        // A CR that an LF follows ends no line of its own; in
                        // a quoted field the closing quote stands at q.
                        if constexpr (kQuoted) line += c == '\n' || (c == '\r' && s[1] != '\n');
                    } else if (c < 0x20 || c == 0x7F) {
                        controls_ = true;
                    } else {
                        markup_ = true;
                        if constexpr (kQuoted) {
                            if (c == '"') ++s;  // the first of a doubled quote
                        }
                    }
                }
                *out++ = static_cast<WCHAR>(c);
                ++s;
                continue;
            }
            nonAscii_ = true;
            char32_t cp = 0;
            const int length = utf::DecodeUtf8(s, q, cp);
            if (length == 0) FailNotUtf8(line);
            controls_ = controls_ || IsControl(cp);
            out = utf::PutUtf16(out, cp);
            s += length;
        }
        return Made(first, static_cast<int>(out - first));
    }

    // The text of a plain field at s (one that does not start with a
    // quote), where it is printable ASCII without markup up to the byte that
    // ends it (the delimiter, a line end, or the input's end at `end`):
    // widened at once (platform/detail/fastpath.h), and `q` set to that
    // byte. False for any other field, which Convert then takes.
    [[gnu::always_inline]] bool ConvertPlain(const Byte* s, const Byte* end, Byte delimiter, const Byte*& q,
                                             CString& text) {
        if (room_ < kPlainRoom) Grow(kPlainRoom, 0);
        const size_t left = static_cast<size_t>(end - s);
        const size_t window = std::min(left, room_);
        const size_t n = fastpath::WidenPlainText(reinterpret_cast<const char*>(s), window,
                                                  static_cast<char>(delimiter), buffer_.get());
        if (n < left && (n == window || (s[n] != delimiter && !IsLineEnd(s[n])))) return false;
        q = s + n;
        text = Made(buffer_.get(), static_cast<int>(n));
        return true;
    }

    // The text of [s, q) as Convert reads it, left as UTF-8 where it stands:
    // checked, and in a quoted field's inside each doubled quote made one in
    // place (so the text may end before q).
    template <bool kQuoted>
    [[gnu::always_inline]]
    Utf8Text Check(Byte* s, const Byte* q, long long& line) {
        Byte* const first = s;
        // Where the next byte goes: behind s once a doubled quote is met.
        Byte* out = s;
        while (s < q) {
            const Byte c = *s;
            if (c < 0x80) {
                if (c < 0x20) {
                    if (c == 0) FailNul(line);
                    if (c == '\n' || c == '\r' || c == '\t') {
                        breaks_ = true;
                        if constexpr (kQuoted) line += c == '\n' || (c == '\r' && s[1] != '\n');
                    }
                } else if constexpr (kQuoted) {
                    if (c == '"') ++s;  // the first of a doubled quote
                }
                if constexpr (kQuoted) *out++ = c;
                ++s;
                continue;
            }
            nonAscii_ = true;
            char32_t cp = 0;
            const int length = utf::DecodeUtf8(s, q, cp);
            if (length == 0) FailNotUtf8(line);
            if constexpr (kQuoted) {
                for (int i = 0; i < length; ++i) *out++ = s[i];
            }
            s += length;
        }
        if constexpr (!kQuoted) out = s;
        return {reinterpret_cast<const char*>(first), static_cast<size_t>(out - first)};
    }

    // Whether any text converted so far held a character outside ASCII.
    bool SawNonAscii() const { return nonAscii_; }
    // Whether any text converted so far held a CR, an LF or a tab.
    bool SawBreaks() const { return breaks_; }
    // Whether any text converted so far held a control character
    // (IsControl), or one of & < > ".
    bool SawControls() const { return controls_; }
    bool SawMarkup() const { return markup_; }

private:
    // The ASCII bytes that Convert looks at: the controls, DEL and the four
    // of markup (a quote among them, which may be doubled).
    static constexpr std::array<bool, 128> kNoted = [] {
        std::array<bool, 128> noted{};
        for (int c = 0; c < 0x20; ++c) noted[c] = true;
        for (const char c : {'\x7F', '&', '<', '>', '"'}) noted[static_cast<Byte>(c)] = true;
        return noted;
    }();
    // The least room the plain fields are widened into: most fields are
    // shorter, and a longer one goes to Convert.
    static constexpr size_t kPlainRoom = 256;

    // The string of first[0..units), in the batch.
    CString Made(const WCHAR* first, int units) {
        CString text;
        if (units > 0) std::copy_n(first, units, batch_.Make(text, units));
        return text;
    }

    // What a NUL byte or a byte that is not UTF-8 says of UTF-16 without
    // its byte-order mark, where the text looks like that ("" elsewhere).
    std::string Utf16Guess() const {
        const char* encoding = likelyUtf16_;
        if (!encoding) return "";
        return std::string("; it looks like ") + encoding + " without a byte-order mark (give -e " + encoding + ")";
    }
    [[noreturn]] void FailNul(long long line) const { Fail(line, "the text holds a NUL byte" + Utf16Guess()); }
    [[noreturn]] void FailNotUtf8(long long line) const {
        const std::string guess = Utf16Guess();
        Fail(line, guess.empty() ? std::string(kNotUtf8) : "the text is not valid UTF-8" + guess);
    }

    void Grow(size_t most, long long line) {
        if (most > static_cast<size_t>(INT_MAX)) Fail(line, "a field of 2 GiB or more is too long");
        const size_t room = std::max(most, std::max<size_t>(room_ * 2, 256));
        buffer_.reset(new WCHAR[room]);
        room_ = room;
    }

    const std::string& name_;
    const char* const likelyUtf16_;
    const char* hint_ = "";
    std::unique_ptr<WCHAR[]> buffer_;
    size_t room_ = 0;
    StringBatch batch_;
    bool nonAscii_ = false;
    bool breaks_ = false;
    bool controls_ = false;
    bool markup_ = false;
};

// How many values the records of `text` (a table's text after its caption
// record) give: records times `columns`, or with `kFlat` their fields, as
// the reader cuts them. Sixteen bytes at a time where no quote stands
// (platform/detail/fastpath.h); a quote at a field's start opens a quoted
// field, whose inside is skipped, any other quote is text. The count only
// sizes the value array: for input the reader refuses it may be off.
template <bool kFlat>
long long CountValues(std::string_view text, char delimiter, INT_PTR columns) {
    const Byte* const begin = reinterpret_cast<const Byte*>(text.data());
    const Byte* const end = begin + text.size();
    const Byte* p = begin;
    long long records = 0, delimiters = 0;
    // Whether the byte before p ended a line (or p is the start), and whether
    // it ended a field (a line end, a delimiter or the start).
    bool afterLineEnd = true, atFieldStart = true;
    while (p < end) {
        // The blocks up to the next that holds a quote. (The first block
        // goes byte by byte: no byte stands before it.)
        if (p > begin) {
            const fastpath::BlockCounts counts =
                fastpath::CountUnquotedBlocks(p, static_cast<size_t>(end - p), static_cast<Byte>(delimiter));
            records += static_cast<long long>(counts.recordStarts);
            delimiters += static_cast<long long>(counts.delimiters);
            if (counts.taken > 0) {
                p += counts.taken;
                afterLineEnd = IsLineEnd(p[-1]);
                atFieldStart = afterLineEnd || p[-1] == static_cast<Byte>(delimiter);
            }
        }
        // One block (or the last bytes) byte by byte.
        for (const Byte* stop = std::min(p + 16, end); p < stop; ++p) {
            const Byte c = *p;
            if (IsLineEnd(c)) {
                afterLineEnd = atFieldStart = true;
                continue;
            }
            if (afterLineEnd) ++records;
            afterLineEnd = false;
            if (c == static_cast<Byte>(delimiter)) {
                ++delimiters;
                atFieldStart = true;
                continue;
            }
            if (c == '"' && atFieldStart) {
                // The quoted field's inside, up to its closing quote.
                const Byte* q = p + 1;
                for (;;) {
                    q = static_cast<const Byte*>(std::memchr(q, '"', static_cast<size_t>(end - q)));
                    if (!q || q + 1 == end || q[1] != '"') break;
                    q += 2;
                }
                if (!q) return 0;  // refused by the reader
                p = q;
                stop = std::min(p + 1, end);
            }
            atFieldStart = false;
        }
    }
    if constexpr (kFlat) return delimiters + records;
    long long values = 0;
    if (__builtin_mul_overflow(records, static_cast<long long>(columns), &values)) return LLONG_MAX;
    return values;
}

// Cuts the bytes of a CSV file into records and fields, each a `Text`: a
// CString, or a Utf8Text in the bytes, which are then `writable` (the same
// bytes as `bytes`, changed in place).
template <class Text>
class CsvReader {
public:
    CsvReader(std::string_view bytes, const std::string& name, char delimiter, char comment, long long skip,
              char* writable = nullptr)
        : p_(reinterpret_cast<const Byte*>(bytes.data())),
          end_(p_ + bytes.size()),
          base_(p_),
          writable_(reinterpret_cast<Byte*>(writable)),
          delimiter_(static_cast<Byte>(delimiter)),
          comment_(static_cast<Byte>(comment)),
          convert_(name, bytes) {
        if (bytes.substr(0, kByteOrderMark.size()) == kByteOrderMark) p_ += kByteOrderMark.size();
        endsPlain_[delimiter_] = endsPlain_['\n'] = endsPlain_['\r'] = true;
        for (; skip > 0 && p_ < end_; --skip) SkipLine();
    }

    // Skips empty lines and comment lines; false at the end of the input,
    // else the record's first line goes to `line`.
    bool StartRecord(long long& line) {
        for (;;) {
            while (p_ < end_ && IsLineEnd(*p_)) SkipLineEnd();
            if (!comment_ || p_ == end_ || *p_ != comment_) break;
            SkipLine();
        }
        line = line_;
        // Without --comment a line that starts with "#" is most likely one.
        commentLike_ = !comment_ && p_ < end_ && *p_ == '#';
        convert_.Hint(commentLike_ ? " (a comment line? --comment '#' skips the lines that start with '#')" : "");
        return p_ < end_;
    }
    // Whether the record started last looks like a comment line.
    bool CommentLike() const { return commentLike_; }

    // The next field of the record; `more` tells whether another follows.
    [[gnu::always_inline]] Text Field(bool& more) {
        Text text = p_ < end_ && *p_ == '"' ? Quoted() : Plain();
        more = false;
        if (p_ < end_) {
            if (*p_ == delimiter_) {
                more = true;
                ++p_;
            } else {
                SkipLineEnd();  // the record's
            }
        }
        return text;
    }

    // What is left after the records read so far.
    std::string_view rest() const {
        return {reinterpret_cast<const char*>(p_), static_cast<size_t>(end_ - p_)};
    }
    void Fail(long long line, const std::string& what) const { convert_.Fail(line, what); }
    bool SawNonAscii() const { return convert_.SawNonAscii(); }
    bool SawBreaks() const { return convert_.SawBreaks(); }
    bool SawControls() const { return convert_.SawControls(); }
    bool SawMarkup() const { return convert_.SawMarkup(); }

private:
    // Steps over the line at p_, its line end included.
    void SkipLine() {
        while (p_ < end_ && !IsLineEnd(*p_)) ++p_;
        if (p_ < end_) SkipLineEnd();
    }

    // Steps over the line end at p_: CR LF, LF or a CR alone.
    void SkipLineEnd() {
        p_ += *p_ == '\r' && p_ + 1 < end_ && p_[1] == '\n' ? 2 : 1;
        ++line_;
    }

    // The text of [s, q) as a Text.
    template <bool kQuoted>
    [[gnu::always_inline]] Text Make(const Byte* s, const Byte* q) {
        if constexpr (std::is_same_v<Text, CString>) {
            return convert_.template Convert<kQuoted>(s, q, line_);
        } else {
            return convert_.template Check<kQuoted>(writable_ + (s - base_), q, line_);
        }
    }

    [[gnu::always_inline]] Text Plain() {
        const Byte* q = p_;
        if constexpr (std::is_same_v<Text, CString>) {
            CString text;
            if (convert_.ConvertPlain(p_, end_, delimiter_, q, text)) {
                p_ = q;
                return text;
            }
        }
        while (q < end_ && !endsPlain_[*q]) ++q;
        Text text = Make<false>(p_, q);
        p_ = q;
        return text;
    }

    Text Quoted() {
        const long long opened = line_;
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
        Text text = Make<true>(inside, q);
        p_ = q + 1;
        if (p_ < end_ && *p_ != delimiter_ && !IsLineEnd(*p_)) Fail(line_, "text after a closing quote");
        return text;
    }

    const Byte* p_;
    const Byte* const end_;
    // The start of the bytes, and the same bytes to change (Utf8Text only).
    const Byte* const base_;
    Byte* const writable_;
    const Byte delimiter_;
    const Byte comment_;
    bool commentLike_ = false;
    // The bytes that end a plain field: the delimiter, an LF, a CR.
    std::array<bool, 256> endsPlain_{};
    long long line_ = 1;
    Converter convert_;
};

// The captions of columns that the file gives none: their numbers, from 1.
void AddNumberedCaptions(Table& table, INT_PTR from, INT_PTR to) {
    for (INT_PTR column = from; column < to; ++column) {
        const std::string number = std::to_string(column + 1);
        table.fields.Add(CString(std::basic_string<WCHAR>(number.begin(), number.end())));
    }
}

void AddNumberedCaptions(Utf8Table& table, INT_PTR from, INT_PTR to) {
    for (INT_PTR column = from; column < to; ++column) {
        const std::string& number = table.made.emplace_back(std::to_string(column + 1));
        table.fields.Add({number.data(), number.size()});
    }
}

// The values of records of the field counts `counts`, `values` in order
// without padding, as a table `columns` wide: each record padded.
template <class Texts>
Texts Padded(Texts& values, const std::vector<INT_PTR>& counts, INT_PTR columns) {
    using Text = std::decay_t<decltype(values[0])>;
    Texts padded;
    padded.Reserve(static_cast<INT_PTR>(counts.size()) * columns);
    INT_PTR next = 0;
    for (INT_PTR count : counts) {
        for (INT_PTR i = 0; i < count; ++i) padded.Add(std::move(values[next++]));
        for (INT_PTR i = count; i < columns; ++i) padded.Add(Text());
    }
    return padded;
}

// The field counts of the first `most` records of `bytes` cut at
// `delimiter`, read as the reader reads them (the lines --skip skips, empty
// lines and comment lines left out; a quote at a field's start opens a
// quoted field, whose delimiters and line ends are its own).
std::vector<INT_PTR> FieldCounts(std::string_view bytes, const CsvFormat& format, char delimiter, size_t most) {
    const Byte* p = reinterpret_cast<const Byte*>(bytes.data());
    const Byte* const end = p + bytes.size();
    if (bytes.substr(0, kByteOrderMark.size()) == kByteOrderMark) p += kByteOrderMark.size();
    auto skipLine = [&] {
        while (p < end && !IsLineEnd(*p)) ++p;
        p += p < end && *p == '\r' && p + 1 < end && p[1] == '\n' ? 2 : p < end ? 1 : 0;
    };
    for (long long n = 0; n < format.skip && p < end; ++n) skipLine();
    std::vector<INT_PTR> counts;
    while (p < end && counts.size() < most) {
        if (IsLineEnd(*p) || (format.comment && *p == static_cast<Byte>(format.comment))) {
            skipLine();
            continue;
        }
        INT_PTR fields = 1;
        bool atFieldStart = true;
        while (p < end && !IsLineEnd(*p)) {
            if (atFieldStart && *p == '"') {
                for (++p; p < end; ++p) {
                    if (*p != '"') continue;
                    if (p + 1 < end && p[1] == '"') {
                        ++p;
                        continue;
                    }
                    ++p;
                    break;
                }
                atFieldStart = false;
                continue;
            }
            atFieldStart = *p == static_cast<Byte>(delimiter);
            fields += atFieldStart;
            ++p;
        }
        counts.push_back(fields);
        skipLine();
    }
    return counts;
}

}  // namespace

char SniffDelimiter(std::string_view bytes, const CsvFormat& format) {
    constexpr size_t kLines = 20;
    const std::vector<INT_PTR> commas = FieldCounts(bytes, format, ',', 1);
    if (commas.empty() || commas[0] > 1) return ',';
    for (char candidate : {';', '\t', '|'}) {
        if (candidate == format.comment) continue;
        const std::vector<INT_PTR> counts = FieldCounts(bytes, format, candidate, kLines);
        if (counts[0] >= 2 && std::all_of(counts.begin(), counts.end(), [&](INT_PTR n) { return n == counts[0]; }))
            return candidate;
    }
    return ',';
}

namespace {

// Reads the table in `bytes` into `table`, a Table or a Utf8Table (whose
// bytes `writable` are).
template <class TableType>
void ReadTable(std::string_view bytes, char* writable, const std::string& name, const CsvFormat& format,
               TableType& table) {
    using Texts = decltype(table.fields);
    using Text = std::decay_t<decltype(table.fields[0])>;
    CsvReader<Text> reader(bytes, name, format.delimiter, format.comment, format.skip, writable);
    long long line = 0;
    if (!reader.StartRecord(line)) {
        throw UsageError(name + ": the table has no caption record" +
                         (format.skip > 0 ? " after the " + Counted(format.skip, "line") + " that --skip skips"
                                          : std::string()));
    }
    const bool captionCommentLike = reader.CommentLike();
    const long long captionLine = line;
    Texts first;
    for (bool more = true; more;) first.Add(reader.Field(more));
    const INT_PTR columns = first.GetSize();
    if (format.header) {
        table.fields = std::move(first);
    } else {
        AddNumberedCaptions(table, 0, columns);
    }
    const bool widen = !format.flat && format.longRecords == CsvFormat::Long::kWiden;
    const bool truncate = format.longRecords == CsvFormat::Long::kTruncate;
    // Room for exactly the values the records give, so that the array is
    // never moved as it grows and holds no more than the table needs.
    long long room = format.flat ? CountValues<true>(reader.rest(), format.delimiter, columns)
                                 : CountValues<false>(reader.rest(), format.delimiter, columns);
    if (!format.header) room += columns;
    if (room > 0) table.values.Reserve(static_cast<INT_PTR>(std::min<long long>(room, PTRDIFF_MAX / 8)));
    // With --flexible each record's field count, its values unpadded until
    // the widest is known.
    std::vector<INT_PTR> counts;
    INT_PTR widest = columns;
    if (!format.header) {
        for (INT_PTR i = 0; i < columns; ++i) table.values.Add(std::move(first[i]));
        if (widen) counts.push_back(columns);
    }
    bool firstRecord = format.header;
    while (reader.StartRecord(line)) {
        INT_PTR count = 0;
        for (bool more = true; more; ++count) {
            Text value = reader.Field(more);
            if (format.flat || widen || count < columns) table.values.Add(std::move(value));
        }
        const bool wasFirst = firstRecord;
        firstRecord = false;
        if (format.flat) continue;
        if (widen) {
            counts.push_back(count);
            widest = std::max(widest, count);
            continue;
        }
        if (count > columns && !truncate) {
            std::string what = "the record has " + Counted(count, "field") + ", but there " +
                               (columns == 1 ? "is only " : "are only ") + Counted(columns, "caption");
            if (!reader.CommentLike()) {
                what += " (--flexible keeps every field, --flexible=truncate cuts the record to the captions";
                if (wasFirst && captionCommentLike)
                    what += "; --comment '#' skips the lines that start with '#'";
                // A caption record of one field, or one that a blank line
                // sets apart, is most likely a title before the captions.
                else if (wasFirst && (columns == 1 || line > captionLine + 1))
                    what += "; --skip " + std::to_string(line - 1) + " takes this line as the captions";
                what += ")";
            }
            reader.Fail(line, what);
        }
        for (; count < columns; ++count) table.values.Add(Text());
    }
    if (widen) {
        AddNumberedCaptions(table, columns, widest);
        bool even = true;
        for (INT_PTR count : counts) even = even && count == widest;
        if (!even) table.values = Padded(table.values, counts, widest);
    }
    if constexpr (std::is_same_v<TableType, Table>) {
        table.ascii = !reader.SawNonAscii();
        table.wellFormed = true;
        table.breaks = reader.SawBreaks();
        table.controls = reader.SawControls();
        table.markup = reader.SawMarkup();
    }
}

// Reads TABLE as `options` say into a new table of `TableType`, which stays
// (held from a static pointer, so that leak checkers see it in use).
template <class TableType>
TableType& Load(const std::string& path, const TableOptions& options) {
    const std::string name = InputName(path, true);
    InputBytes bytes = DecodeInput(ReadInput(path, true), options.encoding, name);
    try {
        static TableType* kept = nullptr;
        CsvFormat format = options.format;
        if (options.sniff) format.delimiter = SniffDelimiter(bytes.view(), format);
        if constexpr (std::is_same_v<TableType, Table>) {
            kept = new Table(ParseTable(bytes.view(), name, format));
        } else {
            kept = new Utf8Table;
            kept->bytes = std::move(bytes);
            ParseUtf8Table(kept->bytes.data(), kept->bytes.size(), name, format, *kept);
        }
        // Said once the table is read: an error says more of a file that
        // cannot be.
        if (format.delimiter != options.format.delimiter) {
            const char* shown = format.delimiter == ';'    ? "semicolons"
                                : format.delimiter == '\t' ? "tabs"
                                                           : "bars (|)";
            std::cerr << "kesto: " << name << ": the fields are separated by " << shown
                      << ", as its first lines show (-d names another delimiter)\n";
        }
        return *kept;
    } catch (const std::bad_alloc&) {
        throw UsageError(name + ": the table does not fit in memory");
    } catch (const CMemoryException&) {
        throw UsageError(name + ": the table does not fit in memory");
    }
}

}  // namespace

Table ParseTable(std::string_view bytes, const std::string& name, const CsvFormat& format) {
    Table table;
    ReadTable(bytes, nullptr, name, format, table);
    return table;
}

void ParseUtf8Table(char* bytes, size_t size, const std::string& name, const CsvFormat& format, Utf8Table& table) {
    ReadTable(std::string_view(bytes, size), bytes, name, format, table);
}

Table& LoadTable(const std::string& path, const TableOptions& options) { return Load<Table>(path, options); }

Utf8Table& LoadUtf8Table(const std::string& path, const TableOptions& options) {
    return Load<Utf8Table>(path, options);
}

void ParseLines(std::string_view bytes, const std::string& name, CStringArray& lines) {
    if (bytes.substr(0, kByteOrderMark.size()) == kByteOrderMark) bytes.remove_prefix(kByteOrderMark.size());
    Converter convert(name, bytes);
    const Byte* p = reinterpret_cast<const Byte*>(bytes.data());
    const Byte* const end = p + bytes.size();
    long long number = 0;
    while (p < end) {
        ++number;
        const Byte* q = p;
        while (q < end && !IsLineEnd(*q)) ++q;
        long long line = number;
        lines.Add(convert.Convert<false>(p, q, line));
        p = q == end ? end : q + (*q == '\r' && q + 1 < end && q[1] == '\n' ? 2 : 1);
    }
}

void LoadLines(const std::string& path, const std::string& encoding, CStringArray& lines) {
    InputBytes bytes = DecodeInput(ReadInput(path, false), encoding, path);
    try {
        ParseLines(bytes.view(), path, lines);
    } catch (const std::bad_alloc&) {
        throw UsageError(path + ": the lines do not fit in memory");
    } catch (const CMemoryException&) {
        throw UsageError(path + ": the lines do not fit in memory");
    }
}

}  // namespace kesto::cli

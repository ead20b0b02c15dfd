// The kesto tool's readers on arbitrary bytes. The table reader, with a
// comma, a semicolon or a tab between fields, either gives a table or
// refuses with a usage error naming the input (never another exception,
// never a crash), and a table it gives, written back out as CSV with every
// field quoted, reads in again as the same table. The reader of kesto
// xlsx, which leaves the texts as UTF-8 in the bytes, gives the same table,
// or the same refusal, from the same bytes. The description-line
// reader gives lines that, joined by LF, are the input with its line ends
// (CR LF, LF, a CR alone) as LF and without the last one.
#include <cstdint>
#include <string>

#include "cli/csv.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

using kesto::cli::CsvFormat;
using kesto::cli::ParseLines;
using kesto::cli::ParseTable;
using kesto::cli::ParseUtf8Table;
using kesto::cli::Table;
using kesto::cli::UsageError;
using kesto::cli::Utf8Table;
using kesto::cli::Utf8Texts;

// The table's fields as the CSV writes them: every one quoted.
std::string Quoted(const CString& text) {
    std::string out = "\"";
    for (char c : text.ToUtf8()) {
        if (c == '"') out += '"';
        out += c;
    }
    return out + "\"";
}

void ExpectSame(const CStringArray& read, const CStringArray& again, const char* what) {
    KESTO_FUZZ_CHECK(read.GetSize() == again.GetSize(), "%s: %lld against %lld", what,
                     static_cast<long long>(read.GetSize()), static_cast<long long>(again.GetSize()));
    for (INT_PTR i = 0; i < read.GetSize(); ++i) {
        KESTO_FUZZ_CHECK(kesto::fuzz::Units(read.GetAt(i)) == kesto::fuzz::Units(again.GetAt(i)),
                         "%s %lld: \"%s\" read back as \"%s\"", what, static_cast<long long>(i),
                         kesto::fuzz::Show(read.GetAt(i)).c_str(), kesto::fuzz::Show(again.GetAt(i)).c_str());
    }
}

void ExpectSameUtf8(const CStringArray& read, const Utf8Texts& utf8, const char* what) {
    KESTO_FUZZ_CHECK(read.GetSize() == utf8.GetSize(), "%s: %lld against %lld in UTF-8", what,
                     static_cast<long long>(read.GetSize()), static_cast<long long>(utf8.GetSize()));
    for (INT_PTR i = 0; i < read.GetSize(); ++i) {
        const std::string text(utf8[i].data, utf8[i].size);
        KESTO_FUZZ_CHECK(read.GetAt(i).ToUtf8() == text, "%s %lld: \"%s\" read in UTF-8 as \"%s\"", what,
                         static_cast<long long>(i), kesto::fuzz::Show(read.GetAt(i)).c_str(), text.c_str());
    }
}

// The UTF-8 reader on a copy of `bytes`: its refusal's text, or "" and the
// table in `table`.
std::string ReadUtf8(std::string_view bytes, const CsvFormat& format, std::string& copy, Utf8Table& table) {
    copy.assign(bytes);
    try {
        ParseUtf8Table(copy.data(), copy.size(), "input.csv", format, table);
    } catch (const UsageError& e) {
        return e.what();
    }
    return "";
}

void CheckLines(std::string_view bytes) {
    CStringArray lines;
    try {
        ParseLines(bytes, "lines.txt", lines);
    } catch (const UsageError& e) {
        KESTO_FUZZ_CHECK(std::string(e.what()).rfind("lines.txt: line ", 0) == 0, "the message names no line: %s",
                         e.what());
        return;
    }
    std::string text(bytes.substr(bytes.substr(0, 3) == "\xEF\xBB\xBF" ? 3 : 0));
    KESTO_FUZZ_CHECK((lines.GetSize() == 0) == text.empty(), "%lld lines from %zu bytes",
                     static_cast<long long>(lines.GetSize()), text.size());
    for (size_t at = 0; (at = text.find("\r\n", at)) != std::string::npos;) text.erase(at, 1);
    for (char& c : text) {
        if (c == '\r') c = '\n';
    }
    if (!text.empty() && text.back() == '\n') text.pop_back();
    std::string joined;
    for (INT_PTR i = 0; i < lines.GetSize(); ++i) joined += (i ? "\n" : "") + lines.GetAt(i).ToUtf8();
    KESTO_FUZZ_CHECK(joined == text, "%lld lines that join to %zu bytes, not %zu",
                     static_cast<long long>(lines.GetSize()), joined.size(), text.size());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The first byte chooses the reader, --flat, the line ends of the copy,
    // the delimiter, --comment '#' and --flexible.
    if (size == 0) return 0;
    const bool flat = data[0] & 1;
    static const char* const kEnds[] = {"\n", "\r\n", "\r"};
    const char* end = kEnds[(data[0] >> 1 & 1) + (data[0] >> 5 & 1)];
    static const char kDelimiters[] = {',', ';', '\t', '|'};
    CsvFormat format;
    format.delimiter = kDelimiters[data[0] >> 3 & 3];
    format.flat = flat;
    // The last two bits: lines that start with "#" are comments, records
    // of any length widen the table.
    if (data[0] & 0x40) format.comment = '#';
    if (data[0] & 0x80) format.longRecords = CsvFormat::Long::kWiden;
    const std::string delimiter(1, format.delimiter);
    const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
    if (data[0] & 4) {
        CheckLines(bytes);
        return 0;
    }

    Table table;
    std::string utf8Bytes;
    Utf8Table utf8;
    const std::string utf8Refusal = ReadUtf8(bytes, format, utf8Bytes, utf8);
    try {
        table = ParseTable(bytes, "input.csv", format);
    } catch (const UsageError& e) {
        KESTO_FUZZ_CHECK(std::string(e.what()).rfind("input.csv: ", 0) == 0, "the message names no input: %s",
                         e.what());
        KESTO_FUZZ_CHECK(utf8Refusal == e.what(), "refused with \"%s\", in UTF-8 with \"%s\"", e.what(),
                         utf8Refusal.c_str());
        return 0;
    }
    KESTO_FUZZ_CHECK(utf8Refusal.empty(), "read, but refused in UTF-8: %s", utf8Refusal.c_str());
    ExpectSameUtf8(table.fields, utf8.fields, "caption");
    ExpectSameUtf8(table.values, utf8.values, "value");
    const INT_PTR columns = table.fields.GetSize();
    KESTO_FUZZ_CHECK(columns >= 1, "a table without captions");
    if (!flat) {
        KESTO_FUZZ_CHECK(table.values.GetSize() % columns == 0, "%lld values for %lld captions",
                         static_cast<long long>(table.values.GetSize()), static_cast<long long>(columns));
    }

    // The copy: the caption record, then one record per row (with --flat one
    // value per record, which gives the same value list).
    std::string copy;
    for (INT_PTR i = 0; i < columns; ++i) copy += (i ? delimiter : "") + Quoted(table.fields.GetAt(i));
    copy += end;
    const INT_PTR perRecord = flat ? 1 : columns;
    for (INT_PTR i = 0; i < table.values.GetSize(); ++i) {
        copy += Quoted(table.values.GetAt(i));
        copy += (i + 1) % perRecord == 0 ? end : delimiter;
    }
    Table again;
    try {
        again = ParseTable(copy, "copy.csv", format);
    } catch (const UsageError& e) {
        KESTO_FUZZ_CHECK(false, "the copy is refused: %s", e.what());
    }
    ExpectSame(table.fields, again.fields, "caption");
    ExpectSame(table.values, again.values, "value");
    return 0;
}

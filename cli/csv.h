// The tool's UTF-8 table files (RFC 4180) and description-line files, read
// in one pass: each field is cut from the bytes in place, a quoted field
// unescaped as it is converted, and every field checked and converted from
// UTF-8 to UTF-16 straight into the table's strings.
#pragma once

#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "cli/command.h"
#include "cli/input.h"

namespace kesto::cli {

// Reads a table from the UTF-8 bytes of a CSV file called `name` in
// messages. Fields are separated by the format's delimiter, records by
// CR LF, LF or a CR alone; a field in double quotes may hold delimiters,
// line ends and doubled quotes. A leading byte-order mark is dropped and
// empty lines are skipped. The first record holds the captions; a later
// record is padded with empty values when short, and one longer than the
// captions is an error; with `flat`, every field after the caption record,
// in order, is a value.
//
// The format's `comment`, `skip`, `header` and `longRecords` say which lines
// are skipped and how records of other lengths are taken (CsvFormat).
//
// Raises UsageError "NAME: line N: ..." for an unterminated quoted field,
// text after a closing quote, text that is not valid UTF-8, a NUL byte, or
// a record with too many fields (each naming the option that would take
// it, where one would); "NAME: the table has no caption record" when there
// is no record at all.
Table ParseTable(std::string_view bytes, const std::string& name, const CsvFormat& format);

// A text of a Utf8Table: `size` bytes of UTF-8 at `data`, not ended by a
// NUL.
struct Utf8Text {
    const char* data = "";
    size_t size = 0;
};

// Texts held as the workbook writer takes them: a pointer and a length
// each, in two arrays. The names of CStringArray's members, so that one
// reader fills either.
class Utf8Texts {
public:
    INT_PTR GetSize() const { return static_cast<INT_PTR>(data_.size()); }
    void Reserve(INT_PTR count) {
        data_.reserve(static_cast<size_t>(count));
        sizes_.reserve(static_cast<size_t>(count));
    }
    void Add(Utf8Text text) {
        data_.push_back(text.data);
        sizes_.push_back(text.size);
    }
    Utf8Text operator[](INT_PTR index) const {
        return {data_[static_cast<size_t>(index)], sizes_[static_cast<size_t>(index)]};
    }
    const char* const* data() const { return data_.data(); }
    const size_t* sizes() const { return sizes_.data(); }

private:
    std::vector<const char*> data_;
    std::vector<size_t> sizes_;
};

// A table as kesto xlsx reads it: the table ParseTable gives, by the same
// rules and with the same refusals, with each caption and value as UTF-8
// bytes instead of a CString. The texts stay where they stand in the file's
// bytes, which the table keeps (a quoted field unescaped in place; a
// caption the reader makes, in `made`): so the table takes the file's size
// and 16 bytes a value, a third or less of what CStrings take.
struct Utf8Table {
    Utf8Texts fields;
    Utf8Texts values;
    InputBytes bytes;
    std::deque<std::string> made;
};

// Reads the table in the `size` bytes at `bytes` (UTF-8, changed in place,
// and pointed to by the texts: they must stay as long as `table`) as
// ParseTable reads a table, with the same refusals.
void ParseUtf8Table(char* bytes, size_t size, const std::string& name, const CsvFormat& format, Utf8Table& table);

// Reads TABLE as LoadTable does, into a Utf8Table, which also stays until
// the process exits.
Utf8Table& LoadUtf8Table(const std::string& path, const TableOptions& options);

// The delimiter of a file whose delimiter was not given: a comma, unless
// the first record (as `format` finds it) holds no comma outside quotes and
// a semicolon, a tab or a bar, in that order of preference, cuts each of
// the first twenty records into the same count of two or more fields.
char SniffDelimiter(std::string_view bytes, const CsvFormat& format);

// The lines of a UTF-8 text called `name` in messages, appended to `lines`:
// each line without its line end (LF, CR LF or a CR alone), everything else
// kept, empty lines included; no line after a final line end. A leading
// byte-order mark is dropped. Raises UsageError "NAME: line N: ..." for text
// that is not valid UTF-8 or a NUL byte.
void ParseLines(std::string_view bytes, const std::string& name, CStringArray& lines);

// The lines of the file at `path` (not standard input), decoded from
// `encoding` as the table is (see DecodeInput), as ParseLines gives them;
// raises UsageError for a file that cannot be read or decoded.
void LoadLines(const std::string& path, const std::string& encoding, CStringArray& lines);

}  // namespace kesto::cli

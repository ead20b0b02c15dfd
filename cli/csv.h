// The tool's UTF-8 table files (RFC 4180) and description-line files, read
// in one pass: each field is cut from the bytes in place, a quoted field
// unescaped as it is converted, and every field checked and converted from
// UTF-8 to UTF-16 straight into the table's strings.
#pragma once

#include <string>
#include <string_view>

#include "cli/command.h"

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

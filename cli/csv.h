// A small RFC 4180 reader for the tool's UTF-8 table files.
#pragma once

#include <stdexcept>
#include <string>
#include <vector>

namespace kesto::cli {

// A record and the line it starts on (from 1).
struct CsvRecord {
    std::vector<std::string> fields;
    int line = 0;
};

// An input that cannot be read; the text names the line.
struct InputError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Splits UTF-8 text into records: fields separated by commas, records by
// CR LF or LF; a field in double quotes may hold commas, line ends and
// doubled quotes. A leading byte-order mark is dropped and empty lines are
// skipped. Raises InputError for an unterminated quoted field or text after
// a closing quote.
std::vector<CsvRecord> ParseCsv(const std::string& text);

}  // namespace kesto::cli

#include "cli/csv.h"

namespace kesto::cli {

std::vector<CsvRecord> ParseCsv(const std::string& input) {
    std::vector<CsvRecord> records;
    size_t i = input.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
    const size_t n = input.size();
    int line = 1;
    while (i < n) {
        // An empty line between records is skipped.
        if (input[i] == '\n' || (input[i] == '\r' && i + 1 < n && input[i + 1] == '\n')) {
            i += input[i] == '\r' ? 2 : 1;
            ++line;
            continue;
        }
        CsvRecord record;
        record.line = line;
        for (;;) {
            std::string field;
            if (i < n && input[i] == '"') {
                const int opened = line;
                ++i;
                for (;;) {
                    if (i >= n) throw InputError("line " + std::to_string(opened) + ": a quoted field is not closed");
                    char c = input[i++];
                    if (c == '"') {
                        if (i < n && input[i] == '"') {
                            field += '"';
                            ++i;
                            continue;
                        }
                        break;
                    }
                    if (c == '\n') ++line;
                    field += c;
                }
                if (i < n && input[i] != ',' && input[i] != '\n' && !(input[i] == '\r' && i + 1 < n && input[i + 1] == '\n'))
                    throw InputError("line " + std::to_string(line) + ": text after a closing quote");
            } else {
                while (i < n && input[i] != ',' && input[i] != '\n' &&
                       !(input[i] == '\r' && i + 1 < n && input[i + 1] == '\n')) {
                    field += input[i++];
                }
            }
            record.fields.push_back(std::move(field));
            if (i < n && input[i] == ',') {
                ++i;
                continue;
            }
            break;  // end of line or of input
        }
        if (i < n) {
            i += input[i] == '\r' ? 2 : 1;
            ++line;
        }
        records.push_back(std::move(record));
    }
    return records;
}

}  // namespace kesto::cli

// kesto_smartcols: libsmartcols printing a CSV table, for the whole-process
// benchmark (bench/process_bench.py) to set beside `kesto txt`.
//
//   kesto_smartcols TITLE TABLE OUT
//
// It reads the file in one read, cuts the fields (plain or quoted), hands
// them to libsmartcols as UTF-8 and prints the table, with the title above
// it, to OUT. It handles what the generated tables hold and no more.
#include <fcntl.h>
#include <libsmartcols/libsmartcols.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/process_io.h"

namespace {

constexpr char kProgram[] = "kesto_smartcols";

[[noreturn]] void Die(const std::string& what) { kesto::bench::Die(kProgram, what); }

std::string ReadAll(const char* path) { return kesto::bench::ReadAll(kProgram, path); }

// The records of the CSV, each a list of its fields.
std::vector<std::vector<std::string>> Parse(const std::string& bytes) {
    std::vector<std::vector<std::string>> records;
    kesto::bench::ForEachField(bytes, [&](std::string_view text, bool first) {
        if (first) records.emplace_back();
        records.back().emplace_back(text);
    });
    return records;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: kesto_smartcols TITLE TABLE OUT\n");
        return 2;
    }
    auto records = Parse(ReadAll(argv[2]));
    if (records.empty()) Die("no caption record");
    libscols_table* table = scols_new_table();
    if (!table) Die("out of memory");
    scols_cell_set_data(scols_table_get_title(table), argv[1]);
    const size_t columns = records[0].size();
    for (const auto& caption : records[0]) scols_table_new_column(table, caption.c_str(), 0, 0);
    for (size_t r = 1; r < records.size(); ++r) {
        libscols_line* line = scols_table_new_line(table, nullptr);
        for (size_t c = 0; c < columns && c < records[r].size(); ++c)
            scols_line_set_data(line, c, records[r][c].c_str());
    }
    FILE* out = std::fopen(argv[3], "w");
    if (!out) Die(std::string("cannot write ") + argv[3]);
    static char buffer[1 << 20];
    std::setvbuf(out, buffer, _IOFBF, sizeof buffer);
    scols_table_set_stream(table, out);
    if (scols_print_table(table) != 0) Die("print failed");
    if (std::fclose(out) != 0) Die("write failed");
    scols_unref_table(table);
    return 0;
}

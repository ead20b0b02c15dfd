// The workbook benchmark's baseline: reads a UTF-8 CSV table (captions
// first, RFC 4180 quoting) and writes what `kesto excel` writes for it with
// libxlsxwriter in its constant-memory mode: every cell text-formatted
// ("@"), captions in row 1, column widths of the longest texts capped at
// 20, thin black borders around every cell with --border.
//
//   xlsx_baseline [--border] TABLE OUT
#include <xlsxwriter.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Cuts `data` into records of fields.
std::vector<std::vector<std::string>> ParseCsv(const std::string& data) {
    std::vector<std::vector<std::string>> records;
    std::vector<std::string> record;
    std::string field;
    // `any` tells a record that has begun from a blank line: "a," yields two fields, the second
    // empty, and a line holding only "" yields one empty field, while an empty line yields no
    // record.
    bool quoted = false, any = false;
    for (size_t i = 0; i < data.size(); ++i) {
        char c = data[i];
        if (quoted) {
            // A doubled quote stands for one, and the extra ++i keeps its second half from closing
            // the field: "a""b" gives a"b.
            if (c == '"' && i + 1 < data.size() && data[i + 1] == '"') {
                field += '"';
                ++i;
            } else if (c == '"') {
                quoted = false;
            } else {
                field += c;
            }
        } else if (c == '"') {
            quoted = any = true;
        } else if (c == ',') {
            record.push_back(std::move(field));
            // A moved-from string has an unspecified value, so it is cleared before reuse.
            field.clear();
            any = true;
        } else if (c == '\n' || c == '\r') {
            // CR LF counts as one line end; a lone CR or LF ends the record too.
            if (c == '\r' && i + 1 < data.size() && data[i + 1] == '\n') ++i;
            if (any || !field.empty()) {
                record.push_back(std::move(field));
                records.push_back(std::move(record));
            }
            field.clear();
            record.clear();
            any = false;
        } else {
            field += c;
            any = true;
        }
    }
    // Keeps a last record that has no line end after it.
    if (any || !field.empty()) {
        record.push_back(std::move(field));
        records.push_back(std::move(record));
    }
    return records;
}

// UTF-16 code units of a UTF-8 text.
int Units(const std::string& s) {
    int n = 0;
    for (unsigned char c : s) {
        // Continuation bytes add nothing, and a lead byte from 0xF0 up adds two, for a surrogate
        // pair: C3 A9 counts 1, F0 9F 98 80 counts 2.
        if ((c & 0xC0) != 0x80) ++n;
        if (c >= 0xF0) ++n;
    }
    return n;
}

}  // namespace

int main(int argc, char** argv) {
    bool border = false;
    int arg = 1;
    if (arg < argc && std::strcmp(argv[arg], "--border") == 0) border = true, ++arg;
    if (argc - arg != 2) {
        std::cerr << "usage: xlsx_baseline [--border] TABLE OUT\n";
        return 2;
    }
    std::ifstream in(argv[arg], std::ios::binary);
    std::stringstream buffer;
    buffer << in.rdbuf();
    std::string data = buffer.str();
    // Left in, the byte order mark would become part of the first caption and add a unit to its
    // width.
    if (data.compare(0, 3, "\xEF\xBB\xBF") == 0) data.erase(0, 3);
    auto records = ParseCsv(data);
    if (records.empty()) return 2;
    const size_t columns = records[0].size();
    std::vector<int> widths(columns, 0);
    for (auto& record : records) {
        // The caption record sets the column count: shorter records are padded with empty fields
        // and longer ones cut, so the indexing by column here and in the writing loop stays in
        // range.
        record.resize(columns);
        for (size_t c = 0; c < columns; ++c) widths[c] = std::max(widths[c], Units(record[c]));
    }

    lxw_workbook_options options{};
    // In this mode a row is flushed once a later one is begun, so the cells below must be written
    // in row order.
    options.constant_memory = LXW_TRUE;
    lxw_workbook* book = workbook_new_opt(argv[arg + 1], &options);
    if (!book) return 1;
    lxw_worksheet* sheet = workbook_add_worksheet(book, "Sheet1");
    lxw_format* text = workbook_add_format(book);
    format_set_num_format(text, "@");
    // Without --border both names point to one format; the columns themselves keep the borderless
    // one either way.
    lxw_format* cell = text;
    if (border) {
        cell = workbook_add_format(book);
        format_set_num_format(cell, "@");
        format_set_border(cell, LXW_BORDER_THIN);
        format_set_border_color(cell, LXW_COLOR_BLACK);
    }
    for (size_t c = 0; c < columns; ++c)
        worksheet_set_column(sheet, static_cast<lxw_col_t>(c), static_cast<lxw_col_t>(c), std::min(widths[c], 20), text);
    // Gives the columns right of the table, up to the sheet's last (zero-based 16383), the text
    // format as well.
    worksheet_set_column(sheet, static_cast<lxw_col_t>(columns), 16383, LXW_DEF_COL_WIDTH, text);
    for (size_t r = 0; r < records.size(); ++r) {
        for (size_t c = 0; c < columns; ++c) {
            // An empty field needs a cell only to carry its border; otherwise nothing is written
            // for it.
            if (records[r][c].empty()) {
                if (border) worksheet_write_blank(sheet, static_cast<lxw_row_t>(r), static_cast<lxw_col_t>(c), cell);
                continue;
            }
            worksheet_write_string(sheet, static_cast<lxw_row_t>(r), static_cast<lxw_col_t>(c), records[r][c].c_str(),
                                   cell);
        }
    }
    // Closing is what assembles the file and frees the workbook, so its result decides the exit
    // status.
    return workbook_close(book) == LXW_NO_ERROR ? 0 : 1;
}

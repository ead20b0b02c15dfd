// The workbook benchmark's baseline: reads a UTF-8 CSV table (captions
// first, RFC 4180 quoting) and writes what `kesto excel` writes for it with
// libxlsxwriter in its constant-memory mode: every cell text-formatted
// ("@"), captions in row 1, column widths of the longest texts capped at
// 20, thin black borders around every cell with --border.
//
// With --kinds it writes instead what `kesto xlsx` writes: one kind a
// column, given (t text, n number, d date or date-time), so that it does
// not choose them: the captions bold, a number with as many decimals as its
// text (format 0, 0.0, ...), a date as yyyy-mm-dd or yyyy-mm-dd hh:mm:ss,
// the pane below the header frozen, an autofilter over the table, the
// widths of the longest texts capped at 60; a table longer than a sheet
// goes on to further sheets, each with the header.
//
//   xlsx_baseline [--border] TABLE OUT
//   xlsx_baseline --kinds KINDS TABLE OUT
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

// The decimals of a number's text: the digits after its point.
int Decimals(const std::string& s) {
    const size_t point = s.find('.');
    return point == std::string::npos ? 0 : static_cast<int>(s.size() - point - 1);
}

// Writes the typed workbook of --kinds.
int WriteTyped(const std::vector<std::vector<std::string>>& records, const std::string& kinds,
               const std::vector<int>& widths, const char* out) {
    const size_t columns = records[0].size();
    if (kinds.size() != columns) {
        std::cerr << "xlsx_baseline: " << kinds.size() << " kinds for " << columns << " columns\n";
        return 2;
    }
    lxw_workbook_options options{};
    options.constant_memory = LXW_TRUE;
    lxw_workbook* book = workbook_new_opt(out, &options);
    if (!book) return 1;
    lxw_format* bold = workbook_add_format(book);
    format_set_bold(bold);
    std::vector<lxw_format*> decimals;
    for (int d = 0; d <= 30; ++d) {
        lxw_format* format = workbook_add_format(book);
        format_set_num_format(format, d == 0 ? "0" : ("0." + std::string(static_cast<size_t>(d), '0')).c_str());
        decimals.push_back(format);
    }
    lxw_format* date = workbook_add_format(book);
    format_set_num_format(date, "yyyy-mm-dd");
    lxw_format* dateTime = workbook_add_format(book);
    format_set_num_format(dateTime, "yyyy-mm-dd hh:mm:ss");
    const size_t perSheet = LXW_ROW_MAX - 1;
    lxw_worksheet* sheet = nullptr;
    for (size_t r = 1; r < records.size(); ++r) {
        const size_t index = (r - 1) % perSheet;
        if (index == 0) {
            const size_t number = (r - 1) / perSheet + 1;
            const std::string name = number == 1 ? "Sheet1" : "Sheet1 (" + std::to_string(number) + ")";
            sheet = workbook_add_worksheet(book, name.c_str());
            const size_t rows = std::min(perSheet, records.size() - r);
            for (size_t c = 0; c < columns; ++c)
                worksheet_set_column(sheet, static_cast<lxw_col_t>(c), static_cast<lxw_col_t>(c),
                                     std::min(widths[c], 60), nullptr);
            worksheet_freeze_panes(sheet, 1, 0);
            worksheet_autofilter(sheet, 0, 0, static_cast<lxw_row_t>(rows), static_cast<lxw_col_t>(columns - 1));
            for (size_t c = 0; c < columns; ++c)
                worksheet_write_string(sheet, 0, static_cast<lxw_col_t>(c), records[0][c].c_str(), bold);
        }
        const auto row = static_cast<lxw_row_t>(index + 1);
        for (size_t c = 0; c < columns; ++c) {
            const std::string& text = records[r][c];
            const auto col = static_cast<lxw_col_t>(c);
            if (text.empty()) continue;
            if (kinds[c] == 'n') {
                worksheet_write_number(sheet, row, col, std::strtod(text.c_str(), nullptr),
                                       decimals[static_cast<size_t>(std::min(Decimals(text), 30))]);
            } else if (kinds[c] == 'd') {
                lxw_datetime when{};
                const int fields = std::sscanf(text.c_str(), "%d-%d-%d%*1[ T]%d:%d:%lf", &when.year, &when.month,
                                               &when.day, &when.hour, &when.min, &when.sec);
                worksheet_write_datetime(sheet, row, col, &when, fields > 3 ? dateTime : date);
            } else {
                worksheet_write_string(sheet, row, col, text.c_str(), nullptr);
            }
        }
    }
    return workbook_close(book) == LXW_NO_ERROR ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    bool border = false;
    std::string kinds;
    int arg = 1;
    if (arg < argc && std::strcmp(argv[arg], "--border") == 0) border = true, ++arg;
    if (arg + 1 < argc && std::strcmp(argv[arg], "--kinds") == 0) kinds = argv[arg + 1], arg += 2;
    if (argc - arg != 2) {
        std::cerr << "usage: xlsx_baseline [--border] TABLE OUT\n       xlsx_baseline --kinds KINDS TABLE OUT\n";
        return 2;
    }
    std::ifstream in(argv[arg], std::ios::binary);
    std::stringstream buffer;
    buffer << in.rdbuf();
    std::string data = buffer.str();
    if (data.compare(0, 3, "\xEF\xBB\xBF") == 0) data.erase(0, 3);
    auto records = ParseCsv(data);
    if (records.empty()) return 2;
    const size_t columns = records[0].size();
    std::vector<int> widths(columns, 0);
    for (auto& record : records) {
        record.resize(columns);
        for (size_t c = 0; c < columns; ++c) widths[c] = std::max(widths[c], Units(record[c]));
    }
    if (!kinds.empty()) return WriteTyped(records, kinds, widths, argv[arg + 1]);

    lxw_workbook_options options{};
    options.constant_memory = LXW_TRUE;
    lxw_workbook* book = workbook_new_opt(argv[arg + 1], &options);
    if (!book) return 1;
    lxw_worksheet* sheet = workbook_add_worksheet(book, "Sheet1");
    lxw_format* text = workbook_add_format(book);
    format_set_num_format(text, "@");
    lxw_format* cell = text;
    if (border) {
        cell = workbook_add_format(book);
        format_set_num_format(cell, "@");
        format_set_border(cell, LXW_BORDER_THIN);
        format_set_border_color(cell, LXW_COLOR_BLACK);
    }
    for (size_t c = 0; c < columns; ++c)
        worksheet_set_column(sheet, static_cast<lxw_col_t>(c), static_cast<lxw_col_t>(c), std::min(widths[c], 20), text);
    worksheet_set_column(sheet, static_cast<lxw_col_t>(columns), 16383, LXW_DEF_COL_WIDTH, text);
    for (size_t r = 0; r < records.size(); ++r) {
        for (size_t c = 0; c < columns; ++c) {
            if (records[r][c].empty()) {
                if (border) worksheet_write_blank(sheet, static_cast<lxw_row_t>(r), static_cast<lxw_col_t>(c), cell);
                continue;
            }
            worksheet_write_string(sheet, static_cast<lxw_row_t>(r), static_cast<lxw_col_t>(c), records[r][c].c_str(),
                                   cell);
        }
    }
    return workbook_close(book) == LXW_NO_ERROR ? 0 : 1;
}

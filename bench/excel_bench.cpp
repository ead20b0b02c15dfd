// The workbook export through the built-in spreadsheet server, beside
// libxlsxwriter writing the same cells, formats and widths directly in its
// constant-memory mode (what the server wrote its files with before it
// wrote them itself; bench/excel_process.sh compares whole processes).
//
// Counters: floor_s is the direct write's time, x_floor the export's time
// over it; peak_MiB and floor_peak_MiB the peak memory of a process that
// builds the table and runs the export (or the direct write) once.
#include <benchmark/benchmark.h>
#if KESTO_BENCH_XLSXWRITER
#include <xlsxwriter.h>
#endif

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>

#include "bench/support.h"
#include "frame/kesto.h"

namespace kesto::bench {
namespace {

std::string OutPath(const char* what) { return ScratchDir() + "/" + what; }

int Export(Table& t, const std::string& out, bool border) {
    return KestoExportToExcel(CString::FromUtf8(out), &t.fields, &t.values, nullptr, nullptr, 0, border ? 1 : 0);
}

// What the export makes, written straight: every cell text-formatted
// ("@"), the widths of the longest texts capped at 20, thin black borders
// around every cell on request.
bool WriteDirect(const Table& t, const std::string& out, bool border) {
#if !KESTO_BENCH_XLSXWRITER
    (void)t, (void)out, (void)border;
    return false;
#else
    const int columns = static_cast<int>(t.fields.GetSize());
    const INT_PTR records = t.values.GetSize() / columns;
    std::vector<int> widths(columns);
    for (int c = 0; c < columns; ++c) widths[c] = t.fields[c].GetLength();
    for (INT_PTR r = 0; r < records; ++r) {
        for (int c = 0; c < columns; ++c) widths[c] = std::max(widths[c], t.values[r * columns + c].GetLength());
    }
    lxw_workbook_options options{};
    options.constant_memory = LXW_TRUE;
    lxw_workbook* book = workbook_new_opt(out.c_str(), &options);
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
    for (int c = 0; c < columns; ++c) worksheet_set_column(sheet, c, c, std::min(widths[c], 20), text);
    worksheet_set_column(sheet, columns, 16383, LXW_DEF_COL_WIDTH, text);
    for (int c = 0; c < columns; ++c) worksheet_write_string(sheet, 0, c, t.fields[c].ToUtf8().c_str(), cell);
    for (INT_PTR r = 0; r < records; ++r) {
        for (int c = 0; c < columns; ++c)
            worksheet_write_string(sheet, static_cast<lxw_row_t>(r + 1), c, t.values[r * columns + c].ToUtf8().c_str(),
                                   cell);
    }
    return workbook_close(book) == LXW_NO_ERROR;
#endif
}

int ExcelChild(const std::vector<std::string>& args) {
    Table t = MakeTable(std::stoi(args.at(0)), std::stoi(args.at(1)), false);
    return Export(t, OutPath("child.xlsx"), args.at(2) == "1") == 0 ? 0 : 1;
}
int DirectChild(const std::vector<std::string>& args) {
    Table t = MakeTable(std::stoi(args.at(0)), std::stoi(args.at(1)), false);
    return WriteDirect(t, OutPath("child-direct.xlsx"), args.at(2) == "1") ? 0 : 1;
}
const ChildRegistration kExcelChild("excel", &ExcelChild);
const ChildRegistration kDirectChild("xlsx_direct", &DirectChild);

double Seconds(const std::function<void()>& run) {
    auto start = std::chrono::steady_clock::now();
    run();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_ExportToExcel(benchmark::State& state) {
    const int records = static_cast<int>(state.range(0));
    const int columns = static_cast<int>(state.range(1));
    const bool border = state.range(2) != 0;
    static std::unique_ptr<Table> table;
    static std::pair<int, int> made;
    if (!table || made != std::make_pair(records, columns)) {
        table.reset();
        table = std::make_unique<Table>(MakeTable(records, columns, false));
        made = {records, columns};
    }
    const std::string out = OutPath("export.xlsx");
    double best = 1e9;
    for (auto _ : state) {
        best = std::min(best, Seconds([&] {
                   if (Export(*table, out, border) != 0) state.SkipWithError("export failed");
               }));
    }
    const std::vector<std::string> args = {std::to_string(records), std::to_string(columns), border ? "1" : "0"};
    state.counters["peak_MiB"] = ChildPeakMiB("excel", args);
#if KESTO_BENCH_XLSXWRITER
    const double floor = Seconds([&] { WriteDirect(*table, OutPath("direct.xlsx"), border); });
    state.counters["floor_s"] = floor;
    state.counters["x_floor"] = best / floor;
    state.counters["floor_peak_MiB"] = ChildPeakMiB("xlsx_direct", args);
#endif
}

BENCHMARK(BM_ExportToExcel)
    ->Args({64000, 20, 0})
    ->Args({64000, 20, 1})
    ->Args({64000, 512, 0})
    ->ArgNames({"records", "columns", "border"})
    ->Unit(benchmark::kSecond)
    ->UseRealTime()
    ->Iterations(1);

}  // namespace
}  // namespace kesto::bench

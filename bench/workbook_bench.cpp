// The workbook writer (kesto::WriteWorkbook) beside libxlsxwriter in its
// constant-memory mode writing the same typed cells: a table of identifiers
// (order IDs with leading zeros, phone numbers, postal codes, 18-digit IDs),
// numbers (prices with two decimals, quantities, measurements), dates and
// date-times, and Chinese names and cities, with the header bold and
// frozen, an autofilter over the table and the columns' widths.
//
//   BM_WorkbookCells    typed cells (KestoCCell), as a host's floats are
//   BM_WorkbookTexts    the same table as texts, typed by the column rule
//                       (what `kesto xlsx` hands the writer)
//   BM_WorkbookLong     texts, 2,000,000 x 10 (two sheets): time per record
//                       beside the 64,000-record figure, and the writer's
//                       peak memory beside the table's own
//
// Counters: lxw_s is libxlsxwriter's time for the same table, x_lxw the
// writer's speed-up over it (lxw_s / the writer's time); MiB and lxw_MiB
// the two files' sizes, size_ratio the writer's file over libxlsxwriter's;
// peak_MiB a fresh process's peak resident set writing once, table_MiB the
// same process's before it writes (the table loaded).
#include <benchmark/benchmark.h>
#if KESTO_BENCH_XLSXWRITER
#include <xlsxwriter.h>
#endif

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "bench/support.h"
#include "workbook/writer.h"

namespace kesto::bench {
namespace {

std::string OutPath(const char* what) { return ScratchDir() + "/" + what; }

double Seconds(const std::function<void()>& run) {
    auto start = std::chrono::steady_clock::now();
    run();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double MiB(const std::string& path) { return static_cast<double>(std::filesystem::file_size(path)) / (1 << 20); }

// What each column holds.
enum class Kind { kText, kNumber, kDate, kDateTime };
struct Column {
    const char* caption;
    Kind kind;
    int decimals;  // for numbers
};
const Column kColumns[] = {
    {"Order", Kind::kText, 0},      {"Phone", Kind::kText, 0},       {"Postal", Kind::kText, 0},
    {"ID", Kind::kText, 0},         {"Customer", Kind::kText, 0},    {"City", Kind::kText, 0},
    {"Product", Kind::kText, 0},    {"Note", Kind::kText, 0},        {"Price", Kind::kNumber, 2},
    {"Qty", Kind::kNumber, 0},      {"Total", Kind::kNumber, 2},     {"Weight", Kind::kNumber, 3},
    {"Discount", Kind::kNumber, 2}, {"Score", Kind::kNumber, -1},    {"Stock", Kind::kNumber, 0},
    {"Rate", Kind::kNumber, 4},     {"Ordered", Kind::kDate, 0},     {"Shipped", Kind::kDate, 0},
    {"Paid", Kind::kDateTime, 0},   {"Updated", Kind::kDateTime, 0},
};

const char* const kSurnames[] = {"\xE5\xBC\xA0", "\xE6\x9D\x8E", "\xE7\x8E\x8B", "\xE5\x88\x98",
                                 "\xE9\x99\x88", "\xE6\x9D\xA8", "\xE8\xB5\xB5", "\xE9\xBB\x84"};
const char* const kGiven[] = {"\xE4\xBC\x9F", "\xE8\x8A\xB3", "\xE5\xA8\x9C",
                              "\xE6\x95\x8F", "\xE9\x9D\x99", "\xE5\xBC\xBA\xE5\x86\x9B",
                              "\xE7\xA3\x8A", "\xE6\xB4\x8B"};
const char* const kCities[] = {"\xE5\x8C\x97\xE4\xBA\xAC", "\xE4\xB8\x8A\xE6\xB5\xB7", "\xE5\xB9\xBF\xE5\xB7\x9E",
                               "\xE6\xB7\xB1\xE5\x9C\xB3", "\xE6\x88\x90\xE9\x83\xBD", "\xE6\x9D\xAD\xE5\xB7\x9E"};
const char* const kProducts[] = {"Widget", "Gadget", "Sprocket", "Flange", "Gizmo", "Doohickey"};

// The table, as texts and as typed cells with the same values (a number's
// text has its decimals, a date its ISO form).
struct Typed {
    size_t columns = 0, records = 0;
    std::vector<std::string> texts;  // the values' texts, row-major
    std::vector<const char*> fields, values;
    std::vector<KestoCCell> cells;
    std::vector<int> widths;  // the widest text of each column (for libxlsxwriter)
};

std::string Fixed(double v, int decimals) {
    char text[64];
    if (decimals < 0)
        std::snprintf(text, sizeof text, "%.10g", v);
    else
        std::snprintf(text, sizeof text, "%.*f", decimals, v);
    return text;
}

std::unique_ptr<Typed> MakeTyped(size_t records, size_t columns) {
    auto t = std::make_unique<Typed>();
    t->columns = columns;
    t->records = records;
    t->texts.reserve(records * columns);
    t->cells.reserve(records * columns);
    uint64_t x = 0x9E3779B97F4A7C15ull;
    auto next = [&] {
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        return x;
    };
    char text[64];
    for (size_t r = 0; r < records; ++r) {
        for (size_t c = 0; c < columns; ++c) {
            const Column& col = kColumns[c % std::size(kColumns)];
            const uint64_t n = next();
            double number = 0;
            std::string s;
            switch (col.kind) {
            case Kind::kText:
                switch (c % std::size(kColumns)) {
                case 0:
                    std::snprintf(text, sizeof text, "%08zu", r + 1);
                    s = text;
                    break;
                case 1:
                    std::snprintf(text, sizeof text, "+86 138 %04u %04u", unsigned(n % 10000),
                                  unsigned(n / 10000 % 10000));
                    s = text;
                    break;
                case 2:
                    std::snprintf(text, sizeof text, "%05u", unsigned(n % 100000));
                    s = text;
                    break;
                case 3:
                    std::snprintf(text, sizeof text, "1101011990%08llu",
                                  static_cast<unsigned long long>(n % 100000000));
                    s = text;
                    break;
                case 4: s = std::string(kSurnames[n % 8]) + kGiven[n / 8 % 8]; break;
                case 5: s = kCities[n % 6]; break;
                case 6: s = kProducts[n % 6]; break;
                default:
                    s = (n % 4 == 0) ? std::string("\xE5\xBE\x85\xE5\x8F\x91\xE8\xB4\xA7") : std::string("ok");
                    break;
                }
                break;
            case Kind::kNumber:
                if (col.decimals == 0)
                    number = static_cast<double>(n % 1000);
                else if (col.decimals < 0)
                    number = static_cast<double>(n % 1000000) / 977.0;
                else
                    number = static_cast<double>(n % 10000000) / std::pow(10.0, col.decimals);
                s = Fixed(number, col.decimals);
                number = std::strtod(s.c_str(), nullptr);
                break;
            case Kind::kDate: number = 44927 + static_cast<double>(n % 730); break;
            case Kind::kDateTime: number = 44927 + static_cast<double>(n % 730) + (n / 730 % 86400) / 86400.0; break;
            }
            if (col.kind == Kind::kDate || col.kind == Kind::kDateTime) {
                // Days from 1899-12-30 back to the civil date.
                const int64_t days = static_cast<int64_t>(number) - 25569 + 719468;
                const int64_t era = days / 146097, doe = days - era * 146097;
                const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
                const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100), mp = (5 * doy + 2) / 153;
                const int64_t d = doy - (153 * mp + 2) / 5 + 1, m = mp < 10 ? mp + 3 : mp - 9;
                const int64_t y = yoe + era * 400 + (m <= 2);
                if (col.kind == Kind::kDate) {
                    std::snprintf(text, sizeof text, "%04d-%02d-%02d", int(y), int(m), int(d));
                } else {
                    const int seconds = static_cast<int>(n / 730 % 86400);
                    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", int(y), int(m), int(d),
                                  seconds / 3600, seconds / 60 % 60, seconds % 60);
                    number = std::floor(number) + seconds / 86400.0;
                }
                s = text;
            }
            t->texts.push_back(std::move(s));
            KestoCCell cell{};
            switch (col.kind) {
            case Kind::kText: cell = {KESTO_C_CELL_TEXT, 0, 0, nullptr, 0}; break;
            case Kind::kNumber: cell = {KESTO_C_CELL_NUMBER, col.decimals, number, nullptr, 0}; break;
            case Kind::kDate: cell = {KESTO_C_CELL_DATE, 0, number, nullptr, 0}; break;
            case Kind::kDateTime: cell = {KESTO_C_CELL_DATETIME, 0, number, nullptr, 0}; break;
            }
            t->cells.push_back(cell);
        }
    }
    t->widths.assign(columns, 0);
    for (size_t c = 0; c < columns; ++c) {
        t->fields.push_back(kColumns[c % std::size(kColumns)].caption);
        t->widths[c] = static_cast<int>(std::strlen(kColumns[c % std::size(kColumns)].caption)) + 2;
    }
    // The texts stay where they are (the vector was reserved whole).
    t->values.reserve(t->texts.size());
    for (size_t i = 0; i < t->texts.size(); ++i) {
        const std::string& s = t->texts[i];
        t->values.push_back(s.c_str());
        if (t->cells[i].kind == KESTO_C_CELL_TEXT) {
            t->cells[i].text = s.c_str();
            t->cells[i].length = s.size();
        }
        t->widths[i % columns] = std::max(t->widths[i % columns], static_cast<int>(s.size()));
    }
    return t;
}

int WriteCells(const Typed& t, const std::string& out) {
    WorkbookTable table;
    table.fields = t.fields.data();
    table.fieldCount = static_cast<ptrdiff_t>(t.columns);
    table.cells = t.cells.data();
    table.valueCount = static_cast<ptrdiff_t>(t.cells.size());
    return WriteWorkbook(out.c_str(), table, nullptr);
}

int WriteTexts(const Typed& t, const std::string& out) {
    WorkbookTable table;
    table.fields = t.fields.data();
    table.fieldCount = static_cast<ptrdiff_t>(t.columns);
    table.values = t.values.data();
    table.valueCount = static_cast<ptrdiff_t>(t.values.size());
    return WriteWorkbook(out.c_str(), table, nullptr);
}

// The same workbook with libxlsxwriter, constant memory: the texts as
// inline strings, the numbers and dates with the same formats, the header
// bold, the pane below it frozen, the autofilter, the same widths.
bool WriteLibxlsxwriter(const Typed& t, const std::string& out) {
#if !KESTO_BENCH_XLSXWRITER
    (void)t, (void)out;
    return false;
#else
    lxw_workbook_options options{};
    options.constant_memory = LXW_TRUE;
    lxw_workbook* book = workbook_new_opt(out.c_str(), &options);
    lxw_worksheet* sheet = workbook_add_worksheet(book, "Sheet1");
    lxw_format* bold = workbook_add_format(book);
    format_set_bold(bold);
    auto numberFormat = [&](const char* code) {
        lxw_format* f = workbook_add_format(book);
        format_set_num_format(f, code);
        return f;
    };
    std::vector<lxw_format*> formats(t.columns, nullptr);
    for (size_t c = 0; c < t.columns; ++c) {
        const Column& col = kColumns[c % std::size(kColumns)];
        if (col.kind == Kind::kDate) formats[c] = numberFormat("yyyy-mm-dd");
        if (col.kind == Kind::kDateTime) formats[c] = numberFormat("yyyy-mm-dd hh:mm:ss");
        if (col.kind == Kind::kNumber && col.decimals >= 0)
            formats[c] = numberFormat(col.decimals ? ("0." + std::string(col.decimals, '0')).c_str() : "0");
        worksheet_set_column(sheet, static_cast<lxw_col_t>(c), static_cast<lxw_col_t>(c), std::min(t.widths[c], 60),
                             nullptr);
    }
    worksheet_freeze_panes(sheet, 1, 0);
    worksheet_autofilter(sheet, 0, 0, static_cast<lxw_row_t>(t.records), static_cast<lxw_col_t>(t.columns - 1));
    for (size_t c = 0; c < t.columns; ++c)
        worksheet_write_string(sheet, 0, static_cast<lxw_col_t>(c), t.fields[c], bold);
    for (size_t r = 0; r < t.records; ++r) {
        for (size_t c = 0; c < t.columns; ++c) {
            const KestoCCell& cell = t.cells[r * t.columns + c];
            const auto row = static_cast<lxw_row_t>(r + 1);
            const auto col = static_cast<lxw_col_t>(c);
            if (cell.kind == KESTO_C_CELL_TEXT)
                worksheet_write_string(sheet, row, col, cell.text, nullptr);
            else
                worksheet_write_number(sheet, row, col, cell.number, formats[c]);
        }
    }
    return workbook_close(book) == LXW_NO_ERROR;
#endif
}

// The peak memory of a fresh process that makes the table and writes it
// once ("cells", "texts", "lxw"), or only makes it ("table").
int WorkbookChild(const std::vector<std::string>& args) {
    const auto t = MakeTyped(std::stoul(args.at(0)), std::stoul(args.at(1)));
    const std::string out = OutPath("child.xlsx");
    const std::string& how = args.at(2);
    if (how == "table") return 0;
    if (how == "lxw") return WriteLibxlsxwriter(*t, out) ? 0 : 1;
    return (how == "cells" ? WriteCells(*t, out) : WriteTexts(*t, out)) == KESTO_C_SUCCESS ? 0 : 1;
}
const ChildRegistration kWorkbookChild("workbook", &WorkbookChild);

std::unique_ptr<Typed>& Cached(size_t records, size_t columns) {
    static std::unique_ptr<Typed> table;
    if (!table || table->records != records || table->columns != columns) {
        table.reset();
        table = MakeTyped(records, columns);
    }
    return table;
}

void Run(benchmark::State& state, const char* how, int (*write)(const Typed&, const std::string&)) {
    const size_t records = static_cast<size_t>(state.range(0));
    const size_t columns = static_cast<size_t>(state.range(1));
    const Typed& t = *Cached(records, columns);
    const std::string out = OutPath("writer.xlsx");
    double best = 1e9;
    for (auto _ : state) {
        best = std::min(best, Seconds([&] {
                            if (write(t, out) != KESTO_C_SUCCESS) state.SkipWithError("the writer failed");
                        }));
    }
    state.counters["MiB"] = MiB(out);
    state.counters["s_per_Mrecord"] = best / static_cast<double>(records) * 1e6;
    const std::vector<std::string> size = {std::to_string(records), std::to_string(columns)};
    auto with = [&](const char* what) {
        std::vector<std::string> args = size;
        args.push_back(what);
        return args;
    };
    state.counters["peak_MiB"] = ChildPeakMiB("workbook", with(how));
    state.counters["table_MiB"] = ChildPeakMiB("workbook", with("table"));
#if KESTO_BENCH_XLSXWRITER
    if (records <= 100000) {
        const std::string theirs = OutPath("lxw.xlsx");
        double lxw = 1e9;
        for (int i = 0; i < 3; ++i) lxw = std::min(lxw, Seconds([&] { WriteLibxlsxwriter(t, theirs); }));
        state.counters["lxw_s"] = lxw;
        state.counters["x_lxw"] = lxw / best;
        state.counters["lxw_MiB"] = MiB(theirs);
        state.counters["size_ratio"] = MiB(out) / MiB(theirs);
        state.counters["lxw_peak_MiB"] = ChildPeakMiB("workbook", with("lxw"));
    }
#endif
}

void BM_WorkbookCells(benchmark::State& state) { Run(state, "cells", &WriteCells); }
void BM_WorkbookTexts(benchmark::State& state) { Run(state, "texts", &WriteTexts); }

BENCHMARK(BM_WorkbookCells)
    ->Args({64000, 20})
    ->ArgNames({"records", "columns"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(5);
BENCHMARK(BM_WorkbookTexts)
    ->Args({64000, 20})
    ->Args({1000000, 10})
    ->Args({2000000, 10})
    ->ArgNames({"records", "columns"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);

}  // namespace
}  // namespace kesto::bench

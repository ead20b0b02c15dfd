// The text table and the text export on generated tables of 8 columns,
// beside the raw write of the same bytes and libsmartcols rendering the
// same table.
//
// Counters: bytes_per_second is the output's size over the time; raw_ms is
// one write() of the same bytes from a prepared buffer; x_raw the export's
// best time over that; peak_MiB the peak memory of a process that builds the
// table and runs the export once, table_MiB that of one that only builds
// the table.
#include <benchmark/benchmark.h>
#include <libsmartcols/libsmartcols.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <memory>

#include "bench/support.h"
#include "frame/kesto.h"

namespace kesto::bench {
namespace {

constexpr int kColumns = 8;

const Table& CachedTable(int records, bool chinese) {
    static std::map<std::pair<int, bool>, std::unique_ptr<Table>> cache;
    auto& slot = cache[{records, chinese}];
    if (!slot) slot = std::make_unique<Table>(MakeTable(records, kColumns, chinese));
    return *slot;
}

std::string OutPath(const char* what) { return ScratchDir() + "/" + what; }

int TxtChild(const std::vector<std::string>& args) {
    Table t = MakeTable(std::stoi(args.at(0)), kColumns, args.at(1) == "1");
    CString path = CString::FromUtf8(OutPath("child.txt"));
    return KestoExportToTxt(path, _T("Benchmark"), &t.fields, &t.values, nullptr, 1) == 1 ? 0 : 1;
}
int TableChild(const std::vector<std::string>& args) {
    Table t = MakeTable(std::stoi(args.at(0)), kColumns, args.at(1) == "1");
    return t.values.GetSize() > 0 ? 0 : 1;
}
const ChildRegistration kTxtChild("txt", &TxtChild);
const ChildRegistration kTableChild("table", &TableChild);

void BM_ExportToTxt(benchmark::State& state) {
    const int records = static_cast<int>(state.range(0));
    const bool chinese = state.range(1) != 0;
    Table& t = const_cast<Table&>(CachedTable(records, chinese));
    const std::string out = OutPath("export.txt");
    CString path = CString::FromUtf8(out);
    for (auto _ : state) {
        if (KestoExportToTxt(path, _T("Benchmark"), &t.fields, &t.values, nullptr, 1) != 1)
            state.SkipWithError("export failed");
    }
    const std::string bytes = ReadFile(out);
    state.SetBytesProcessed(static_cast<int64_t>(bytes.size()) * state.iterations());
    // The ratio compares the best of five raw writes with the best of three
    // exports, both made here, so that one slow disk flush does not decide it.
    double raw = 1e9, each = 1e9;
    for (int k = 0; k < 5; ++k) raw = std::min(raw, RawWriteSeconds(OutPath("raw.txt"), bytes));
    for (int k = 0; k < 3; ++k) {
        auto start = std::chrono::steady_clock::now();
        KestoExportToTxt(path, _T("Benchmark"), &t.fields, &t.values, nullptr, 1);
        each = std::min(each, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    state.counters["raw_ms"] = raw * 1e3;
    state.counters["x_raw"] = each / raw;
    state.counters["out_MB"] = static_cast<double>(bytes.size()) / 1e6;
    const std::vector<std::string> args = {std::to_string(records), chinese ? "1" : "0"};
    state.counters["peak_MiB"] = ChildPeakMiB("txt", args);
    state.counters["table_MiB"] = ChildPeakMiB("table", args);
}

void BM_DrawList(benchmark::State& state) {
    Table& t = const_cast<Table&>(CachedTable(static_cast<int>(state.range(0)), state.range(1) != 0));
    int64_t bytes = 0;
    for (auto _ : state) {
        CStringArray lines;
        if (KestoDrawList(_T("Benchmark"), &t.fields, &t.values, nullptr, &lines, 1) != 1)
            state.SkipWithError("layout failed");
        bytes = 0;
        for (INT_PTR i = 0; i < lines.GetSize(); ++i) bytes += lines[i].GetLength() * 2;
    }
    // Throughput in UTF-16 bytes of the lines produced.
    state.SetBytesProcessed(bytes * state.iterations());
}

// libsmartcols, from UTF-8 strings prepared beforehand, printed to a file.
void BM_Smartcols(benchmark::State& state) {
    const int records = static_cast<int>(state.range(0));
    const Table& t = CachedTable(records, state.range(1) != 0);
    std::vector<std::string> fields, values;
    for (INT_PTR i = 0; i < t.fields.GetSize(); ++i) fields.push_back(t.fields[i].ToUtf8());
    values.reserve(static_cast<size_t>(t.values.GetSize()));
    for (INT_PTR i = 0; i < t.values.GetSize(); ++i) values.push_back(t.values[i].ToUtf8());
    const std::string out = OutPath("smartcols.txt");
    for (auto _ : state) {
        libscols_table* tb = scols_new_table();
        for (const auto& f : fields) scols_table_new_column(tb, f.c_str(), 0, 0);
        for (int r = 0; r < records; ++r) {
            libscols_line* ln = scols_table_new_line(tb, nullptr);
            for (int c = 0; c < kColumns; ++c) scols_line_set_data(ln, c, values[static_cast<size_t>(r) * kColumns + c].c_str());
        }
        FILE* f = std::fopen(out.c_str(), "w");
        scols_table_set_stream(tb, f);
        scols_print_table(tb);
        std::fclose(f);
        scols_unref_table(tb);
    }
    state.SetBytesProcessed(static_cast<int64_t>(ReadFile(out).size()) * state.iterations());
}

void Sizes(benchmark::internal::Benchmark* b) {
    for (int chinese : {0, 1}) {
        for (int records : {10000, 100000, 1000000}) b->Args({records, chinese});
    }
    b->ArgNames({"records", "chinese"})->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(0.5);
}

BENCHMARK(BM_ExportToTxt)->Apply(Sizes);
BENCHMARK(BM_DrawList)->Apply(Sizes);
BENCHMARK(BM_Smartcols)->Apply(Sizes);

}  // namespace
}  // namespace kesto::bench

// The HTML report on generated tables of 8 columns, beside the raw write of
// the same bytes.
//
// Counters as in text_bench.cpp: bytes_per_second is the page's size over
// the time; raw_ms one write() of the same bytes from a prepared buffer;
// x_raw the export's best time over that; ns_per_byte the export's best
// time per output byte (flat across sizes when the cost grows linearly);
// peak_MiB the peak memory of a process that builds the table and writes
// the report once, table_MiB that of one that only builds the table. The
// images are written by the first export into the scratch folder and left
// alone by the later ones, as the report does.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <memory>

#include "bench/support.h"
#include "frame/kesto.h"

namespace kesto::bench {
namespace {

constexpr int kColumns = 8;

Table& CachedTable(int records, bool chinese) {
    static std::map<std::pair<int, bool>, std::unique_ptr<Table>> cache;
    auto& slot = cache[{records, chinese}];
    if (!slot) slot = std::make_unique<Table>(MakeTable(records, kColumns, chinese));
    return *slot;
}

std::string OutPath(const char* what) { return ScratchDir() + "/" + what; }

// Four description lines, one of them a directive.
CStringArray DescriptionLines() {
    CStringArray lines;
    for (const char16_t* line : {u"Generated for the benchmark", u"align=left", u"Second line", u"Third line"})
        lines.Add(CString(line));
    return lines;
}

int HtmlChild(const std::vector<std::string>& args) {
    Table t = MakeTable(std::stoi(args.at(0)), kColumns, args.at(1) == "1");
    CStringArray lines = DescriptionLines();
    CString path = CString::FromUtf8(OutPath("child.htm"));
    return KestoExportToHtml(path, _T("Benchmark"), &lines, &t.fields, &t.values) == 1 ? 0 : 1;
}
int HtmlTableChild(const std::vector<std::string>& args) {
    Table t = MakeTable(std::stoi(args.at(0)), kColumns, args.at(1) == "1");
    return t.values.GetSize() > 0 ? 0 : 1;
}
const ChildRegistration kHtmlChild("html", &HtmlChild);
const ChildRegistration kHtmlTableChild("html-table", &HtmlTableChild);

void BM_ExportToHtml(benchmark::State& state) {
    const int records = static_cast<int>(state.range(0));
    const bool chinese = state.range(1) != 0;
    Table& t = CachedTable(records, chinese);
    CStringArray lines = DescriptionLines();
    const std::string out = OutPath("report.htm");
    CString path = CString::FromUtf8(out);
    for (auto _ : state) {
        if (KestoExportToHtml(path, _T("Benchmark"), &lines, &t.fields, &t.values) != 1)
            state.SkipWithError("export failed");
    }
    const std::string bytes = ReadFile(out);
    state.SetBytesProcessed(static_cast<int64_t>(bytes.size()) * state.iterations());
    // Best of five raw writes against best of three exports, both made here.
    double raw = 1e9, each = 1e9;
    for (int k = 0; k < 5; ++k) raw = std::min(raw, RawWriteSeconds(OutPath("raw.htm"), bytes));
    for (int k = 0; k < 3; ++k) {
        auto start = std::chrono::steady_clock::now();
        KestoExportToHtml(path, _T("Benchmark"), &lines, &t.fields, &t.values);
        each = std::min(each, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    state.counters["raw_ms"] = raw * 1e3;
    state.counters["x_raw"] = each / raw;
    state.counters["ns_per_byte"] = each * 1e9 / static_cast<double>(bytes.size());
    state.counters["out_MB"] = static_cast<double>(bytes.size()) / 1e6;
    const std::vector<std::string> args = {std::to_string(records), chinese ? "1" : "0"};
    state.counters["peak_MiB"] = ChildPeakMiB("html", args);
    state.counters["table_MiB"] = ChildPeakMiB("html-table", args);
}

void Sizes(benchmark::internal::Benchmark* b) {
    for (int chinese : {0, 1}) {
        for (int records : {10000, 100000, 300000}) b->Args({records, chinese});
    }
    b->ArgNames({"records", "chinese"})->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(0.5);
}

BENCHMARK(BM_ExportToHtml)->Apply(Sizes);

}  // namespace
}  // namespace kesto::bench

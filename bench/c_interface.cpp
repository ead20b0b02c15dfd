// The C interface beside the direct call: each export on 100,000 records of
// 8 columns (the workbook on 64,000, its limit) from one table held as
// UTF-8, by three hosts:
//   c       KestoC* on the UTF-8 arrays: the conversion to the exports'
//           strings and, for the layout, the lines back in UTF-8 included;
//   host    a C++ host holding the same UTF-8 table: it fills the string
//           arrays with CString::FromUtf8, calls the export and, for the
//           layout, takes each line with ToUtf8 (the work the C interface
//           does for its host, done the platform's own way);
//   direct  the export alone, on string arrays filled beforehand.
//
// Its own program (kesto_capi_bench), linked with the shared libraries as a
// host links them. The benchmark's time is the C interface's; the counters
// c_ms, host_ms and direct_ms are the best of five alternating runs of
// each, c_over_host (the C interface's cost against the C++ host's, held to
// at most 1.10) and c_over_direct their ratios.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <clocale>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench/support.h"
#include "capi/kesto_c.h"
#include "frame/kesto.h"

namespace kesto::bench {
namespace {

constexpr int kColumns = 8;

// The table as the exports take it and as a C host holds it.
struct Tables {
    Table wide;
    std::vector<std::string> fieldText, valueText;
    std::vector<const char*> fields, values;
};

const Tables& Prepared(int records, bool chinese) {
    static std::map<std::pair<int, bool>, std::unique_ptr<Tables>> cache;
    auto& slot = cache[{records, chinese}];
    if (!slot) {
        slot = std::make_unique<Tables>();
        slot->wide = MakeTable(records, kColumns, chinese);
        for (INT_PTR i = 0; i < slot->wide.fields.GetSize(); ++i) slot->fieldText.push_back(slot->wide.fields[i].ToUtf8());
        for (INT_PTR i = 0; i < slot->wide.values.GetSize(); ++i) slot->valueText.push_back(slot->wide.values[i].ToUtf8());
        for (const auto& s : slot->fieldText) slot->fields.push_back(s.c_str());
        for (const auto& s : slot->valueText) slot->values.push_back(s.c_str());
    }
    return *slot;
}

double Seconds(const std::function<bool()>& call) {
    auto start = std::chrono::steady_clock::now();
    if (!call()) return -1;
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The C++ host's arrays from the UTF-8 table.
void FillArrays(const Tables& t, CStringArray& fields, CStringArray& values) {
    fields.Reserve(static_cast<INT_PTR>(t.fields.size()));
    for (const char* s : t.fields) fields.Add(CString::FromUtf8(s));
    values.Reserve(static_cast<INT_PTR>(t.values.size()));
    for (const char* s : t.values) values.Add(CString::FromUtf8(s));
}

// Times `c` in the benchmark's loop, then alternates the three five times
// each for the counters.
void Compare(benchmark::State& state, const std::function<bool()>& c, const std::function<bool()>& host,
             const std::function<bool()>& direct) {
    for (auto _ : state) {
        if (!c()) state.SkipWithError("the C call failed");
    }
    double best[3] = {1e9, 1e9, 1e9};
    for (int k = 0; k < 5; ++k) {
        int i = 0;
        for (const auto* call : {&c, &host, &direct}) {
            const double t = Seconds(*call);
            if (t < 0) state.SkipWithError("a call failed");
            best[i] = std::min(best[i], t);
            ++i;
        }
    }
    state.counters["c_ms"] = best[0] * 1e3;
    state.counters["host_ms"] = best[1] * 1e3;
    state.counters["direct_ms"] = best[2] * 1e3;
    state.counters["c_over_host"] = best[0] / best[1];
    state.counters["c_over_direct"] = best[0] / best[2];
}

void BM_CDrawList(benchmark::State& state) {
    const Tables& t = Prepared(static_cast<int>(state.range(0)), state.range(1) != 0);
    auto& wide = const_cast<Table&>(t.wide);
    Compare(
        state,
        [&] {
            KestoCLines* lines = nullptr;
            const int result = KestoCDrawList("Benchmark", t.fields.data(), kColumns, t.values.data(),
                                              static_cast<ptrdiff_t>(t.values.size()), nullptr, 1, &lines);
            KestoCLinesFree(lines);
            return result == 1;
        },
        [&] {
            CStringArray fields, values, lines;
            FillArrays(t, fields, values);
            if (KestoDrawList(CString::FromUtf8("Benchmark"), &fields, &values, nullptr, &lines, 1) != 1) return false;
            std::vector<std::string> text;
            text.reserve(static_cast<size_t>(lines.GetSize()));
            for (INT_PTR i = 0; i < lines.GetSize(); ++i) text.push_back(lines[i].ToUtf8());
            return !text.empty();
        },
        [&] {
            CStringArray lines;
            return KestoDrawList(_T("Benchmark"), &wide.fields, &wide.values, nullptr, &lines, 1) == 1;
        });
}

void BM_CExportToTxt(benchmark::State& state) {
    const Tables& t = Prepared(static_cast<int>(state.range(0)), state.range(1) != 0);
    auto& wide = const_cast<Table&>(t.wide);
    const std::string path = ScratchDir() + "/c.txt";
    const CString widePath = CString::FromUtf8(path);
    Compare(
        state,
        [&] {
            return KestoCExportToTxt(path.c_str(), "Benchmark", t.fields.data(), kColumns, t.values.data(),
                                     static_cast<ptrdiff_t>(t.values.size()), 1) == 1;
        },
        [&] {
            CStringArray fields, values;
            FillArrays(t, fields, values);
            return KestoExportToTxt(CString::FromUtf8(path), CString::FromUtf8("Benchmark"), &fields, &values,
                                    nullptr, 1) == 1;
        },
        [&] { return KestoExportToTxt(widePath, _T("Benchmark"), &wide.fields, &wide.values, nullptr, 1) == 1; });
}

void BM_CExportToHtml(benchmark::State& state) {
    const Tables& t = Prepared(static_cast<int>(state.range(0)), state.range(1) != 0);
    auto& wide = const_cast<Table&>(t.wide);
    const std::string path = ScratchDir() + "/c.htm";
    const CString widePath = CString::FromUtf8(path);
    CStringArray noLines;
    Compare(
        state,
        [&] {
            return KestoCExportToHtml(path.c_str(), "Benchmark", nullptr, 0, t.fields.data(), kColumns,
                                      t.values.data(), static_cast<ptrdiff_t>(t.values.size())) == 1;
        },
        [&] {
            CStringArray fields, values;
            FillArrays(t, fields, values);
            return KestoExportToHtml(CString::FromUtf8(path), CString::FromUtf8("Benchmark"), &noLines, &fields,
                                     &values) == 1;
        },
        [&] { return KestoExportToHtml(widePath, _T("Benchmark"), &noLines, &wide.fields, &wide.values) == 1; });
}

void BM_CExportToExcel(benchmark::State& state) {
    const Tables& t = Prepared(static_cast<int>(state.range(0)), state.range(1) != 0);
    auto& wide = const_cast<Table&>(t.wide);
    const std::string path = ScratchDir() + "/c.xlsx";
    const CString widePath = CString::FromUtf8(path);
    Compare(
        state,
        [&] {
            return KestoCExportToExcel(path.c_str(), t.fields.data(), kColumns, t.values.data(),
                                       static_cast<ptrdiff_t>(t.values.size()), nullptr, 0, 0) == 0;
        },
        [&] {
            CStringArray fields, values;
            FillArrays(t, fields, values);
            return KestoExportToExcel(CString::FromUtf8(path), &fields, &values, nullptr, nullptr, 0, 0) == 0;
        },
        [&] { return KestoExportToExcel(widePath, &wide.fields, &wide.values, nullptr, nullptr, 0, 0) == 0; });
}

void Sizes(benchmark::internal::Benchmark* b, int records) {
    for (int chinese : {0, 1}) b->Args({records, chinese});
    b->ArgNames({"records", "chinese"})->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(0.5);
}

BENCHMARK(BM_CDrawList)->Apply([](auto* b) { Sizes(b, 100000); });
BENCHMARK(BM_CExportToTxt)->Apply([](auto* b) { Sizes(b, 100000); });
BENCHMARK(BM_CExportToHtml)->Apply([](auto* b) { Sizes(b, 100000); });
BENCHMARK(BM_CExportToExcel)->Apply([](auto* b) { Sizes(b, 64000); });

}  // namespace
}  // namespace kesto::bench

int main(int argc, char** argv) {
    std::setlocale(LC_ALL, "C.UTF-8");
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

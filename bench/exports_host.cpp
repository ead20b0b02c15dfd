// kesto_exports_bench: one host of the exported functions, built natively
// against the shared library and cross-built against the DLL (run under
// Wine), so that bench/windows_bench.py can set the two builds side by side
// on the same tables, in the same run.
//
//   kesto_exports_bench LOCALE RECORDS...
//
// For each record count, ASCII and Chinese tables of 8 columns, it times
// KestoDrawList and KestoExportToTxt framed and unframed and
// KestoExportToHtml (the best of five calls each) and prints one line a
// case: export, table, records, frame, seconds, output bytes and a hash of
// them, tab-separated. The outputs go to the folder "exports-bench" in the
// current folder.
#include <chrono>
#include <clocale>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "bench/table.h"
#include "frame/kesto.h"

namespace {

constexpr int kColumns = 8;
constexpr int kCalls = 5;

// FNV-1a over the output, so that two builds show they wrote the same bytes.
uint64_t Hash(const std::string& bytes) {
    uint64_t h = 14695981039346656037ull;
    for (unsigned char c : bytes) h = (h ^ c) * 1099511628211ull;
    return h;
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

template <class Call>
double BestSeconds(Call call) {
    double best = 1e9;
    for (int k = 0; k < kCalls; ++k) {
        const auto start = std::chrono::steady_clock::now();
        if (!call()) {
            std::fprintf(stderr, "kesto_exports_bench: an export failed\n");
            std::exit(1);
        }
        const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (s < best) best = s;
    }
    return best;
}

void Print(const char* name, bool chinese, int records, const char* frame, double seconds, const std::string& bytes) {
    std::printf("%s\t%s\t%d\t%s\t%.6f\t%zu\t%016llx\n", name, chinese ? "chinese" : "ascii", records, frame, seconds,
                bytes.size(), static_cast<unsigned long long>(Hash(bytes)));
    std::fflush(stdout);
}

// The lines as the text file holds them, for the hash.
std::string Joined(const CStringArray& lines) {
    std::string all;
    for (INT_PTR i = 0; i < lines.GetSize(); ++i) all += lines[i].ToUtf8() + "\n";
    return all;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: kesto_exports_bench LOCALE RECORDS...\n");
        return 2;
    }
    if (!std::setlocale(LC_ALL, argv[1])) {
        std::fprintf(stderr, "kesto_exports_bench: no locale %s\n", argv[1]);
        return 2;
    }
    const std::string dir = "exports-bench";
    std::filesystem::create_directories(dir);
    const CString txt = CString::FromUtf8(dir + "/export.txt");
    const CString htm = CString::FromUtf8(dir + "/report.htm");
    CStringArray description;
    for (LPCWSTR line : {_T("Generated for the benchmark"), _T("align=left"), _T("Second line"), _T("Third line")})
        description.Add(line);
    for (int a = 2; a < argc; ++a) {
        const int records = std::atoi(argv[a]);
        for (bool chinese : {false, true}) {
            kesto::bench::Table t = kesto::bench::MakeTable(records, kColumns, chinese);
            for (int frame : {1, 0}) {
                const char* framing = frame ? "framed" : "unframed";
                // Each call fills a line array of its own and frees it.
                const double layout = BestSeconds([&] {
                    CStringArray lines;
                    return KestoDrawList(_T("Benchmark"), &t.fields, &t.values, nullptr, &lines, frame) == 1;
                });
                CStringArray lines;
                KestoDrawList(_T("Benchmark"), &t.fields, &t.values, nullptr, &lines, frame);
                Print("KestoDrawList", chinese, records, framing, layout, Joined(lines));
                const double text = BestSeconds([&] {
                    return KestoExportToTxt(txt, _T("Benchmark"), &t.fields, &t.values, nullptr, frame) == 1;
                });
                Print("KestoExportToTxt", chinese, records, framing, text, ReadFile(dir + "/export.txt"));
            }
            const double page = BestSeconds([&] {
                return KestoExportToHtml(htm, _T("Benchmark"), &description, &t.fields, &t.values) == 1;
            });
            Print("KestoExportToHtml", chinese, records, "-", page, ReadFile(dir + "/report.htm"));
        }
    }
    return 0;
}

// kesto_hold: the memory yardstick of the whole-process benchmark
// (bench/process_bench.py). It holds what `kesto txt` cannot do without: the
// table as the host's strings (one CString per caption and value, in
// CStringArrays) and the line array that KestoDrawList fills from it, and
// then exits. Its peak resident size is the figure that the tool's peak is
// held against.
//
//   kesto_hold TITLE TABLE
//
// The CSV is read and cut as the floor program does it (what the generated
// tables hold, and no more), and its bytes are freed before the layout runs.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "frame/kesto.h"
#include "bench/process_io.h"

namespace {

constexpr char kProgram[] = "kesto_hold";

std::string ReadAll(const char* path) { return kesto::bench::ReadAll(kProgram, path); }

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: kesto_hold TITLE TABLE\n");
        return 2;
    }
    CStringArray fields, values;
    {
        const std::string bytes = ReadAll(argv[2]);
        const size_t firstLine = std::min(bytes.find('\n'), bytes.size());
        size_t columns = 1, lines = 0;
        for (size_t i = 0; i < firstLine; ++i) columns += bytes[i] == ',';
        for (char c : bytes) lines += c == '\n';
        values.Reserve(static_cast<INT_PTR>(lines * columns));
        long long record = -1;
        kesto::bench::ForEachField(bytes, [&](std::string_view text, bool first) {
            if (first) ++record;
            (record == 0 ? fields : values).Add(CString::FromUtf8(text));
        });
    }
    CStringArray lines;
    const CString title = CString::FromUtf8(argv[1]);
    if (KestoDrawList(title, &fields, &values, nullptr, &lines, 1) != 1) return 1;
    std::printf("%lld lines\n", static_cast<long long>(lines.GetSize()));
    return 0;
}

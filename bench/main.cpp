// The benchmark program: Google Benchmark's runner, plus the child mode
// that measures one export's peak memory in a process of its own.
#include <benchmark/benchmark.h>

#include <clocale>

#include "bench/support.h"

int main(int argc, char** argv) {
    std::setlocale(LC_ALL, "C.UTF-8");
    int status = 0;
    if (kesto::bench::RunChildIfAsked(argc, argv, &status)) return status;
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

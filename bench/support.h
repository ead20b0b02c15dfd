// Helpers for the benchmarks: generated tables, the raw-write baseline and
// the peak memory of a fresh process.
//
// Peak memory is measured by running one export in a child process of this
// program (started with --child ...), so that each figure belongs to one
// export alone; the child reports its peak resident set size.
#pragma once

#include <string>
#include <vector>

#include "bench/table.h"

namespace kesto::bench {

// Seconds to write `bytes` to `path` with one write() from a prepared buffer.
double RawWriteSeconds(const std::string& path, const std::string& bytes);

// A scratch folder for output files, removed at exit; child jobs write
// into their parent's.
const std::string& ScratchDir();

std::string ReadFile(const std::string& path);

// Runs this program as `--child NAME ARGS...`, which runs the child job
// registered under NAME, and returns the child's peak RSS in MiB (or -1).
double ChildPeakMiB(const std::string& name, const std::vector<std::string>& args);

// A job run inside a child process for a peak-memory figure.
using ChildJob = int (*)(const std::vector<std::string>& args);
struct ChildRegistration {
    ChildRegistration(const char* name, ChildJob job);
};

// For main(): runs the child job named by argv when it is a child; returns
// true then with the job's exit status in `status`.
bool RunChildIfAsked(int argc, char** argv, int* status);

}  // namespace kesto::bench

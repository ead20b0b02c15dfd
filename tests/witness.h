// Independent witnesses: programs and modules outside the build that a test
// uses to check an output as a real reader does (openpyxl, LibreOffice,
// Chromium, Wine, ...). Away from CI a test whose witness is missing is
// skipped; where the environment variable CI is set it fails, so that a
// green CI run means that every witness ran.
//
// In a GoogleTest test:
//   KESTO_REQUIRE_WITNESS(HaveReader(), "openpyxl");    // the whole test
//   if (kesto::test::HaveWitness(HaveReader(), "openpyxl")) { ... }  // a part
// For a CTest test that exits 77 when its witness is missing, and for one
// whose witness CMake did not find: kesto_witness_test and
// kesto_missing_witness (cmake/witness.cmake).
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>

namespace kesto::test {

// True where CI is set (to anything but the empty string).
inline bool InCi() {
    const char* ci = std::getenv("CI");
    return ci && *ci;
}

// Returns `present`. A missing witness fails the running test in CI.
inline bool HaveWitness(bool present, const char* what) {
    if (!present && InCi()) ADD_FAILURE() << what << " is missing, and CI is set: every witness must run in CI";
    return present;
}

}  // namespace kesto::test

// Skips the test when the witness is missing (fails it in CI).
#define KESTO_REQUIRE_WITNESS(present, what)                 \
    if (!::kesto::test::HaveWitness((present), (what))) \
    GTEST_SKIP() << (what) << " is not installed"

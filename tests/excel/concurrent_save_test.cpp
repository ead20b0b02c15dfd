// Several threads saving workbooks at the same moment, each its own table
// to its own files: every save succeeds and each file is the one the same
// table gives when saved alone. make test runs this under ThreadSanitizer
// too (see the Makefile), which reports any data race between the saves.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "frame/kesto.h"
#include "tests/support.h"

using kesto::test::TempDir;
using kesto::test::W;

namespace {

constexpr int kThreads = 6;
constexpr int kSavesEach = 3;

struct Table {
    CStringArray fields;
    CStringArray values;
};

// Thread k's table: its own size and texts, so that the files differ.
Table TableOf(int k) {
    Table table;
    const int columns = 2 + k % 3;
    for (int c = 0; c < columns; ++c) table.fields.Add(W("t" + std::to_string(k) + " c" + std::to_string(c)));
    for (int r = 0; r < 300 + 100 * k; ++r) {
        for (int c = 0; c < columns; ++c) table.values.Add(W(std::to_string(k) + ":" + std::to_string(r * c)));
    }
    return table;
}

}  // namespace

TEST(ExcelWorkbook, SeveralThreadsSaveAtOnce) {
    TempDir dir;
    std::vector<Table> tables;
    for (int k = 0; k < kThreads; ++k) tables.push_back(TableOf(k));
    // Each table saved alone first, for comparison.
    for (int k = 0; k < kThreads; ++k) {
        ASSERT_EQ(KestoExportToExcel(W((dir / ("alone" + std::to_string(k) + ".xlsx")).string()), &tables[k].fields,
                                     &tables[k].values, nullptr, nullptr, 0, k % 2),
                  0);
    }
    std::atomic<int> ready{0};
    std::vector<int> results(kThreads * kSavesEach, -1);
    std::vector<std::thread> threads;
    for (int k = 0; k < kThreads; ++k) {
        threads.emplace_back([&, k] {
            // All start together, and save their table to one file after another.
            ++ready;
            while (ready < kThreads) std::this_thread::yield();
            for (int s = 0; s < kSavesEach; ++s) {
                const auto path = dir / ("t" + std::to_string(k) + "-" + std::to_string(s) + ".xlsx");
                results[k * kSavesEach + s] = KestoExportToExcel(W(path.string()), &tables[k].fields, &tables[k].values,
                                                                 nullptr, nullptr, 0, k % 2);
            }
        });
    }
    for (auto& t : threads) t.join();
    std::string command = "/usr/bin/python3 '" KESTO_SAME_PARTS "'";
    for (int k = 0; k < kThreads; ++k) {
        for (int s = 0; s < kSavesEach; ++s) {
            EXPECT_EQ(results[k * kSavesEach + s], 0) << "thread " << k << " save " << s;
            command += " '" + (dir / ("t" + std::to_string(k) + "-" + std::to_string(s) + ".xlsx")).string() + "' '" +
                       (dir / ("alone" + std::to_string(k) + ".xlsx")).string() + "'";
        }
    }
    // The same table makes the same parts; only the time of the save differs.
    EXPECT_EQ(std::system(command.c_str()), 0);
    // Nothing else is left in the folder.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), kThreads * (kSavesEach + 1));
}

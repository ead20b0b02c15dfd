// The four exports called on several threads at once, as a host with worker
// threads calls them: each thread its own table and files, the HTML reports
// all in one folder (so the threads race to write the same ten images), and
// a refused table now and then (so messages are shown from several threads).
// Every result and every file is the one a call alone gives. make test runs
// this under ThreadSanitizer too (see the Makefile).
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "frame/kesto.h"
#include "tests/support.h"

using kesto::test::LocaleScope;
using kesto::test::ReadBytes;
using kesto::test::TempDir;
using kesto::test::W;

namespace {

constexpr int kThreads = 6;
constexpr int kRounds = 3;
const char* const kImages[] = {"archcorn.gif", "bot.gif",      "btailtop.gif",  "lend.gif",  "dezuroda.duz",
                               "rend.gif",     "rhshadow.gif", "seperator.gif", "space.gif", "toparch.gif"};

struct Table {
    CStringArray fields;
    CStringArray values;
};

Table TableOf(int k) {
    Table table;
    for (int c = 0; c < 2 + k % 3; ++c) table.fields.Add(W("列" + std::to_string(c) + "─" + std::to_string(k)));
    for (int r = 0; r < 40 + 10 * k; ++r) {
        for (int c = 0; c < 2 + k % 3; ++c) table.values.Add(W(std::to_string(k * r + c) + " ✓"));
    }
    return table;
}

std::atomic<int> g_messages{0};
int CountMessage(LPCWSTR, LPCWSTR, UINT, void*) {
    ++g_messages;
    return IDOK;
}

}  // namespace

TEST(Exports, SeveralThreadsAtOnce) {
    LocaleScope locale("C.UTF-8");
    if (!locale.ok()) GTEST_SKIP() << "the C.UTF-8 locale is not installed";
    TempDir dir;
    std::filesystem::create_directories(dir / "alone");
    std::filesystem::create_directories(dir / "pages");
    std::vector<Table> tables;
    std::vector<std::vector<std::string>> lines;
    for (int k = 0; k < kThreads; ++k) {
        tables.push_back(TableOf(k));
        CStringArray drawn;
        ASSERT_EQ(KestoDrawList(_T("T"), &tables[k].fields, &tables[k].values, nullptr, &drawn, k % 2), 1);
        lines.push_back(kesto::test::Lines(drawn));
        const std::string name = dir.path() / "alone" / std::to_string(k);
        ASSERT_EQ(KestoExportToTxt(W(name + ".txt"), _T("T"), &tables[k].fields, &tables[k].values, nullptr, k % 2), 1);
        CStringArray description;
        ASSERT_EQ(KestoExportToHtml(W(name + ".htm"), _T("T"), &description, &tables[k].fields, &tables[k].values), 1);
    }

    KestoMessageHandler previous = KestoSetMessageHandler(&CountMessage, nullptr);
    std::atomic<int> ready{0};
    std::vector<int> failures(kThreads, 0);
    std::vector<std::thread> threads;
    for (int k = 0; k < kThreads; ++k) {
        threads.emplace_back([&, k] {
            Table& t = tables[k];
            ++ready;
            while (ready < kThreads) std::this_thread::yield();
            for (int round = 0; round < kRounds; ++round) {
                const std::string name = dir.path() / "pages" / (std::to_string(k) + "-" + std::to_string(round));
                CStringArray drawn, description;
                int& failed = failures[k];
                failed += KestoDrawList(_T("T"), &t.fields, &t.values, nullptr, &drawn, k % 2) != 1;
                failed += kesto::test::Lines(drawn) != lines[k];
                std::vector<int> wide(static_cast<size_t>(t.fields.GetSize()), 0x100000);
                failed += KestoDrawList(nullptr, &t.fields, &t.values, wide.data(), &drawn, 1) != 0;
                failed += KestoExportToTxt(W(name + ".txt"), _T("T"), &t.fields, &t.values, nullptr, k % 2) != 1;
                failed += KestoExportToHtml(W(name + ".htm"), _T("T"), &description, &t.fields, &t.values) != 1;
                failed += KestoExportToExcel(W(name + ".xlsx"), &t.fields, &t.values, nullptr, nullptr, 0, 1) != 0;
            }
        });
    }
    for (auto& t : threads) t.join();
    KestoSetMessageHandler(previous, nullptr);

    for (int k = 0; k < kThreads; ++k) {
        EXPECT_EQ(failures[k], 0) << "thread " << k;
        const std::string alone = dir.path() / "alone" / std::to_string(k);
        for (int round = 0; round < kRounds; ++round) {
            const std::string name = dir.path() / "pages" / (std::to_string(k) + "-" + std::to_string(round));
            EXPECT_TRUE(ReadBytes(name + ".txt") == ReadBytes(alone + ".txt")) << name;
            EXPECT_TRUE(ReadBytes(name + ".htm") == ReadBytes(alone + ".htm")) << name;
        }
    }
    // One message for each refused table, and the ten images whole.
    EXPECT_EQ(g_messages, kThreads * kRounds);
    for (const char* image : kImages) {
        EXPECT_TRUE(ReadBytes(dir / "pages" / image) == ReadBytes(dir / "alone" / image)) << image;
    }
}

// The workbook package the built-in spreadsheet server writes: texts that
// come back exactly (read by openpyxl and by a plain XML parse, see
// read_package.py), the text limit, the zip container with and without
// Zip64 records, and writes that fail at any point.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <sstream>
#include <thread>

#include "platform/detail/buffers.h"
#include "spreadsheet/package/blocks.h"
#include "spreadsheet/package/deflate.h"
#include "spreadsheet/package/escape.h"
#include "spreadsheet/package/package.h"
#include "spreadsheet/package/worksheet.h"
#include "spreadsheet/package/zip.h"
#include "tests/support.h"
#include "tests/witness.h"

using kesto::spreadsheet::Refusal;
using kesto::spreadsheet::Sheet;
using kesto::spreadsheet::WritePackage;
using kesto::spreadsheet::ZipWriter;
using kesto::test::ReadBytes;
using kesto::test::TempDir;

using kesto::test::RunLines;

namespace {

std::string Reader() { return "/usr/bin/python3 '" + (kesto::test::SourceDir() / "tests/spreadsheet/read_package.py").string() + "'"; }
bool HaveOpenpyxl() { return std::system("/usr/bin/python3 -c 'import openpyxl' 2>/dev/null") == 0; }

// Writes `sheet`'s package to `path`; false with the reason on failure.
bool Save(const Sheet& sheet, const std::filesystem::path& path, std::string* error) {
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        *error = "cannot open";
        return false;
    }
    bool ok = WritePackage(sheet, fd, error);
    return ::close(fd) == 0 && ok;
}

std::string Hex(const std::u16string& text) {
    static const char kHex[] = "0123456789abcdef";
    std::string out;
    for (char16_t c : text) {
        for (unsigned b : {static_cast<unsigned>(c & 0xFF), static_cast<unsigned>(c >> 8)}) {
            out += kHex[b >> 4];
            out += kHex[b & 0xF];
        }
    }
    return out;
}

Refusal Put(Sheet& sheet, int row, int column, const std::u16string& text) {
    return sheet.SetText(row, column, reinterpret_cast<const WCHAR*>(text.data()), text.size());
}

std::u16string Repeat(const std::u16string& piece, size_t times) {
    std::u16string out;
    for (size_t i = 0; i < times; ++i) out += piece;
    return out;
}

// Texts built from the pieces that trouble a writer: the format's escape
// and what looks like it, units XML cannot hold, surrogates alone and in
// pairs, markup characters and white space at either end.
std::vector<std::u16string> RandomTexts(unsigned seed, size_t count) {
    static const std::u16string kPieces[] = {
        u"_", u"x", u"X", u"0", u"4", u"1", u"A", u"f", u"a", u" ", u"\t", u"\n", u"\r",
        std::u16string(1, u'\0'), u"\x01", u"\x1F", u"\x7F", u"&", u"<", u">", u"\"", u"]]>",
        u"\xFFFE", u"\xFFFF", u"\xD800", u"\xDBFF", u"\xDC00", u"\xDFFF", u"中", u"é", u"\xD83D\xDE00",
        u"_x0041_", u"_x0041", u"_X004a_", u"_x005F_", u"_x00", u"x0041_", u"_x_", u"__",
    };
    std::mt19937 random(seed);
    std::uniform_int_distribution<size_t> piece(0, std::size(kPieces) - 1), pieces(1, 12);
    std::vector<std::u16string> texts;
    for (size_t i = 0; i < count; ++i) {
        std::u16string text;
        for (size_t n = pieces(random); n > 0; --n) text += kPieces[piece(random)];
        texts.push_back(text);
    }
    return texts;
}

// Puts `texts` into a sheet, writes it and reads every cell back both ways.
void ExpectRoundTrip(const std::vector<std::u16string>& texts, int columns) {
    TempDir dir;
    Sheet sheet(CString(_T("Sheet1")));
    std::vector<std::string> expected;
    for (size_t i = 0; i < texts.size(); ++i) {
        int row = static_cast<int>(i) / columns + 1, column = static_cast<int>(i) % columns + 1;
        ASSERT_EQ(Put(sheet, row, column, texts[i]), Refusal::kNone) << i;
        std::string hex = Hex(texts[i]);
        expected.push_back(kesto::spreadsheet::ColumnName(column - 1) + std::to_string(row) + " " + hex + " " + hex);
    }
    std::string error;
    ASSERT_TRUE(Save(sheet, dir / "texts.xlsx", &error)) << error;
    auto lines = RunLines(Reader() + " texts '" + (dir / "texts.xlsx").string() + "'");
    ASSERT_EQ(lines.size(), expected.size());
    for (size_t i = 0; i < lines.size(); ++i) {
        EXPECT_TRUE(lines[i] == expected[i]) << "text " << i << ":\n  read     " << lines[i].substr(0, 200)
                                             << "\n  expected " << expected[i].substr(0, 200);
    }
}

TEST(WorkbookPackage, TextsComeBackExactly) {
    KESTO_REQUIRE_WITNESS(HaveOpenpyxl(), "openpyxl");
    // Each escape next to what could complete a false one.
    std::vector<std::u16string> texts = {
        u"_x0041\x01", u"_x0041\xFFFE", u"_x0041\xFFFF", u"_x0041\xD800", u"_x0041\xDC00",
        u"_x0041" + std::u16string(1, u'\0'), u"_x0041\r", u"_x0041_x0042_", u"__x0041__", u"_x0041\xD83D\xDE00",
        u"_x0041\x01_x0042\x02", u"\x01_x0041_\x01", u"_x004G_", u"_x0041", u"x0041_", u"_",
        u" lead", u"trail\t", u"\nboth\n", u"&amp;<b>", u"\xDC00\xD800", u"\xD800\xD800\xDC00",
    };
    auto random = RandomTexts(20261223, 600);
    texts.insert(texts.end(), random.begin(), random.end());
    ExpectRoundTrip(texts, 7);
}

// The escape of a UTF-8 text (the workbook writer's) writes what the
// escape of its UTF-16 form writes, whatever room each step is given.
TEST(WorkbookPackage, Utf8TextsEscapeAsTheirUtf16) {
    auto texts = RandomTexts(20240229, 3000);
    texts.push_back(u"_x0041\xFFFE");
    texts.push_back(u"\xFF0C_x0041\xFFFF_");
    texts.push_back(std::u16string(1, u'\0') + u"_x0000_");
    size_t checked = 0;
    for (size_t n = 0; n < texts.size(); ++n) {
        const std::u16string& text = texts[n];
        // Only texts that UTF-8 can hold: no lone surrogate.
        bool lone = false;
        for (size_t i = 0; i < text.size(); ++i) {
            const char16_t c = text[i];
            if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) ++i;
            else if (c >= 0xD800 && c <= 0xDFFF) lone = true;
        }
        if (lone) continue;
        ++checked;
        std::string expected;
        ASSERT_TRUE(kesto::spreadsheet::EncodeCellText(reinterpret_cast<const WCHAR*>(text.data()), text.size(), expected));
        const std::string utf8 = CString(reinterpret_cast<const WCHAR*>(text.data()), static_cast<int>(text.size())).ToUtf8();
        for (size_t room : {size_t{7}, size_t{8}, size_t{13}, size_t{4096}}) {
            std::string got;
            std::vector<char> window(room);
            for (size_t at = 0; at < utf8.size();) {
                char* end = kesto::spreadsheet::EncodeCellTextUtf8(utf8.data(), utf8.size(), &at, window.data(),
                                                                   window.data() + room);
                got.append(window.data(), static_cast<size_t>(end - window.data()));
            }
            EXPECT_EQ(got, expected) << "text " << n << ", room " << room;
        }
    }
    EXPECT_GT(checked, 1000u);
}

TEST(WorkbookPackage, TheLimitCountsTheTextNotItsEscapes) {
    // Each text here is exactly 32,767 UTF-16 units long.
    const std::vector<std::u16string> longest = {
        std::u16string(32760, u'a') + u"_x0041_",
        std::u16string(32766, u'a') + std::u16string(1, u'\0'),
        std::u16string(32766, u'a') + u"\xD800",
        std::u16string(32765, u'a') + u"\xD83D\xDE00",
        std::u16string(32767, u'\x01'),
        Repeat(u"_x0041_", 4681),
        std::u16string(32760, u'b') + u"_x0041\x01",
    };
    Sheet sheet(CString(_T("Sheet1")));
    for (const auto& text : longest) {
        ASSERT_EQ(text.size(), 32767u);
        EXPECT_EQ(Put(sheet, 1, 1, text), Refusal::kNone);
        EXPECT_EQ(Put(sheet, 1, 1, text + u"a"), Refusal::kTooLong);
    }
    // A pair cut by the limit: 32,768 units.
    EXPECT_EQ(Put(sheet, 1, 1, std::u16string(32766, u'a') + u"\xD83D\xDE00"), Refusal::kTooLong);
    if (kesto::test::HaveWitness(HaveOpenpyxl(), "openpyxl")) ExpectRoundTrip(longest, 3);
}

// A small sheet such as the export makes: the text format, widths, borders.
void FillSmallSheet(Sheet& sheet, int rows) {
    sheet.SetColumnsFormat(1, kesto::spreadsheet::kMaxColumns, CString(_T("@")));
    kesto::spreadsheet::Edge thin{kesto::spreadsheet::Line::kThin, 0};
    for (int r = 1; r <= rows; ++r) {
        for (int c = 1; c <= 3; ++c) {
            Put(sheet, r, c, u"r" + std::u16string(1, static_cast<char16_t>(u'0' + r % 10)) + u"c");
            sheet.BorderAround(r, c, thin);
        }
    }
    sheet.SetColumnsWidth(1, 1, 5);
    sheet.SetColumnsWidth(2, 2, 0);
}

TEST(WorkbookPackage, TheUsedRangeIsTheTable) {
    TempDir dir;
    Sheet sheet(CString(_T("Sheet1")));
    FillSmallSheet(sheet, 40);
    // A bordered cell without a text is part of the table; a cell whose
    // text was taken away again is not.
    sheet.BorderAround(41, 4, kesto::spreadsheet::Edge{kesto::spreadsheet::Line::kThin, 0});
    Put(sheet, 90, 9, u"gone");
    Put(sheet, 90, 9, u"");
    std::string error;
    ASSERT_TRUE(Save(sheet, dir / "range.xlsx", &error)) << error;
    auto xml = RunLines("unzip -p '" + (dir / "range.xlsx").string() + "' xl/worksheets/sheet1.xml");
    ASSERT_EQ(xml.size(), 2u);
    EXPECT_NE(xml[1].find("<dimension ref=\"A1:D41\"/>"), std::string::npos) << xml[1].substr(0, 400);

    Sheet empty(CString(_T("Sheet1")));
    empty.SetColumnsFormat(1, kesto::spreadsheet::kMaxColumns, CString(_T("@")));
    ASSERT_TRUE(Save(empty, dir / "empty.xlsx", &error)) << error;
    xml = RunLines("unzip -p '" + (dir / "empty.xlsx").string() + "' xl/worksheets/sheet1.xml");
    ASSERT_EQ(xml.size(), 2u);
    EXPECT_NE(xml[1].find("<dimension ref=\"A1\"/>"), std::string::npos);
    EXPECT_NE(xml[1].find("<sheetData/>"), std::string::npos);
}

// A package that cannot be written whole is never reported as written:
// the file is cut off at every point in turn (a file size limit makes each
// write past it fail), and each time the writer says so.
TEST(WorkbookPackage, AWriteThatFailsAnywhereFailsThePackage) {
    TempDir dir;
    Sheet sheet(CString(_T("Sheet1")));
    FillSmallSheet(sheet, 3000);
    std::string error;
    ASSERT_TRUE(Save(sheet, dir / "whole.xlsx", &error)) << error;
    const auto whole = std::filesystem::file_size(dir / "whole.xlsx");

    struct rlimit saved {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    auto previous = std::signal(SIGXFSZ, SIG_IGN);
    std::vector<uint64_t> limits;
    for (uint64_t at = 0; at < whole; at += 251) limits.push_back(at);
    for (uint64_t at = whole > 64 ? whole - 64 : 0; at < whole; ++at) limits.push_back(at);
    for (uint64_t limit : limits) {
        struct rlimit cut = saved;
        cut.rlim_cur = limit;
        ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &cut), 0);
        error.clear();
        bool ok = Save(sheet, dir / "cut.xlsx", &error);
        ::setrlimit(RLIMIT_FSIZE, &saved);
        // The creation time in the properties can change the deflated size
        // by a byte between two saves: a package that fits under the limit
        // after all must be whole.
        if (ok) {
            EXPECT_GE(limit + 4, whole) << "cut at " << limit << " of " << whole;
            EXPECT_LE(std::filesystem::file_size(dir / "cut.xlsx"), limit);
            EXPECT_TRUE(error.empty()) << error;
        } else {
            EXPECT_FALSE(error.empty()) << "cut at " << limit;
        }
    }
    // A sheet whose XML the helper thread deflates, cut at a few points.
    Sheet large(CString(_T("Sheet1")));
    FillSmallSheet(large, 60000);
    ASSERT_TRUE(Save(large, dir / "whole.xlsx", &error)) << error;
    const auto largeWhole = std::filesystem::file_size(dir / "whole.xlsx");
    for (int k = 0; k < 10; ++k) {
        struct rlimit cut = saved;
        cut.rlim_cur = largeWhole * k / 10 + 1000;
        ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &cut), 0);
        error.clear();
        bool ok = Save(large, dir / "cut.xlsx", &error);
        ::setrlimit(RLIMIT_FSIZE, &saved);
        EXPECT_FALSE(ok) << "cut at " << cut.rlim_cur << " of " << largeWhole;
        EXPECT_NE(error.find("File too large"), std::string::npos) << error;
    }
    std::signal(SIGXFSZ, previous);

    // A full device, and a file that cannot be written back into.
    int full = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
    if (full >= 0) {
        error.clear();
        EXPECT_FALSE(WritePackage(sheet, full, &error));
        EXPECT_NE(error.find("No space"), std::string::npos) << error;
        ::close(full);
    }
    // A file open for appending, or not at its start.
    for (bool append : {true, false}) {
        int fd = ::open((dir / "odd.xlsx").c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC | (append ? O_APPEND : 0), 0644);
        ASSERT_GE(fd, 0);
        if (!append) {
            ASSERT_EQ(::write(fd, "x", 1), 1);
        }
        error.clear();
        EXPECT_FALSE(WritePackage(sheet, fd, &error)) << append;
        EXPECT_FALSE(error.empty());
        ::close(fd);
    }
    int pipe[2];
    ASSERT_EQ(::pipe2(pipe, O_CLOEXEC | O_NONBLOCK), 0);
    error.clear();
    EXPECT_FALSE(WritePackage(sheet, pipe[1], &error));
    EXPECT_FALSE(error.empty());
    ::close(pipe[0]);
    ::close(pipe[1]);
}

TEST(WorkbookPackage, Zip64RecordsReadBack) {
    TempDir dir;
    // Some parts that deflate well and one that does not, one empty.
    std::string repetitive;
    for (int i = 0; i < 200000; ++i) repetitive += "<c r=\"A" + std::to_string(i) + "\"/>";
    std::string noise(3u << 20, '\0');
    std::mt19937 random(7);
    for (auto& c : noise) c = static_cast<char>(random());
    for (bool force : {false, true}) {
        const auto path = dir / (force ? "zip64.zip" : "zip32.zip");
        int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        ASSERT_GE(fd, 0);
        {
            ZipWriter zip(fd);
            if (force) zip.ForceZip64();
            ASSERT_TRUE(zip.Begin("a.xml", false) && zip.Write(repetitive) && zip.End()) << zip.error();
            ASSERT_TRUE(zip.Begin("dir/b.bin", true) && zip.Write(noise.data(), 1000) &&
                        zip.Write(noise.data() + 1000, noise.size() - 1000) && zip.End())
                << zip.error();
            ASSERT_TRUE(zip.Begin("empty", false) && zip.End() && zip.Finish()) << zip.error();
        }
        ASSERT_EQ(::close(fd), 0);
        auto lines = RunLines(Reader() + " zip '" + path.string() + "'");
        ASSERT_EQ(lines.size(), 3u);
        EXPECT_EQ(lines[0].substr(0, lines[0].rfind(' ')), "a.xml " + std::to_string(repetitive.size()));
        EXPECT_EQ(lines[1].substr(0, lines[1].rfind(' ')), "dir/b.bin " + std::to_string(noise.size()));
        EXPECT_EQ(lines[2].substr(0, lines[2].rfind(' ')), "empty 0");
        // A second reader of its own: Info-ZIP's.
        if (kesto::test::HaveWitness(std::system("command -v unzip >/dev/null") == 0, "unzip")) RunLines("unzip -tq '" + path.string() + "'");
    }
}

// The parts are deflated in blocks, on as many threads as the machine
// gives, into one stream a part: the file is the same whatever the number
// of threads, or none, and every reader reads it back. The parts: sheet-like
// XML of several blocks and a piece, noise that does not deflate, a part of
// exactly two blocks (its last block empty), one of one block less a byte,
// and an empty one.
TEST(WorkbookPackage, TheBytesDoNotDependOnTheThreads) {
    TempDir dir;
    constexpr size_t kBlock = kesto::buffers::kZipInput;
    std::string sheet;
    for (int i = 0; sheet.size() < 5 * kBlock + kBlock / 3; ++i)
        sheet += "<c r=\"B" + std::to_string(i) + "\" s=\"1\" t=\"inlineStr\"><is><t>r" + std::to_string(i / 20) + "c" +
                 std::to_string(i % 20) + "</t></is></c>";
    std::string noise(3 * kBlock + 17, '\0');
    std::mt19937 random(11);
    for (auto& c : noise) c = static_cast<char>(random());
    const std::string twoBlocks = sheet.substr(0, 2 * kBlock), lessThanOne = sheet.substr(7, kBlock - 1);
    std::string first;
    for (const unsigned threads : {0u, 1u, 3u, 8u}) {
        const auto path = dir / ("threads" + std::to_string(threads) + ".zip");
        int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        ASSERT_GE(fd, 0);
        {
            ZipWriter zip(fd, threads);
            for (const auto& [name, data] : {std::pair<const char*, const std::string*>{"sheet.xml", &sheet},
                                             {"noise.bin", &noise},
                                             {"two.xml", &twoBlocks},
                                             {"less.xml", &lessThanOne}}) {
                ASSERT_TRUE(zip.Begin(name, false)) << zip.error();
                // In pieces that do not meet the blocks' edges.
                for (size_t at = 0; at < data->size(); at += 100003) {
                    const size_t n = std::min<size_t>(100003, data->size() - at);
                    ASSERT_TRUE(zip.Write(data->data() + at, n)) << zip.error();
                }
                ASSERT_TRUE(zip.End()) << zip.error();
            }
            ASSERT_TRUE(zip.Begin("empty", false) && zip.End() && zip.Finish()) << zip.error();
        }
        ASSERT_EQ(::close(fd), 0);
        const std::string bytes = ReadBytes(path);
        if (first.empty()) {
            first = bytes;
            auto lines = RunLines(Reader() + " zip '" + path.string() + "'");
            ASSERT_EQ(lines.size(), 5u);
            EXPECT_EQ(lines[0].substr(0, lines[0].rfind(' ')), "sheet.xml " + std::to_string(sheet.size()));
            EXPECT_EQ(lines[1].substr(0, lines[1].rfind(' ')), "noise.bin " + std::to_string(noise.size()));
            EXPECT_EQ(lines[2].substr(0, lines[2].rfind(' ')), "two.xml " + std::to_string(twoBlocks.size()));
            EXPECT_EQ(lines[3].substr(0, lines[3].rfind(' ')), "less.xml " + std::to_string(lessThanOne.size()));
            EXPECT_EQ(lines[4].substr(0, lines[4].rfind(' ')), "empty 0");
            if (kesto::test::HaveWitness(std::system("command -v unzip >/dev/null") == 0, "unzip"))
                RunLines("unzip -tq '" + path.string() + "'");
        } else {
            EXPECT_TRUE(bytes == first) << threads << " threads wrote other bytes than the caller alone";
        }
    }
}

// The CRC of two pieces from the CRCs of each, against the CRC of the
// whole, wherever the text is cut (either piece empty too).
TEST(WorkbookPackage, CrcOfTwoPieces) {
    std::string text(70000, '\0');
    std::mt19937 random(3);
    for (auto& c : text) c = static_cast<char>(random());
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    for (const size_t cut : {size_t{0}, size_t{1}, size_t{3}, size_t{4}, size_t{31}, size_t{4096}, size_t{65535},
                             text.size() - 1, text.size()}) {
        const uint32_t whole = kesto::spreadsheet::Crc32(0, bytes, text.size());
        const uint32_t a = kesto::spreadsheet::Crc32(0, bytes, cut);
        const uint32_t b = kesto::spreadsheet::Crc32(0, bytes + cut, text.size() - cut);
        EXPECT_EQ(kesto::spreadsheet::Crc32Combine(a, b, text.size() - cut), whole) << "cut at " << cut;
    }
    // Of zero bytes the CRC is 0, and a piece of them after another moves
    // it on: combining twice equals combining once over both.
    const uint32_t a = kesto::spreadsheet::Crc32(0, bytes, 1000);
    EXPECT_EQ(kesto::spreadsheet::Crc32Combine(a, 0, 0), a);
    EXPECT_EQ(kesto::spreadsheet::Crc32Combine(kesto::spreadsheet::Crc32Combine(a, 0, 1u << 31), 0, 1u << 31),
              kesto::spreadsheet::Crc32Combine(a, 0, 1ull << 32));
}

// A part and a file past 4 GiB, for real: a few seconds to write and as
// many to check, so only when KESTO_LARGE_TESTS is set.
TEST(WorkbookPackage, APartPastFourGiB) {
    if (!std::getenv("KESTO_LARGE_TESTS")) GTEST_SKIP() << "set KESTO_LARGE_TESTS=1 to write 4.3 GB";
    KESTO_REQUIRE_WITNESS(std::system("command -v unzip >/dev/null") == 0, "unzip");
    TempDir dir;
    const auto path = dir / "large.zip";
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    std::string row;
    for (int i = 0; row.size() < (1u << 20); ++i) row += "<c r=\"A" + std::to_string(i) + "\"/>";
    const uint64_t total = (4ull << 30) + (300ull << 20);
    {
        ZipWriter zip(fd);
        ASSERT_TRUE(zip.Begin("small", false) && zip.Write("before") && zip.End()) << zip.error();
        ASSERT_TRUE(zip.Begin("large.xml", true)) << zip.error();
        for (uint64_t done = 0; done < total; done += row.size()) ASSERT_TRUE(zip.Write(row)) << zip.error();
        ASSERT_TRUE(zip.End()) << zip.error();
        ASSERT_TRUE(zip.Begin("after", false) && zip.Write("after the large part") && zip.End() && zip.Finish())
            << zip.error();
    }
    ASSERT_EQ(::close(fd), 0);
    RunLines("unzip -tq '" + path.string() + "'");
    auto listing = RunLines("unzip -Z1 '" + path.string() + "'");
    EXPECT_EQ(listing, (std::vector<std::string>{"small", "large.xml", "after"}));
    auto last = RunLines("unzip -p '" + path.string() + "' after");
    EXPECT_EQ(last, (std::vector<std::string>{"after the large part"}));
}

// Several threads writing packages at once make the same bytes each, the
// clock's second aside (kept in the properties). The sheet XML is a few
// chunks long, so each writer deflates on a helper thread of its own too.
TEST(WorkbookPackage, ThreadsWriteAtOnce) {
    TempDir dir;
    Sheet sheet(CString(_T("Sheet1")));
    FillSmallSheet(sheet, 20000);
    constexpr int kThreads = 6;
    bool ok[kThreads] = {};
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i) {
        threads.emplace_back([&, i] {
            std::string error;
            ok[i] = Save(sheet, dir / (std::to_string(i) + ".xlsx"), &error);
        });
    }
    for (auto& t : threads) t.join();
    // The same sheet makes the same parts on every thread; only the time of
    // the save in the core properties may differ (and with it, by a byte,
    // the deflated size), so the parts are compared, not the files.
    std::string command = "/usr/bin/python3 '" KESTO_SAME_PARTS "'";
    for (int i = 0; i < kThreads; ++i) {
        EXPECT_TRUE(ok[i]) << "thread " << i;
        command += " '" + (dir / (std::to_string(i) + ".xlsx")).string() + "' '" + (dir / "0.xlsx").string() + "'";
    }
    EXPECT_EQ(std::system(command.c_str()), 0);
}

}  // namespace

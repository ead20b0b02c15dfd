// The C interface's workbook writer in process: what its reports hold
// through KestoCLastReport and the handlers, the UTF-8 path, the refusals
// of the interface's checks (each named by the calling function), and no
// message box ever.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include "capi/kesto_c.h"

namespace fs = std::filesystem;

namespace {

class Folder {
public:
    Folder()
        : path_(fs::temp_directory_path() / ("kesto-capi-wb-" + std::to_string(::getpid()) + "-" +
                                             std::to_string(reinterpret_cast<uintptr_t>(this)))) {
        fs::create_directories(path_);
    }
    ~Folder() {
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    std::string operator/(const std::string& name) const { return (path_ / name).string(); }
    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(path_)) names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

private:
    fs::path path_;
};

std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}
void Put(const std::string& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

// Counts message boxes: the writer shows none.
int g_boxes = 0;
int CountBox(const char*, const char*, unsigned, void*) { return ++g_boxes, 1; }

class CWorkbook : public ::testing::Test {
protected:
    void SetUp() override {
        g_boxes = 0;
        KestoCSetMessageHandler(&CountBox, nullptr);
    }
    void TearDown() override {
        KestoCSetMessageHandler(nullptr, nullptr);
        EXPECT_EQ(g_boxes, 0) << "the writer showed a message box";
    }
};

const char* const kFields[] = {"A", "B"};
const char* const kValues[] = {"1", "x", "2", "y"};

TEST_F(CWorkbook, WritesAndLeavesNoReport) {
    Folder dir;
    // A stale report of an earlier call goes.
    EXPECT_EQ(KestoCWriteWorkbook(nullptr, kFields, 2, kValues, 4, nullptr), KESTO_C_NULL_ARGUMENT);
    EXPECT_EQ(KestoCWriteWorkbook((dir / "t.xlsx").c_str(), kFields, 2, kValues, 4, nullptr), 1);
    const KestoCReport* r = KestoCLastReport();
    EXPECT_EQ(r->result, 1);
    EXPECT_EQ(r->id, 0);
    EXPECT_STREQ(r->text, "");
    EXPECT_STREQ(r->path, "");
    EXPECT_EQ(Read(dir / "t.xlsx").substr(0, 4), std::string("PK\x03\x04", 4));
    // An empty table: its header alone; the arrays may be null.
    EXPECT_EQ(KestoCWriteWorkbook((dir / "e.xlsx").c_str(), kFields, 2, nullptr, 0, nullptr), 1);
    EXPECT_EQ(KestoCWriteWorkbookCells((dir / "c.xlsx").c_str(), kFields, 2, nullptr, 0, nullptr), 1);
    // The path is UTF-8, named as the other calls name their files.
    const std::string chinese = dir / "\xE8\xAE\xA2\xE5\x8D\x95.xlsx";
    EXPECT_EQ(KestoCWriteWorkbook(chinese.c_str(), kFields, 2, kValues, 4, nullptr), 1);
    EXPECT_TRUE(fs::exists(fs::u8path(chinese)));
}

struct Expected {
    const char* what;
    int result;
    int id;
    const char* text;     // the whole text
    const char* english;  // the whole sentence
};

void ExpectReport(const Expected& e, int result) {
    SCOPED_TRACE(e.what);
    EXPECT_EQ(result, e.result);
    const KestoCReport* r = KestoCLastReport();
    EXPECT_EQ(r->result, e.result);
    EXPECT_EQ(r->id, e.id);
    EXPECT_STREQ(r->text, e.text);
    EXPECT_STREQ(KestoCLastMessage(), e.text);
    EXPECT_STREQ(r->english, e.english);
    EXPECT_EQ(r->box, 0);
}

TEST_F(CWorkbook, TheInterfacesChecks) {
    Folder dir;
    const std::string path = dir / "book.xlsx";
    Put(path, "earlier");
    const char* const badValue[] = {"1", "x", "2", "\xF4\x90\x80\x80"};  // past U+10FFFF
    const char* const nullValue[] = {"1", nullptr};
    const char* const longName = "a sheet name much longer than 31";
    const int badKinds[] = {0, -1};
    KestoCWorkbookOptions small = KESTO_C_WORKBOOK_OPTIONS_INIT;
    small.size = sizeof(size_t);
    KestoCWorkbookOptions flags = KESTO_C_WORKBOOK_OPTIONS_INIT;
    flags.flags = 1u << 10;
    KestoCWorkbookOptions kinds = KESTO_C_WORKBOOK_OPTIONS_INIT;
    kinds.column_kinds = badKinds;
    KestoCWorkbookOptions name = KESTO_C_WORKBOOK_OPTIONS_INIT;
    name.sheet_name = longName;
    const char* const invalidUtf8 = "A string is not valid UTF-8.";
    const char* const nullArgument = "A required argument is null.";
    const char* const invalidOption = "An option or a cell of the call is not one it takes: nothing was written.";
    ExpectReport({"a negative count", KESTO_C_NEGATIVE_COUNT, 0, "KestoCWriteWorkbook: the count of values is -4",
                  "A count is below 0."},
                 KestoCWriteWorkbook(path.c_str(), kFields, 2, kValues, -4, nullptr));
    ExpectReport(
        {"null captions", KESTO_C_NULL_ARGUMENT, 0, "KestoCWriteWorkbook: fields is null, its count 2", nullArgument},
        KestoCWriteWorkbook(path.c_str(), nullptr, 2, kValues, 4, nullptr));
    ExpectReport({"a null value", KESTO_C_NULL_ARGUMENT, 0,
                  "KestoCWriteWorkbook: values[1] (record 1, field 2) is null", nullArgument},
                 KestoCWriteWorkbook(path.c_str(), kFields, 2, nullValue, 2, nullptr));
    ExpectReport({"a value past U+10FFFF", KESTO_C_INVALID_UTF8, 0,
                  "KestoCWriteWorkbook: values[3] (record 2, field 2) is not valid UTF-8 (byte 0)", invalidUtf8},
                 KestoCWriteWorkbook(path.c_str(), kFields, 2, badValue, 4, nullptr));
    ExpectReport({"a path that is not UTF-8", KESTO_C_INVALID_UTF8, 0,
                  "KestoCWriteWorkbook: the path is not valid UTF-8 (byte 0)", invalidUtf8},
                 KestoCWriteWorkbook("\xFF.xlsx", kFields, 2, kValues, 4, nullptr));
    ExpectReport({"options too small", KESTO_C_INVALID_OPTION, KESTO_MESSAGE_INVALID_OPTION,
                  "KestoCWriteWorkbook: options->size is 8; the options take 40 bytes (sizeof(KestoCWorkbookOptions))",
                  invalidOption},
                 KestoCWriteWorkbook(path.c_str(), kFields, 2, kValues, 4, &small));
    ExpectReport(
        {"a flag that is none", KESTO_C_INVALID_OPTION, KESTO_MESSAGE_INVALID_OPTION,
         "KestoCWriteWorkbook: options->flags is 1024, with a bit outside the KESTO_C_WORKBOOK_ flags", invalidOption},
        KestoCWriteWorkbook(path.c_str(), kFields, 2, kValues, 4, &flags));
    ExpectReport({"a kind that is none", KESTO_C_INVALID_OPTION, KESTO_MESSAGE_INVALID_OPTION,
                  "KestoCWriteWorkbook: options->column_kinds[1] is -1, which is no KestoCColumnKind", invalidOption},
                 KestoCWriteWorkbook(path.c_str(), kFields, 2, kValues, 4, &kinds));
    ExpectReport({"a sheet name too long", KESTO_C_INVALID_OPTION, KESTO_MESSAGE_INVALID_OPTION,
                  "KestoCWriteWorkbook: options->sheet_name \"a sheet name much longer than 31\" is no sheet name: it "
                  "is 32 characters long; a sheet name has at most 31",
                  invalidOption},
                 KestoCWriteWorkbook(path.c_str(), kFields, 2, kValues, 4, &name));
    ExpectReport({"a partial record", KESTO_C_FIELD_MISMATCH, KESTO_MESSAGE_FIELD_MISMATCH,
                  "KestoCWriteWorkbook: 3 values are no whole number of records of 2 fields",
                  "The number of values is not a multiple of the number of fields."},
                 KestoCWriteWorkbook(path.c_str(), kFields, 2, kValues, 3, nullptr));

    const KestoCCell nan{KESTO_C_CELL_NUMBER, -1, std::numeric_limits<double>::quiet_NaN(), nullptr, 0};
    const KestoCCell early{KESTO_C_CELL_DATE, 0, 60, nullptr, 0};
    const KestoCCell badText{KESTO_C_CELL_TEXT, 0, 0, "\xC3", 1};
    const KestoCCell nullText{KESTO_C_CELL_TEXT, 0, 0, nullptr, 3};
    const KestoCCell noKind{99, 0, 0, nullptr, 0};
    ExpectReport(
        {"NaN", KESTO_C_INVALID_OPTION, KESTO_MESSAGE_INVALID_OPTION,
         "KestoCWriteWorkbookCells: cells[0] (record 1, field 1) is a number that is not finite", invalidOption},
        KestoCWriteWorkbookCells(path.c_str(), kFields, 1, &nan, 1, nullptr));
    ExpectReport({"a date before 1900-03-01", KESTO_C_INVALID_OPTION, KESTO_MESSAGE_INVALID_OPTION,
                  "KestoCWriteWorkbookCells: cells[0] (record 1, field 1) is a date out of range (from 61, 1900-03-01, "
                  "to 2958465, 9999-12-31)",
                  invalidOption},
                 KestoCWriteWorkbookCells(path.c_str(), kFields, 1, &early, 1, nullptr));
    ExpectReport({"a cell's text not UTF-8", KESTO_C_INVALID_UTF8, 0,
                  "KestoCWriteWorkbookCells: cells[0] (record 1, field 1) is not valid UTF-8 (byte 0)", invalidUtf8},
                 KestoCWriteWorkbookCells(path.c_str(), kFields, 1, &badText, 1, nullptr));
    ExpectReport({"a cell's text null", KESTO_C_NULL_ARGUMENT, 0,
                  "KestoCWriteWorkbookCells: cells[0] (record 1, field 1) is a text of 3 bytes whose pointer is null",
                  nullArgument},
                 KestoCWriteWorkbookCells(path.c_str(), kFields, 1, &nullText, 1, nullptr));
    ExpectReport(
        {"a cell of no kind", KESTO_C_INVALID_OPTION, KESTO_MESSAGE_INVALID_OPTION,
         "KestoCWriteWorkbookCells: cells[0] (record 1, field 1) has the kind 99, which is none", invalidOption},
        KestoCWriteWorkbookCells(path.c_str(), kFields, 1, &noKind, 1, nullptr));
    ExpectReport({"null cells", KESTO_C_NULL_ARGUMENT, 0,
                  "KestoCWriteWorkbookCells: cells is null, its count 2", nullArgument},
                 KestoCWriteWorkbookCells(path.c_str(), kFields, 2, nullptr, 2, nullptr));
    // Nothing was written by any of them.
    EXPECT_EQ(Read(path), "earlier");
    EXPECT_EQ(dir.Names(), std::vector<std::string>{"book.xlsx"});
    EXPECT_STRNE(KestoCResultText(KESTO_C_INVALID_OPTION), "Unknown result.");
}

// A held target and a folder at the path: the report's path, step, errno
// and code, as KestoCLastReport and a report handler both see them.
struct Seen {
    int calls = 0;
    KestoCReport report{};
    std::string text, path;
};
int TakeReport(const KestoCReport* report, void* context) {
    auto* seen = static_cast<Seen*>(context);
    ++seen->calls;
    seen->report = *report;
    seen->text = report->text;
    seen->path = report->path;
    return 1;
}

TEST_F(CWorkbook, FailuresAtThePath) {
    Folder dir;
    const std::string path = dir / "held.xlsx";
    Put(path, "earlier");
    const int held = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);
    Seen seen;
    KestoCSetReportHandler(&TakeReport, &seen);
    EXPECT_EQ(KestoCWriteWorkbook(path.c_str(), kFields, 2, kValues, 4, nullptr), KESTO_C_NOT_SAVED);
    KestoCSetReportHandler(nullptr, nullptr);
    ::close(held);
    const KestoCReport* r = KestoCLastReport();
    EXPECT_EQ(r->result, KESTO_C_NOT_SAVED);
    EXPECT_EQ(r->id, KESTO_MESSAGE_TARGET_IN_USE);
    EXPECT_STREQ(r->path, path.c_str());
    EXPECT_EQ(r->step, KESTO_SAVE_STEP_TARGET);
    EXPECT_EQ(r->error, EWOULDBLOCK);
    EXPECT_EQ(r->code, 32);  // ERROR_SHARING_VIOLATION
    EXPECT_EQ(std::string(r->text), "KestoCWriteWorkbook: the workbook was not written: " + path +
                                        ": the file is being used by another program");
    // The handler received that one report, once.
    EXPECT_EQ(seen.calls, 1);
    EXPECT_EQ(seen.report.id, KESTO_MESSAGE_TARGET_IN_USE);
    EXPECT_EQ(seen.path, path);
    EXPECT_EQ(Read(path), "earlier");

    fs::create_directories(dir / "folder.xlsx");
    EXPECT_EQ(KestoCWriteWorkbook((dir / "folder.xlsx").c_str(), kFields, 2, kValues, 4, nullptr), KESTO_C_NOT_SAVED);
    r = KestoCLastReport();
    EXPECT_EQ(r->id, KESTO_MESSAGE_WORKBOOK_NOT_WRITTEN);
    EXPECT_EQ(r->step, KESTO_SAVE_STEP_NOT_REGULAR);
    EXPECT_EQ(r->code, 5);  // ERROR_ACCESS_DENIED
    EXPECT_STREQ(r->english, "The workbook file cannot be written or put in place.");
    EXPECT_EQ(std::string(r->text), "KestoCWriteWorkbook: the workbook was not written: " + (dir / "folder.xlsx") +
                                        ": a folder stands at the path");
}

}  // namespace

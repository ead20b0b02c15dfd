// The workbook round trip: KestoExportToExcel through the built-in server on
// random tables (every kind of text, NUL and lone surrogates included, some
// at and past the 32,767-unit limit; small ones, and wide ones of up to 512
// columns whose texts stand among empty cells), width lists (left-out
// fields, widths the program refuses) and borders, then the file read back
// by the package reader of package_reader.h. A save that succeeds leaves a sound package
// whose first sheet holds exactly the captions in row 1 and the records
// below, left-out fields skipped; one that fails (a text past the limit, a
// width the program refuses, a target held by a text export) returns -100
// and leaves an earlier file at the target as it was. Nothing else is ever left in the
// folder.
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "frame/kesto.h"
#include "frame/textfile.h"
#include "platform/file.h"
#include "tests/fuzz/fuzz_support.h"
#include "tests/fuzz/package_reader.h"

namespace {

namespace fs = std::filesystem;
using kesto::fuzz::Show;
using kesto::fuzz::TakeText;
using kesto::fuzz::Text;
using kesto::fuzz::Units;

constexpr int kTextLimit = 32767;
fs::path g_folder;

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteFile(const fs::path& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

CString Show16(const Text& text) { return CString(std::basic_string_view<WCHAR>(text)); }

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // A memory file system where there is one: each save flushes its file to
    // the disk, which on a disk would take most of the run's time.
    char shm[] = "/dev/shm/kesto-workbook-fuzz-XXXXXX";
    char tmp[] = "/tmp/kesto-workbook-fuzz-XXXXXX";
    const char* name = mkdtemp(shm);
    if (!name) name = mkdtemp(tmp);
    if (!name) return 1;
    g_folder = name;
    std::atexit([] { fs::remove_all(g_folder); });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
    // Mostly a few cells; one table in four as wide as the export takes (512
    // columns) with up to 64 records, so that its markup crosses the
    // writer's buffers however small they are.
    const bool wide = in.ConsumeIntegralInRange<int>(0, 3) == 0;
    const int columns = in.ConsumeIntegralInRange<int>(1, wide ? 512 : 6);
    const int records = in.ConsumeIntegralInRange<int>(0, wide ? 64 : 6);
    // Only every `spacing`-th cell takes a text; the others stay empty (and
    // are written for their borders alone).
    const int spacing = in.ConsumeIntegralInRange<int>(0, 3) == 0 ? in.ConsumeIntegralInRange<int>(2, 64) : 1;
    const bool given = in.ConsumeBool();
    std::vector<int> widths(static_cast<size_t>(columns));
    bool refusedWidth = false;
    for (int& w : widths) {
        // (An input that has run out gives widths from 0 to 20.)
        switch (in.ConsumeIntegralInRange<int>(0, 15)) {
            case 13: w = -1; break;  // the field is left out
            case 14: w = in.ConsumeIntegralInRange<int>(-1000, -2); break;
            case 15: w = in.ConsumeIntegralInRange<int>(21, 100000); break;
            default: w = in.ConsumeIntegralInRange<int>(0, 20); break;
        }
        refusedWidth = refusedWidth || (given && w < -1);
    }
    const int border = in.ConsumeIntegralInRange<int>(0, 2);
    const unsigned alphabet = in.ConsumeIntegralInRange<unsigned>(1, kesto::fuzz::kAll);
    // One text may be near the limit: "a" repeated, then a unit of the alphabet.
    const int longAt = in.ConsumeIntegralInRange<int>(0, 31) == 0
                           ? in.ConsumeIntegralInRange<int>(0, columns * (records + 1) - 1)
                           : -1;
    const int longLength = in.ConsumeIntegralInRange<int>(kTextLimit - 3, kTextLimit + 2);
    std::vector<CString> texts;
    for (int k = 0; k < columns * (records + 1); ++k) {
        CString text = k % spacing == 0 ? TakeText(in, 24, alphabet) : CString();
        if (k == longAt) {
            CString long_;
            long_.AppendRepeated(u'a', longLength - 1);
            kesto::fuzz::TakeUnit(in, alphabet, long_);
            text = long_;
        }
        texts.push_back(text);
    }
    CStringArray fields, values;
    for (int i = 0; i < columns; ++i) fields.Add(texts[i]);
    for (int k = columns; k < columns * (records + 1); ++k) values.Add(texts[k]);

    // Only the fields that go into the sheet are put, so only their texts count.
    auto kept = [&](int i) { return !given || widths[i] != -1; };
    bool tooLong = false;
    for (int k = 0; k < columns * (records + 1); ++k) {
        tooLong = tooLong || (kept(k % columns) && texts[k].GetLength() > kTextLimit);
    }

    const fs::path target = g_folder / "book.xlsx";
    const CString targetPath = CString::FromUtf8(target.string());
    const bool earlier = in.ConsumeBool();
    // The earlier file may be held open by a text export meanwhile: the
    // workbook is then not saved (-100, after the in-use message).
    const bool held = earlier && in.ConsumeIntegralInRange<int>(0, 3) == 0;
    fs::remove(target);
    if (earlier && !held) WriteFile(target, "an earlier file");
    CStdioFile holder;
    if (held) {
        KESTO_FUZZ_CHECK(holder.Open(targetPath, kesto::kTextOutputMode), "the holder's open failed");
        holder.WriteString(_T("an earlier file"));
        holder.Flush();
    }
    kesto::fuzz::Messages messages;
    const int result = KestoExportToExcel(targetPath, &fields, &values, nullptr, given ? widths.data() : nullptr, 0,
                                          border);
    if (held) holder.Close();
    const bool inUse = held && !tooLong && !refusedWidth;
    KESTO_FUZZ_CHECK(messages.count == (inUse ? 1 : 0), "%d messages, the last: %s", messages.count,
                     Show(messages.last).c_str());
    if (inUse) KESTO_FUZZ_CHECK(Units(messages.lastCaption) == Text(u"Kesto"), "the in-use message's caption");

    size_t entries = 0;
    for (const auto& entry : fs::directory_iterator(g_folder)) {
        ++entries;
        KESTO_FUZZ_CHECK(entry.path() == target, "%s left in the folder", entry.path().filename().c_str());
    }

    if (tooLong || refusedWidth || inUse) {
        KESTO_FUZZ_CHECK(result == -100, "result %d for a %s", result,
                         tooLong ? "text past the limit" : refusedWidth ? "width the program refuses" : "held target");
        if (earlier) {
            KESTO_FUZZ_CHECK(ReadFile(target) == "an earlier file", "the earlier file was changed");
        } else {
            KESTO_FUZZ_CHECK(entries == 0, "a failed save left a file");
        }
        return 0;
    }
    KESTO_FUZZ_CHECK(result == 0, "result %d", result);

    std::map<std::string, std::string> parts;
    std::string error;
    KESTO_FUZZ_CHECK(kesto::fuzz::ReadZip(ReadFile(target), parts, error), "the package: %s", error.c_str());
    for (const char* name : {"[Content_Types].xml", "_rels/.rels", "xl/workbook.xml", "xl/_rels/workbook.xml.rels",
                             "xl/styles.xml", "xl/worksheets/sheet1.xml"}) {
        KESTO_FUZZ_CHECK(parts.count(name), "no part %s", name);
    }
    std::map<std::pair<int, int>, Text> cells;
    KESTO_FUZZ_CHECK(kesto::fuzz::ReadCells(parts["xl/worksheets/sheet1.xml"], cells, error), "the sheet: %s",
                     error.c_str());

    // What the sheet must hold: the kept fields, one after another.
    std::map<std::pair<int, int>, Text> expected;
    for (int r = 0; r <= records; ++r) {
        int out = 0;
        for (int i = 0; i < columns; ++i) {
            if (!kept(i)) continue;
            ++out;
            const Text text = Units(texts[r * columns + i]);
            if (!text.empty()) expected[{r + 1, out}] = text;
        }
    }
    // An empty text may be written as an empty inline text or not at all.
    for (auto it = cells.begin(); it != cells.end();) {
        it = it->second.empty() ? cells.erase(it) : std::next(it);
    }
    for (const auto& [at, text] : expected) {
        auto found = cells.find(at);
        KESTO_FUZZ_CHECK(found != cells.end(), "row %d column %d: \"%s\" is missing", at.first, at.second,
                         Show(Show16(text)).c_str());
        KESTO_FUZZ_CHECK(found->second == text, "row %d column %d: \"%s\" reads back as \"%s\"", at.first, at.second,
                         Show(Show16(text)).c_str(), Show(Show16(found->second)).c_str());
    }
    for (const auto& [at, text] : cells) {
        KESTO_FUZZ_CHECK(expected.count(at), "row %d column %d holds \"%s\", which was never put", at.first, at.second,
                         Show(Show16(text)).c_str());
    }
    return 0;
}

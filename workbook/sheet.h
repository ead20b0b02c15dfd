// The writer's second pass: one worksheet's XML streamed from the caller's
// arrays into the zip container, the header row first, then the records
// of the sheet. Texts are inline strings (t="inlineStr"), numbers and dates
// values with their formats, booleans t="b"; the sheet has its frozen pane,
// autofilter and column widths as the settings say.
#pragma once

#include <cstdint>

#include "spreadsheet/package/zip.h"
#include "workbook/scan.h"
#include "workbook/styles.h"
#include "workbook/table.h"
#include "workbook/writer.h"

namespace kesto::workbook {

// Tells the host how far the writing is (WorkbookProgress), about every
// kStep records.
struct Progress {
    static constexpr uint64_t kStep = 65536;
    WorkbookProgress callback = nullptr;
    void* context = nullptr;
    uint64_t written = 0;
    uint64_t total = 0;
    void Records(uint64_t n) {
        const uint64_t before = written / kStep;
        written += n;
        if (callback && written / kStep != before) callback(written, total, context);
    }
};

// One sheet: its index (from 0) and the records it holds.
struct SheetRange {
    size_t index = 0;
    size_t first = 0;  // the first record
    size_t end = 0;    // past the last
};

// The sheet's filter range in the workbook's defined name ("$A$1:$C$10").
std::string FilterRange(size_t columns, size_t rows);

// Whether the sheet XML may reach 4 GiB (a bound from the texts' bytes,
// each of which may become an escape of 7, and the cells' markup).
bool SheetMayBeLarge(const Plan& plan, const SheetRange& range, size_t columns);

// Writes the sheet as the current part of `zip`; false when the zip
// writer failed (its error says why).
bool WriteSheet(const Table& table, const Settings& settings, const Plan& plan, const Styles& styles,
                const SheetRange& range, spreadsheet::ZipWriter& zip, Progress& progress);

}  // namespace kesto::workbook

// The workbook writer: a table written as an .xlsx file by the library
// itself (no automation server), typed by its columns, with a bold frozen
// header, an autofilter and fitted columns, continued on further sheets past
// a sheet's last row. The entry that the C interface (KestoCWriteWorkbook,
// KestoCWriteWorkbookCells) and the tool (kesto xlsx) call.
//
// It reads the table from the caller's arrays twice, once to choose each
// column's kind, widths and formats and once to write, and holds no copy of
// it: its memory does not grow with the number of records.
//
// Exported by name from the Linux shared library (res/KestoRudezoDoro18.map),
// as kesto::DrawList is, so that the C interface's library reaches it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "capi/kesto_c.h"
#include "platform/types.h"

namespace kesto {

// The table: the captions, and the values in one of two forms, row-major
// (record r, field i at r * fieldCount + i).
struct WorkbookTable {
    // fieldCount captions, UTF-8.
    const char* const* fields = nullptr;
    // Each caption's length in bytes, or null: every caption ends at its NUL.
    const size_t* fieldLengths = nullptr;
    ptrdiff_t fieldCount = 0;

    // The values as texts, UTF-8, each typed by its column's rule...
    const char* const* values = nullptr;
    // ...their lengths in bytes, or null: every value ends at its NUL...
    const size_t* valueLengths = nullptr;
    // ...or, when `values` is null, as typed cells (KestoCCell, capi/kesto_c.h).
    const KestoCCell* cells = nullptr;
    // The number of values or cells: a multiple of fieldCount.
    ptrdiff_t valueCount = 0;

    // The name the reports give the call ("KestoCWriteWorkbook"); null is
    // "WriteWorkbook".
    const char* caller = nullptr;
    // How the path is given: false, in the system's form (on POSIX the bytes
    // of the file name, as a program's arguments hold them); true, in UTF-8,
    // which the writer turns into the system's form as the library turns
    // every path a host gives (on POSIX, the environment's encoding), as
    // the C interface passes it.
    bool utf8Path = false;
};

// How far the writing is: `written` records of `total` are in the file.
// Called on the writing thread, about every 65,536 records and once when
// all are written (before the file is put in place).
using WorkbookProgress = void (*)(uint64_t written, uint64_t total, void* context);

// Writes `table` to the .xlsx file at `path` (see utf8Path), with `options` (null for the defaults; capi/kesto_c.h says what
// each member does). The file is made beside the path and put in place only
// once it is complete and flushed: on every failure before that the file
// that stood there is as it was, and a file another program holds is never
// replaced.
//
// Returns a KestoCResult: KESTO_C_SUCCESS (1); KESTO_C_FIELD_MISMATCH,
// KESTO_C_TABLE_TOO_LARGE, KESTO_C_INVALID_OPTION, KESTO_C_INVALID_UTF8,
// KESTO_C_NULL_ARGUMENT, KESTO_C_NEGATIVE_COUNT (nothing written);
// KESTO_C_NOT_SAVED (the file cannot be written or put in place, or is
// held); KESTO_C_NO_MEMORY. Every result but the first raises one report
// (kesto::Raise, never a message box) that says why, with the path, the
// error code, errno and the step of a failed save; the thread's report is
// reset as the call begins. Nothing is thrown.
KESTO_API int WriteWorkbook(const char* path, const WorkbookTable& table, const KestoCWorkbookOptions* options,
                            WorkbookProgress progress = nullptr, void* context = nullptr);

}  // namespace kesto

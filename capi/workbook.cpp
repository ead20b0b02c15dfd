// The C interface's workbook writer: KestoCWriteWorkbook and
// KestoCWriteWorkbookCells over kesto::WriteWorkbook (workbook/writer.h),
// which checks every argument, option, text and cell itself (the
// interface's checks: nulls, negative counts, strict UTF-8, the options'
// size, flags and kinds) and raises the one report of a refusal or a
// failure, which this interface keeps as the thread's last (capi/messages.h).
// The path is UTF-8, as every string here, and turned into the system's
// form as the other calls' paths are.
#include <new>

#include "capi/kesto_c.h"
#include "capi/messages.h"
#include "workbook/writer.h"

namespace {

int Write(const char* function, const char* path, const char* const* fields, ptrdiff_t fieldCount,
          const char* const* values, const KestoCCell* cells, ptrdiff_t valueCount,
          const KestoCWorkbookOptions* options) noexcept {
    try {
        kesto::capi::CallScope scope;
        kesto::WorkbookTable table;
        table.fields = fields;
        table.fieldCount = fieldCount;
        table.values = values;
        table.cells = cells;
        table.valueCount = valueCount;
        table.caller = function;
        table.utf8Path = true;
        const int result = kesto::WriteWorkbook(path, table, options);
        scope.Finish(result);
        return result;
    } catch (...) {
        // Only the scope's own storage can fail here.
        kesto::capi::OwnReport own;
        own.result = KESTO_C_NO_MEMORY;
        kesto::capi::SetOwnReport(own);
        return KESTO_C_NO_MEMORY;
    }
}

}  // namespace

extern "C" {

int KestoCWriteWorkbook(const char* path, const char* const* fields, ptrdiff_t field_count, const char* const* values,
                        ptrdiff_t value_count, const KestoCWorkbookOptions* options) {
    // An empty table's values may be null: the writer then takes them as
    // texts all the same.
    static const char* const kNoValues[1] = {nullptr};
    return Write("KestoCWriteWorkbook", path, fields, field_count, values ? values : (value_count ? nullptr : kNoValues),
                 nullptr, value_count, options);
}

int KestoCWriteWorkbookCells(const char* path, const char* const* fields, ptrdiff_t field_count,
                             const KestoCCell* cells, ptrdiff_t cell_count, const KestoCWorkbookOptions* options) {
    static const KestoCCell kNoCells[1] = {};
    return Write("KestoCWriteWorkbookCells", path, fields, field_count, nullptr,
                 cells ? cells : (cell_count ? nullptr : kNoCells), cell_count, options);
}

}  // extern "C"

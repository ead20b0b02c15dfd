// The C interface's workbook writer: KestoCWriteWorkbook and
// KestoCWriteWorkbookCells over kesto::WriteWorkbook (workbook/writer.h),
// which checks every option, text and cell itself as it reads them (strict
// UTF-8, null elements, the options' size, flags and kinds, the cells'
// kinds and numbers) and raises the one report of a refusal or a failure,
// which this interface keeps as the thread's last (capi/messages.h). The
// counts, the arrays and the path are checked here first, as every
// function of the interface checks them.
// The path is UTF-8, as every string here, and turned into the system's
// form as the other calls' paths are.
#include <new>
#include <string>

#include "capi/kesto_c.h"
#include "capi/messages.h"
#include "workbook/writer.h"

namespace {

using kesto::capi::OwnReport;
using kesto::capi::SetOwnReport;

// The interface's own refusals of the arguments it reads no string of, as
// its other functions word them (counts first, then pointers, then the
// path); 0 when they are sound. The writer checks the same for its C++
// callers.
int Refusal(const char* function, const char* path, ptrdiff_t fieldCount, const void* fields, ptrdiff_t itemCount,
            const void* items, const char* itemsName) {
    OwnReport own;
    const std::string name = function;
    if (fieldCount < 0 || itemCount < 0) {
        own.result = KESTO_C_NEGATIVE_COUNT;
        own.text = fieldCount < 0 ? name + ": the count of fields is " + std::to_string(fieldCount)
                                  : name + ": the count of " + itemsName + " is " + std::to_string(itemCount);
    } else if (!fields && fieldCount > 0) {
        own.result = KESTO_C_NULL_ARGUMENT;
        own.text = name + ": fields is null, its count " + std::to_string(fieldCount);
    } else if (!items && itemCount > 0) {
        own.result = KESTO_C_NULL_ARGUMENT;
        own.text = name + ": " + itemsName + " is null, its count " + std::to_string(itemCount);
    } else if (!path) {
        own.result = KESTO_C_NULL_ARGUMENT;
        own.text = name + ": the path is null";
    }
    if (own.result) SetOwnReport(own);
    return own.result;
}

// Writes the table of texts (`values`) or of cells, `itemsName` naming
// them in the refusals.
int Write(const char* function, const char* path, const char* const* fields, ptrdiff_t fieldCount,
          const char* const* values, const KestoCCell* cells, ptrdiff_t valueCount, const char* itemsName,
          const KestoCWorkbookOptions* options) noexcept {
    try {
        kesto::capi::CallScope scope;
        const void* items = values ? static_cast<const void*>(values) : static_cast<const void*>(cells);
        if (const int refused = Refusal(function, path, fieldCount, fields, valueCount, items, itemsName)) {
            scope.Finish(refused);
            return refused;
        }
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
        OwnReport own;
        own.result = KESTO_C_NO_MEMORY;
        SetOwnReport(own);
        return KESTO_C_NO_MEMORY;
    }
}

}  // namespace

extern "C" {

int KestoCWriteWorkbook(const char* path, const char* const* fields, ptrdiff_t field_count, const char* const* values,
                        ptrdiff_t value_count, const KestoCWorkbookOptions* options) {
    // An empty table's values may be null: they are texts all the same.
    static const char* const kNoValues[1] = {nullptr};
    return Write("KestoCWriteWorkbook", path, fields, field_count, values || value_count ? values : kNoValues, nullptr,
                 value_count, "values", options);
}

int KestoCWriteWorkbookCells(const char* path, const char* const* fields, ptrdiff_t field_count,
                             const KestoCCell* cells, ptrdiff_t cell_count, const KestoCWorkbookOptions* options) {
    static const KestoCCell kNoCells[1] = {};
    return Write("KestoCWriteWorkbookCells", path, fields, field_count, nullptr, cells || cell_count ? cells : kNoCells,
                 cell_count, "cells", options);
}

}  // extern "C"

// The spreadsheet program's automation members that the workbook export
// calls, as typed operations on dispatch drivers (their DISPIDs and the
// program id: dispid.h).
#pragma once

#include "excel/dispid.h"
#include "platform/detail/dispatch.h"

namespace kesto::excel {

// The one missing-argument value (VT_ERROR, DISP_E_PARAMNOTFOUND) that
// stands for every omitted argument. It is a static object of the library:
// made at load, cleared at unload.
const VARIANT& MissingArgument();

// Every member raises COleException or COleDispatchException when the call
// fails. A dispatch result is a new reference that the caller owns.

class CExcelApplication : public COleDispatchDriver {
public:
    LPDISPATCH GetWorkbooks();
    void SetVisible(BOOL visible);
};

class CExcelWorkbooks : public COleDispatchDriver {
public:
    LPDISPATCH Add(const VARIANT& templateName);
};

class CExcelWorkbook : public COleDispatchDriver {
public:
    LPDISPATCH GetWorksheets();
    void SaveAs(const VARIANT& fileName, const VARIANT& fileFormat, const VARIANT& password,
                const VARIANT& writeResPassword, const VARIANT& readOnlyRecommended, const VARIANT& createBackup,
                LONG accessMode, const VARIANT& conflictResolution, const VARIANT& addToMru,
                const VARIANT& textCodepage, const VARIANT& textVisualLayout);
    void SetSaved(BOOL saved);
    void Close(const VARIANT& saveChanges, const VARIANT& fileName, const VARIANT& routeWorkbook);
};

class CExcelWorksheets : public COleDispatchDriver {
public:
    LPDISPATCH GetItem(const VARIANT& index);
};

class CExcelWorksheet : public COleDispatchDriver {
public:
    LPDISPATCH GetCells();
    LPDISPATCH GetColumns();
};

class CExcelRange : public COleDispatchDriver {
public:
    // The cell (row, column) of a cell range, or column n of a column range
    // (column omitted). The VARIANT holds the range's dispatch.
    VARIANT GetItem(const VARIANT& row, const VARIANT& column);
    void SetItem(const VARIANT& row, const VARIANT& column, const VARIANT& value);
    void SetNumberFormat(const VARIANT& format);
    void SetColumnWidth(const VARIANT& width);
    VARIANT BorderAround(const VARIANT& lineStyle, LONG weight, LONG colorIndex, const VARIANT& color);
};

}  // namespace kesto::excel

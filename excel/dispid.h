// The spreadsheet program's program id and the DISPIDs of the members the
// workbook export calls: the drivers of automation.h call them, and the
// built-in server (spreadsheet/, Linux) answers to them. They live here and
// nowhere else.
#pragma once

#include "platform/dispatch.h"

namespace kesto::excel {

// The program id the export starts.
constexpr LPCWSTR kProgId = _T("Excel.Application");

namespace dispid {
constexpr DISPID kWorkbooks = 572;     // Application, get
constexpr DISPID kVisible = 558;       // Application, put
constexpr DISPID kAdd = 181;           // Workbooks, method
constexpr DISPID kWorksheets = 494;    // Workbook, get
constexpr DISPID kSaveAs = 284;        // Workbook, method
constexpr DISPID kSaved = 298;         // Workbook, put
constexpr DISPID kClose = 277;         // Workbook, method
constexpr DISPID kItem = 170;          // Worksheets get; Range get and put
constexpr DISPID kCells = 238;         // Worksheet, get
constexpr DISPID kColumns = 241;       // Worksheet, get
constexpr DISPID kNumberFormat = 193;  // Range, put
constexpr DISPID kColumnWidth = 242;   // Range, put
constexpr DISPID kBorderAround = 1067; // Range, method
}  // namespace dispid

}  // namespace kesto::excel

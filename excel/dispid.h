// The spreadsheet program's program id and the DISPIDs of the members the
// workbook export calls: the drivers of automation.h call them, and the
// built-in server (spreadsheet/, Linux) answers to them. They live here and
// nowhere else.
#pragma once

#include "frame/facts.h"
#include "platform/dispatch.h"

namespace kesto::excel {

// The program id the export starts (the name that frame/facts.h gives the
// library's hosts).
// (_T pastes its argument as it stands: the name is expanded first.)
#define KESTO_WIDE_TEXT(text) _T(text)
constexpr LPCWSTR kProgId = KESTO_WIDE_TEXT(KESTO_WORKBOOK_SERVER);
#undef KESTO_WIDE_TEXT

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

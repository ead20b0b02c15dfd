// The workbook export: KestoExportToExcel.
//
// The table is checked before anything is started. COM is then initialised
// for the length of the call and undone on every way out; the spreadsheet
// program is driven by the members in automation.h in a fixed order: the
// sheet formatted as text before any value, captions in row 1, one record a
// row below, the column widths, the borders, and a save unless another
// program holds the target (then a message says so and the call returns
// -100, the workbook closed unsaved as usual). Any exception of the
// automation ends the call with -100, with nothing more sent to the program,
// except that a failed save still closes a workbook that is not shown.
#include <algorithm>

#include "excel/automation.h"
#include "frame/app.h"
#include "frame/facts.h"
#include "frame/kesto.h"
#include "platform/detail/msgbox.h"
#include "platform/detail/winapi.h"

namespace {

using namespace kesto::excel;

// Results.
constexpr int kDone = 0;
constexpr int kMismatch = -1;
constexpr int kTooLarge = -2;
constexpr int kNoCom = -3;
constexpr int kNoServer = -4;
constexpr int kAutomationFailed = -100;
// Not saved because another program holds the target: no save either.
constexpr int kTargetInUse = -100;

// Limits of the table, and the width table's size.
constexpr int kMaxColumns = KESTO_WORKBOOK_MAX_COLUMNS;
constexpr INT_PTR kMaxRecords = KESTO_WORKBOOK_MAX_RECORDS;
static_assert(kMaxColumns == 512 && kMaxRecords == 64000);
// A given width of exactly this leaves its field out of the sheet.
constexpr int kLeftOut = -1;
// Computed and given widths above this are set as this.
constexpr int kWidthCap = 20;

// The border drawn around each cell: continuous line, thin, colour index 1,
// colour 0.
constexpr LONG kLineContinuous = 1;
constexpr LONG kWeightThin = 2;
constexpr LONG kColorIndexBlack = 1;
constexpr ULONG kColorBlack = 0;

// SaveAs's access mode.
constexpr LONG kAccessMode = 0;

constexpr LPCWSTR kSheetName = _T("sheet1");
constexpr LPCWSTR kTextFormat = _T("@");

constexpr LPCWSTR kMismatchMessage = _T("字段数与值数目不是一一对应!");
constexpr LPCWSTR kTooLargeMessage = _T("列数必须小于512,行数必须小于64000");
constexpr LPCWSTR kNoComMessage = _T("初始化COM支持库失败!");
constexpr LPCWSTR kNoServerMessage = _T("创建Excel服务失败!");
constexpr LPCWSTR kInUseFormat = _T("文件%s可能正被其它程序使用。保存失败！");
constexpr LPCWSTR kInUseCaption = _T("Kesto");

COleVariant Number(int value) { return COleVariant(static_cast<LONG>(value)); }

// The dispatch that a Range Item result holds, taken over. A result that
// holds none fails the call (the program gives one for every valid index).
LPDISPATCH TakeDispatch(VARIANT value) {
    if (value.vt != VT_DISPATCH || !value.pdispVal) {
        VariantClear(&value);
        AfxThrowOleException(DISP_E_TYPEMISMATCH);
    }
    return value.pdispVal;
}

void Discard(VARIANT value) { VariantClear(&value); }

// Shows one of the export's OK boxes, and returns `result`.
int Refuse(int id, LPCWSTR text, int result, SCODE code = S_OK) {
    KestoMessageInfo report{};
    report.id = id;
    report.text = text;
    report.style = MB_OK;
    report.result = result;
    report.code = code;
    kesto::Raise(report, true);
    return result;
}

// Tells a host that listens why the automation failed, as the server said
// it: its description and error code, and, for a save of the built-in
// server, the step that failed and its errno. No box is shown.
int ReportFailure(SCODE code, LPCWSTR description) {
    KestoMessageInfo report{};
    report.id = KESTO_MESSAGE_AUTOMATION_FAILED;
    report.result = kAutomationFailed;
    report.text = description;
    report.code = code;
    if (KESTO_IS_SAVE_FAILURE_CODE(code)) {
        report.step = KESTO_SAVE_FAILURE_STEP(code);
        report.error = KESTO_SAVE_FAILURE_ERRNO(code);
    }
    kesto::Raise(report, false);
    return kAutomationFailed;
}

// Whether another program holds the target: only a sharing or lock
// violation on an exclusive open says so. Any other failure to open it (no
// such file, a folder that does not exist, no access, a name too long) is
// left to the save, which fails where the file cannot be written.
bool TargetInUse(LPCWSTR path) {
    HANDLE file = CreateFileW(path, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                              nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        return error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION;
    }
    CloseHandle(file);
    return false;
}

// Closes the workbook after a failed save; a failure of the close itself
// changes nothing (the call fails either way).
void CloseUnsaved(CExcelWorkbook& workbook, const VARIANT& missing) {
    try {
        workbook.Close(missing, missing, missing);
    } catch (...) {
    }
}

// Everything that talks to the program, under one handler.
int FillWorkbook(LPCWSTR path, const CStringArray& fields, const CStringArray& values, int columns, int records,
                 const int* widths, int show, int border) {
    try {
        CExcelApplication application;
        CExcelWorkbooks workbooks;
        CExcelWorkbook workbook;
        CExcelWorksheets worksheets;
        CExcelWorksheet worksheet;
        CExcelRange range;
        CExcelRange column;
        COleException notStarted;
        if (!application.CreateDispatch(kProgId, &notStarted))
            return Refuse(KESTO_MESSAGE_NO_SERVER, kNoServerMessage, kNoServer, notStarted.m_sc);
        const VARIANT& missing = MissingArgument();

        workbooks.AttachDispatch(application.GetWorkbooks());
        workbook.AttachDispatch(workbooks.Add(missing));
        worksheets.AttachDispatch(workbook.GetWorksheets());
        worksheet.AttachDispatch(worksheets.GetItem(COleVariant(kSheetName)));
        range.AttachDispatch(worksheet.GetCells());
        // Every cell is text before any value arrives, so that digits keep
        // their leading zeros.
        range.SetNumberFormat(COleVariant(kTextFormat));

        int table[kMaxColumns];
        const bool given = widths != nullptr;
        for (int i = 0; i < columns; ++i) table[i] = given ? widths[i] : 0;

        CString text;
        int out = 0;
        for (int i = 0; i < columns; ++i) {
            if (table[i] == kLeftOut) continue;
            text = fields.GetAt(i);
            if (!given) table[i] = text.GetLength();
            ++out;
            range.SetItem(Number(1), Number(out), COleVariant(text));
        }
        for (int r = 0; r < records; ++r) {
            out = 0;
            for (int i = 0; i < columns; ++i) {
                if (table[i] == kLeftOut) continue;
                text = values.GetAt(static_cast<INT_PTR>(r) * columns + i);
                if (!given && text.GetLength() > table[i]) table[i] = text.GetLength();
                ++out;
                range.SetItem(Number(r + 2), Number(out), COleVariant(text));
            }
        }

        range.AttachDispatch(worksheet.GetColumns());
        out = 0;
        for (int i = 0; i < columns; ++i) {
            if (table[i] == kLeftOut) continue;
            ++out;
            column.AttachDispatch(TakeDispatch(range.GetItem(Number(out), missing)));
            column.SetColumnWidth(Number(std::min(table[i], kWidthCap)));
        }

        if (border == 1) {
            // The block counts every field, left-out ones included.
            CExcelRange borderRange;
            CExcelRange cell;
            borderRange.AttachDispatch(worksheet.GetCells());
            const COleVariant lineStyle(kLineContinuous);
            const COleVariant color(static_cast<LONG>(kColorBlack), VT_UI4);
            for (int c = 1; c <= columns; ++c) {
                for (int row = 1; row <= records + 1; ++row) {
                    cell.AttachDispatch(TakeDispatch(borderRange.GetItem(Number(row), Number(c))));
                    Discard(cell.BorderAround(lineStyle, kWeightThin, kColorIndexBlack, color));
                    cell.ReleaseDispatch();
                }
            }
            borderRange.ReleaseDispatch();
        }

        if (show) application.SetVisible(TRUE);

        // A workbook that is not saved because the file is in use is a
        // failed export: the host must not take it for saved.
        int result = kDone;
        if (TargetInUse(path)) {
            CString message;
            message.Format(kInUseFormat, path);
            KestoMessageInfo report{};
            report.id = KESTO_MESSAGE_TARGET_IN_USE;
            report.result = kTargetInUse;
            report.caption = kInUseCaption;
            report.text = message;
            report.style = MB_ICONERROR | MB_OK;
            report.path = path;
            report.code = ERROR_SHARING_VIOLATION;
            kesto::Raise(report, true);
            result = kTargetInUse;
        } else {
            try {
                workbook.SaveAs(COleVariant(path), missing, missing, missing, missing, missing, kAccessMode, missing,
                                missing, missing, missing);
                workbook.SetSaved(TRUE);
            } catch (...) {
                // A failed save still closes the workbook when it is not
                // shown, as every other way through does, so that no unseen
                // program is left holding it; the result stays -100.
                if (!show) CloseUnsaved(workbook, missing);
                throw;
            }
        }

        if (!show) workbook.Close(missing, missing, missing);

        range.ReleaseDispatch();
        column.ReleaseDispatch();
        worksheet.ReleaseDispatch();
        worksheets.ReleaseDispatch();
        workbook.ReleaseDispatch();
        workbooks.ReleaseDispatch();
        application.ReleaseDispatch();
        return result;
    } catch (const COleDispatchException& e) {
        // The drivers and variants are gone by now, each reference let go.
        return ReportFailure(e.m_scError, e.m_strDescription);
    } catch (const COleException& e) {
        return ReportFailure(e.m_sc, nullptr);
    } catch (const CMemoryException&) {
        return ReportFailure(E_OUTOFMEMORY, nullptr);
    } catch (...) {
        return ReportFailure(E_FAIL, nullptr);
    }
}

}  // namespace

extern "C" KESTO_API int KESTO_CALL KestoExportToExcel(LPCWSTR path, CStringArray* fields, CStringArray* values,
                                                       void* /*unused*/, int* widths, int show, int border) {
    AFX_MANAGE_STATE(AfxGetStaticModuleState());
    kesto::ResetReport();
    if (!path || !fields || !values) return kMismatch;

    const int columns = static_cast<int>(fields->GetSize());
    const INT_PTR count = values->GetSize();
    // A table without fields has no record count: refused like a mismatch.
    if (columns == 0 || count % columns != 0) return Refuse(KESTO_MESSAGE_FIELD_MISMATCH, kMismatchMessage, kMismatch);
    // The record limit is checked on the full quotient, before it is cut to
    // an int; a field count beyond an int's range is above the limit too.
    const INT_PTR records = count / columns;
    if (columns < 0 || columns > kMaxColumns || records > kMaxRecords)
        return Refuse(KESTO_MESSAGE_TABLE_TOO_LARGE, kTooLargeMessage, kTooLarge);

    HRESULT hr = CoInitialize(nullptr);
    if (hr != S_OK && hr != S_FALSE) return Refuse(KESTO_MESSAGE_NO_COM, kNoComMessage, kNoCom, hr);
    int result = FillWorkbook(path, *fields, *values, columns, static_cast<int>(records), widths, show, border);
    CoUninitialize();
    return result;
}

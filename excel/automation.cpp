/*
 * Turns typed C++ calls into IDispatch calls through COleDispatchDriver::InvokeHelper, choosing
 * for each the DISPID, the kind of call (get, put or method), the result type and a parameter
 * table. The objects chain: the application gives the workbooks, Add a workbook, that its
 * worksheets, and a worksheet the ranges that take values and formats. Each step needs a driver
 * already attached to the dispatch the step before returned. No driver here keeps state of its own
 * between calls.
 */
#include "excel/automation.h"

namespace kesto::excel {

namespace {

// Built at load and cleared by its destructor at unload.
const COleVariant g_missing(DISP_E_PARAMNOTFOUND, VT_ERROR);

// One byte per argument, in order; adjacent VTS_ literals join into one table. InvokeHelper reads
// its variable arguments by these bytes, so the compiler catches no mismatch: VTS_VARIANT needs
// the address of a VARIANT, VTS_I4 and VTS_BOOL a plain value.
const BYTE kNoParams[] = VTS_NONE;
const BYTE kOneVariant[] = VTS_VARIANT;
const BYTE kTwoVariants[] = VTS_VARIANT VTS_VARIANT;
const BYTE kThreeVariants[] = VTS_VARIANT VTS_VARIANT VTS_VARIANT;
const BYTE kBool[] = VTS_BOOL;
const BYTE kBorderAround[] = VTS_VARIANT VTS_I4 VTS_I4 VTS_VARIANT;
// Eleven arguments: six variants, the LONG access mode, then four variants.
const BYTE kSaveAs[] = VTS_VARIANT VTS_VARIANT VTS_VARIANT VTS_VARIANT VTS_VARIANT VTS_VARIANT VTS_I4 VTS_VARIANT
    VTS_VARIANT VTS_VARIANT VTS_VARIANT;

}  // namespace

const VARIANT& MissingArgument() { return g_missing; }

LPDISPATCH CExcelApplication::GetWorkbooks() {
    LPDISPATCH result = nullptr;
    InvokeHelper(dispid::kWorkbooks, DISPATCH_PROPERTYGET, VT_DISPATCH, &result, kNoParams);
    return result;
}

// InvokeHelper converts the BOOL to a VARIANT_BOOL, so TRUE travels as -1.
void CExcelApplication::SetVisible(BOOL visible) {
    InvokeHelper(dispid::kVisible, DISPATCH_PROPERTYPUT, VT_EMPTY, nullptr, kBool, visible);
}

LPDISPATCH CExcelWorkbooks::Add(const VARIANT& templateName) {
    LPDISPATCH result = nullptr;
    InvokeHelper(dispid::kAdd, DISPATCH_METHOD, VT_DISPATCH, &result, kOneVariant, &templateName);
    return result;
}

LPDISPATCH CExcelWorkbook::GetWorksheets() {
    LPDISPATCH result = nullptr;
    InvokeHelper(dispid::kWorksheets, DISPATCH_PROPERTYGET, VT_DISPATCH, &result, kNoParams);
    return result;
}

void CExcelWorkbook::SaveAs(const VARIANT& fileName, const VARIANT& fileFormat, const VARIANT& password,
                            const VARIANT& writeResPassword, const VARIANT& readOnlyRecommended,
                            const VARIANT& createBackup, LONG accessMode, const VARIANT& conflictResolution,
                            const VARIANT& addToMru, const VARIANT& textCodepage, const VARIANT& textVisualLayout) {
    InvokeHelper(dispid::kSaveAs, DISPATCH_METHOD, VT_EMPTY, nullptr, kSaveAs, &fileName, &fileFormat, &password,
                 &writeResPassword, &readOnlyRecommended, &createBackup, accessMode, &conflictResolution, &addToMru,
                 &textCodepage, &textVisualLayout);
}

// TRUE marks the workbook as unchanged, so a later Close that omits saveChanges has nothing to ask
// about.
void CExcelWorkbook::SetSaved(BOOL saved) {
    InvokeHelper(dispid::kSaved, DISPATCH_PROPERTYPUT, VT_EMPTY, nullptr, kBool, saved);
}

void CExcelWorkbook::Close(const VARIANT& saveChanges, const VARIANT& fileName, const VARIANT& routeWorkbook) {
    InvokeHelper(dispid::kClose, DISPATCH_METHOD, VT_EMPTY, nullptr, kThreeVariants, &saveChanges, &fileName,
                 &routeWorkbook);
}

LPDISPATCH CExcelWorksheets::GetItem(const VARIANT& index) {
    LPDISPATCH result = nullptr;
    InvokeHelper(dispid::kItem, DISPATCH_PROPERTYGET, VT_DISPATCH, &result, kOneVariant, &index);
    return result;
}

LPDISPATCH CExcelWorksheet::GetCells() {
    LPDISPATCH result = nullptr;
    InvokeHelper(dispid::kCells, DISPATCH_PROPERTYGET, VT_DISPATCH, &result, kNoParams);
    return result;
}

LPDISPATCH CExcelWorksheet::GetColumns() {
    LPDISPATCH result = nullptr;
    InvokeHelper(dispid::kColumns, DISPATCH_PROPERTYGET, VT_DISPATCH, &result, kNoParams);
    return result;
}

// The result is a plain VARIANT with no destructor: the caller must clear it or take over its
// dispatch, as TakeDispatch in the export does.
VARIANT CExcelRange::GetItem(const VARIANT& row, const VARIANT& column) {
    VARIANT result;
    VariantInit(&result);
    InvokeHelper(dispid::kItem, DISPATCH_PROPERTYGET, VT_VARIANT, &result, kTwoVariants, &row, &column);
    return result;
}

// In a property put the last argument is the new value and those before it are indexes, so value
// must stay last.
void CExcelRange::SetItem(const VARIANT& row, const VARIANT& column, const VARIANT& value) {
    InvokeHelper(dispid::kItem, DISPATCH_PROPERTYPUT, VT_EMPTY, nullptr, kThreeVariants, &row, &column, &value);
}

void CExcelRange::SetNumberFormat(const VARIANT& format) {
    InvokeHelper(dispid::kNumberFormat, DISPATCH_PROPERTYPUT, VT_EMPTY, nullptr, kOneVariant, &format);
}

void CExcelRange::SetColumnWidth(const VARIANT& width) {
    InvokeHelper(dispid::kColumnWidth, DISPATCH_PROPERTYPUT, VT_EMPTY, nullptr, kOneVariant, &width);
}

// weight and colorIndex are both LONG, so swapping them would still compile. The caller clears the
// returned VARIANT.
VARIANT CExcelRange::BorderAround(const VARIANT& lineStyle, LONG weight, LONG colorIndex, const VARIANT& color) {
    VARIANT result;
    VariantInit(&result);
    InvokeHelper(dispid::kBorderAround, DISPATCH_METHOD, VT_VARIANT, &result, kBorderAround, &lineStyle, weight,
                 colorIndex, &color);
    return result;
}

}  // namespace kesto::excel

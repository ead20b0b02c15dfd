// The spreadsheet server's automation objects, answering to the DISPIDs of
// excel/dispid.h:
//
//   Application  Workbooks (get), Visible (put)
//   Workbooks    Add (method)
//   Workbook     Worksheets (get), SaveAs (method), Saved (put), Close
//                (method)
//   Worksheets   Item (get: a name, matched ignoring case, or a number)
//   Worksheet    Cells (get), Columns (get)
//   Range        Item (get and put), NumberFormat (put), ColumnWidth
//                (put), BorderAround (method)
//
// Any other DISPID or invoke kind, a wrong argument count or type, or an
// index outside the sheet makes the call fail. Each object holds what it
// works on through shared ownership, so it stays valid whatever order
// references are let go in; a workbook that was closed refuses every call.
#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <stdexcept>
#include <vector>

#include "excel/dispid.h"
#include "frame/facts.h"
#include "platform/detail/dispatchobject.h"
#include "platform/posix/errors.h"
#include "spreadsheet/server.h"
#include "spreadsheet/sheet.h"
#include "spreadsheet/xlsx.h"

namespace kesto::spreadsheet {

namespace {

namespace dispid = kesto::excel::dispid;

// The code this server's own errors carry.
constexpr SCODE kServerError = KESTO_HRESULT(0x800A03ECu);
constexpr LPCWSTR kSource = _T("Spreadsheet");

// Excel-style constants the members take.
constexpr LONG kLineContinuous = 1, kLineDash = -4115, kLineDashDot = 4, kLineDashDotDot = 5, kLineDot = -4118,
               kLineDouble = -4119, kLineSlantDashDot = 13, kLineNone = -4142;
constexpr LONG kWeightHairline = 1, kWeightThin = 2, kWeightMedium = -4138, kWeightThick = 4;
// Either value makes DrawBorderAround leave the edge in the colour that a new Edge starts with.
// Other indexes must lie within the palette, from 1 to 56.
constexpr LONG kColourIndexAutomatic = -4105, kColourIndexNone = -4142;

// The 56 colours of the default palette, by colour index from 1 (RGB).
constexpr uint32_t kPalette[56] = {
    0x000000, 0xFFFFFF, 0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00, 0xFF00FF, 0x00FFFF, 0x800000, 0x008000,
    0x000080, 0x808000, 0x800080, 0x008080, 0xC0C0C0, 0x808080, 0x9999FF, 0x993366, 0xFFFFCC, 0xCCFFFF,
    0x660066, 0xFF8080, 0x0066CC, 0xCCCCFF, 0x000080, 0xFF00FF, 0xFFFF00, 0x00FFFF, 0x800080, 0x800000,
    0x008080, 0x0000FF, 0x00CCFF, 0xCCFFFF, 0xCCFFCC, 0xFFFF99, 0x99CCFF, 0xFF99CC, 0xCC99FF, 0xFFCC99,
    0x3366FF, 0x33CCCC, 0x99CC00, 0xFFCC00, 0xFF9900, 0xFF6600, 0x666699, 0x969696, 0x003366, 0x339966,
    0x003300, 0x333300, 0x993300, 0x993366, 0x333399, 0x333333,
};

// ---- the data behind the objects ------------------------------------------

struct WorkbookData {
    // Sheets are shared, so a range or worksheet object keeps its sheet alive by itself. The
    // position in this vector plus one is the number that Worksheets.Item takes.
    std::vector<std::shared_ptr<Sheet>> sheets;
    // A new workbook counts as saved. Each successful change made through a range clears the flag,
    // a successful SaveAs sets it, and a put of Saved overrides it either way.
    bool saved = true;
    // Set by Close and not reset here. The flag sits in the shared data rather than in the
    // workbook object, so worksheets and ranges handed out earlier see the closing too and refuse
    // their next call.
    bool closed = false;
};

// Shared by the application, workbooks and workbook objects. The list holds a reference to each
// open workbook, so one whose objects have all been released stays open until Close takes it out
// or this data goes. WorkbookData has no pointer back, which keeps the ownership free of cycles.
struct ApplicationData {
    std::vector<std::shared_ptr<WorkbookData>> workbooks;
    bool visible = false;
};

// ---- reading arguments ---------------------------------------------------------

// How a member's call is checked: its invoke kind and its argument counts.
struct Call {
    // These are Invoke's own parameters, borrowed for the length of one call. The params, result,
    // exception and argError pointers may each be null, and the helpers below test for that or
    // pass the pointer on.
    WORD flags;
    DISPPARAMS* params;
    VARIANT* result;
    EXCEPINFO* exception;
    UINT* argError;

    UINT count() const { return params ? params->cArgs : 0; }
    // Argument `i` in the caller's order; missing when not given.
    const VARIANT& arg(UINT i) const {
        // A static, so that the reference arg returns stays valid after the call. It has the form
        // in which automation callers themselves pass an omitted optional argument, so IsMissing
        // covers both an argument left out and one that is not there at all.
        static const VARIANT kMissing = [] {
            VARIANT v;
            VariantInit(&v);
            v.vt = VT_ERROR;
            v.scode = DISP_E_PARAMNOTFOUND;
            return v;
        }();
        return i < count() ? DispatchObject::Arg(*params, i) : kMissing;
    }
    // Invoke's argument array runs backwards, so the caller's index is turned round before it is
    // reported: with three arguments, a wrong first one (i = 0) is reported as 2 and a wrong last
    // one as 0. The argument must have been given, as an index past the count would wrap below
    // zero.
    HRESULT Mismatch(UINT i) const {
        if (argError) *argError = count() - 1 - i;
        return DISP_E_TYPEMISMATCH;
    }
    HRESULT Error(LPCWSTR description) const {
        return DispatchObject::Raise(exception, kSource, description, kServerError);
    }
    // Checks the kind (get, put or method) and the argument count; a put's
    // value is named DISPID_PROPERTYPUT and counted among `max`.
    HRESULT Check(WORD kind, UINT min, UINT max) const {
        // One matching bit is enough, because automation callers may set the method and get bits
        // together for the same call.
        if (!(flags & kind)) return DISP_E_MEMBERNOTFOUND;
        UINT named = params ? params->cNamedArgs : 0;
        if (kind == DISPATCH_PROPERTYPUT) {
            // The test on named comes first for a reason: with null params it is 0, so the
            // function returns before params is read.
            if (named != 1 || params->rgdispidNamedArgs[0] != DISPID_PROPERTYPUT) return DISP_E_PARAMNOTOPTIONAL;
        } else if (named != 0) {
            return DISP_E_NONAMEDARGS;
        }
        // The value of a put is in this count, so a put to Item asks for 2 to 3 arguments where a
        // get asks for 1 to 2.
        if (count() < min || count() > max) return DISP_E_BADPARAMCOUNT;
        return S_OK;
    }
    // Takes over the caller's reference to the object: it goes into the result, or is released
    // when the caller of Invoke wants no result. The callers can therefore pass a new object
    // straight in and must not release it themselves. VariantClear frees what the result held
    // before, so the result must be an initialised VARIANT.
    HRESULT ReturnDispatch(IDispatch* object) const {
        if (result) {
            VariantClear(result);
            result->vt = VT_DISPATCH;
            result->pdispVal = object;
        } else {
            object->Release();
        }
        return S_OK;
    }
};

// A whole number in a VARIANT (integers, and doubles that are whole).
bool ToLong(const VARIANT& v, LONG& out) {
    switch (v.vt) {
    case VT_I4: out = v.lVal; return true;
    case VT_INT: out = v.intVal; return true;
    case VT_I2: out = v.iVal; return true;
    case VT_UI1: out = v.bVal; return true;
    case VT_UI4:
        // A value above INT32_MAX would turn negative in a LONG, so it is refused. The border
        // colour, which may come as VT_UI4, is read without this function for that reason.
        if (v.ulVal > INT32_MAX) return false;
        out = static_cast<LONG>(v.ulVal);
        return true;
    case VT_R8:
        // Written as a negated range test so that a NaN, for which both comparisons are false, is
        // refused as well. The test has to come before the conversion, since lround has no defined
        // result for a value that does not fit.
        if (!(v.dblVal >= INT32_MIN && v.dblVal <= INT32_MAX)) return false;
        out = static_cast<LONG>(std::lround(v.dblVal));
        return true;
    default: return false;
    }
}

bool ToDouble(const VARIANT& v, double& out) {
    // Doubles are taken here and not through ToLong, which would lose the fraction of a width such
    // as 8.43. Infinities and NaN are refused, though out has been written by then, so callers
    // must go by the return value.
    if (v.vt == VT_R8) {
        out = v.dblVal;
        return std::isfinite(out);
    }
    LONG n;
    if (!ToLong(v, n)) return false;
    out = n;
    return true;
}

bool ToBool(const VARIANT& v, bool& out) {
    if (v.vt == VT_BOOL) {
        // Compared with VARIANT_FALSE because VARIANT_TRUE is -1: a caller that stores 1 in
        // boolVal still means true.
        out = v.boolVal != VARIANT_FALSE;
        return true;
    }
    LONG n;
    if (!ToLong(v, n)) return false;
    out = n != 0;
    return true;
}

// ---- the one Invoke ------------------------------------------------------------

// The base of every object of this server, with the one Invoke they share:
// arguments in a form no caller may send are refused (E_INVALIDARG), a
// workbook that was closed refuses every call of its objects, and nothing a
// member raises leaves Invoke: exhausted memory is E_OUTOFMEMORY, anything
// else E_UNEXPECTED. Each object answers its members in its Member(), and
// says in Closed() whether its workbook was closed (both found at compile
// time: Invoke runs once a cell).
template <typename Object>
class ServerObject : public DispatchObject {
public:
    HRESULT STDMETHODCALLTYPE Invoke(DISPID member, REFIID riid, LCID, WORD flags, DISPPARAMS* params,
                                     VARIANT* result, EXCEPINFO* exception, UINT* argError) final {
        if (!IsNullIid(riid)) return DISP_E_UNKNOWNINTERFACE;
        if (params && ((params->cArgs > 0 && !params->rgvarg) ||
                       (params->cNamedArgs > 0 && !params->rgdispidNamedArgs) || params->cNamedArgs > params->cArgs))
            return E_INVALIDARG;
        Call call{flags, params, result, exception, argError};
        Object& self = static_cast<Object&>(*this);
        try {
            if (self.Closed()) return call.Error(_T("The workbook has been closed."));
            return self.Member(member, call);
        } catch (const CMemoryException&) {
            return E_OUTOFMEMORY;
        } catch (const std::bad_alloc&) {
            return E_OUTOFMEMORY;
        } catch (const std::length_error&) {
            return E_OUTOFMEMORY;
        } catch (...) {
            return E_UNEXPECTED;
        }
    }

protected:
    // Lets a reference go, for a std::unique_ptr that holds a new object
    // until it is handed out.
    struct Releaser {
        void operator()(IDispatch* object) const { object->Release(); }
    };
    // An object without a workbook (the application, its workbooks).
    bool Closed() const { return false; }

private:
    // Whether `riid` is IID_NULL, all zeros.
    static bool IsNullIid(REFIID riid) {
        uint64_t half[2];
        std::memcpy(half, &riid, sizeof half);
        return (half[0] | half[1]) == 0;
    }
};

// ---- ranges ------------------------------------------------------------------

// The ranges this server hands out: one cell, or whole columns [first,
// last]. `columnItems` says how Item counts: by column (a Columns range)
// or by row and column (Cells, a cell).
struct Area {
    // Three forms occur. The default covers all columns of the sheet, Resolve makes a single
    // column with first equal to last, and it makes a single cell with a row from 1 and first
    // equal to last. Code that works on a cell may therefore use first alone once row is not 0.
    int32_t row = 0;  // 0: whole columns
    int32_t first = 1;
    int32_t last = kMaxColumns;
    bool columnItems = false;
};

class RangeObject : public ServerObject<RangeObject> {
    friend class ServerObject<RangeObject>;

public:
    RangeObject(std::shared_ptr<WorkbookData> book, std::shared_ptr<Sheet> sheet, Area area)
        : book_(std::move(book)), sheet_(std::move(sheet)), area_(area) {}

private:
    bool Closed() const { return book_->closed; }
    HRESULT Member(DISPID member, const Call& call) {
        switch (member) {
        case dispid::kItem: return (call.flags & DISPATCH_PROPERTYPUT) ? PutItem(call) : GetItem(call);
        case dispid::kNumberFormat: return PutNumberFormat(call);
        case dispid::kColumnWidth: return PutColumnWidth(call);
        case dispid::kBorderAround: return DrawBorderAround(call);
        default: return DISP_E_MEMBERNOTFOUND;
        }
    }

    // The cell or column that Item(a, b) names; an HRESULT on failure.
    HRESULT Resolve(const Call& call, Area& out) {
        const VARIANT& a = call.arg(0);
        const VARIANT& b = call.arg(1);
        LONG first, second;
        if (!ToLong(a, first)) return call.Mismatch(0);
        if (area_.columnItems) {
            if (!IsMissing(b)) return call.Mismatch(1);
            // Columns count from the start of this range: Item(3) of all columns is column 3, and
            // Item(2) of that range is column 4. The limit is the sheet and not the range. The sum
            // is made in 64 bits because first may be close to the ends of a LONG.
            int64_t column = static_cast<int64_t>(area_.first) + first - 1;
            if (column < 1 || column > kMaxColumns) return call.Error(_T("The column is outside the sheet."));
            out = Area{0, static_cast<int32_t>(column), static_cast<int32_t>(column), true};
            return S_OK;
        }
        int64_t row, column;
        // Whole columns start at row 1, so Cells.Item(2, 3) is row 2, column 3. For a cell at row
        // 5, column 2, Item(1, 1) is the cell itself and Item(2, 3) is row 6, column 4.
        int64_t top = area_.row ? area_.row : 1;
        if (IsMissing(b)) {
            // Item(n): the n-th cell, row by row, of the range's width.
            int64_t width = static_cast<int64_t>(area_.last) - area_.first + 1;
            // Needed before the division, which rounds towards zero: with first = 0 the remainder
            // would be -1 and name the column left of the range, which the checks below would
            // accept if the range starts at column 2 or later.
            if (first < 1) return call.Error(_T("The cell is outside the sheet."));
            // On Cells the width is kMaxColumns, so Item(kMaxColumns + 1) is the first cell of row
            // 2. On a single cell the width is 1, so Item(n) walks down its column: Item(2) of row
            // 5 is row 6.
            row = top + (first - 1) / width;
            column = area_.first + (first - 1) % width;
        } else {
            if (!ToLong(b, second)) return call.Mismatch(1);
            row = top + first - 1;
            column = static_cast<int64_t>(area_.first) + second - 1;
        }
        if (row < 1 || row > kMaxRows) return call.Error(_T("The row is outside the sheet."));
        if (column < 1 || column > kMaxColumns) return call.Error(_T("The column is outside the sheet."));
        out = Area{static_cast<int32_t>(row), static_cast<int32_t>(column), static_cast<int32_t>(column), false};
        return S_OK;
    }

    HRESULT GetItem(const Call& call) {
        HRESULT hr = call.Check(DISPATCH_PROPERTYGET, 1, 2);
        if (FAILED(hr)) return hr;
        Area target;
        hr = Resolve(call, target);
        if (FAILED(hr)) return hr;
        // The new range shares this one's workbook and sheet and copies just the area, so it
        // outlives the range it came from.
        return call.ReturnDispatch(new RangeObject(book_, sheet_, target));
    }

    HRESULT PutItem(const Call& call) {
        HRESULT hr = call.Check(DISPATCH_PROPERTYPUT, 2, 3);
        if (FAILED(hr)) return hr;
        // The value is the last argument; what comes before names the cell.
        const VARIANT& value = call.arg(call.count() - 1);
        Area target;
        hr = ResolveOne(call, target);
        if (FAILED(hr)) return hr;
        // Item of a Columns range resolves to a whole column, with row 0. It must stop here, as
        // the sheet counts its rows from 1.
        if (target.row == 0) return call.Error(_T("Only a cell takes a value here."));
        Refusal refusal;
        if (value.vt == VT_BSTR) {
            // The length comes from the BSTR's own count, so characters after an embedded null are
            // kept. A null BSTR is an empty string in automation, and SysStringLen gives 0 for it.
            refusal = sheet_->SetText(target.row, target.first, value.bstrVal, SysStringLen(value.bstrVal));
        } else if (value.vt == VT_EMPTY) {
            refusal = sheet_->SetText(target.row, target.first, nullptr, 0);
        } else {
            // Numbers, dates and booleans are refused rather than turned into text. The value is
            // the last argument in the caller's order, so the index reported is 0.
            return call.Mismatch(call.count() - 1);
        }
        if (refusal == Refusal::kTooLong) return call.Error(_T("The text is longer than a cell holds (32,767 characters)."));
        book_->saved = false;
        return S_OK;
    }

    // Item(a, b) = value, or Item(n) = value: the cell named by the
    // arguments before the value.
    HRESULT ResolveOne(const Call& call, Area& out) {
        // A shallow copy: the argument array still belongs to the caller, and moving the copy's
        // pointer leaves the caller's params as they were. PutItem has checked that there are at
        // least two arguments, so at least one is left.
        DISPPARAMS params = *call.params;
        // Drop the value (the first in Invoke's order) and resolve what is
        // left as a get would.
        params.rgvarg += 1;
        params.cArgs -= 1;
        params.cNamedArgs = 0;
        // No argError is passed on, because Mismatch would count within the shortened list: the
        // first of two remaining arguments would come out as 1, while its place in the caller's
        // array is 2.
        Call rest{call.flags, &params, nullptr, call.exception, nullptr};
        return Resolve(rest, out);
    }

    HRESULT PutNumberFormat(const Call& call) {
        HRESULT hr = call.Check(DISPATCH_PROPERTYPUT, 1, 1);
        if (FAILED(hr)) return hr;
        const VARIANT& value = call.arg(0);
        if (value.vt != VT_BSTR) return call.Mismatch(0);
        CString format(value.bstrVal ? value.bstrVal : _T(""));
        // A cell gets a format of its own, while a range of whole columns sets it for first to
        // last. On Cells, which has row 0, the format goes to every column of the sheet.
        if (area_.row) {
            if (sheet_->SetCellFormat(area_.row, area_.first, format) != Refusal::kNone)
                return call.Error(_T("There are too many different cell formats."));
        } else {
            sheet_->SetColumnsFormat(area_.first, area_.last, format);
        }
        book_->saved = false;
        return S_OK;
    }

    HRESULT PutColumnWidth(const Call& call) {
        HRESULT hr = call.Check(DISPATCH_PROPERTYPUT, 1, 1);
        if (FAILED(hr)) return hr;
        double width;
        if (!ToDouble(call.arg(0), width)) return call.Mismatch(0);
        if (!(width >= 0 && width <= kMaxColumnWidth))
            return call.Error(_T("A column width must be from 0 to 255."));
        // The row plays no part: on a single cell, first and last are both its column, so the
        // whole column takes the width.
        sheet_->SetColumnsWidth(area_.first, area_.last, width);
        book_->saved = false;
        return S_OK;
    }

    // BorderAround(LineStyle, Weight, ColorIndex, Color): the four sides of
    // a cell. Color, when given, wins over ColorIndex.
    HRESULT DrawBorderAround(const Call& call) {
        HRESULT hr = call.Check(DISPATCH_METHOD, 0, 4);
        if (FAILED(hr)) return hr;
        LONG lineStyle = kLineContinuous, weight = kWeightThin, colourIndex = kColourIndexAutomatic, colour = 0;
        bool hasColour = false;
        // The first three arguments are plain numbers whose defaults stay when they are omitted.
        // Colour is kept apart with a flag, because 0 is a valid colour (black) and could not
        // stand for "not given".
        LONG* targets[] = {&lineStyle, &weight, &colourIndex};
        for (UINT i = 0; i < 4; ++i) {
            const VARIANT& v = call.arg(i);
            if (IsMissing(v)) continue;
            LONG n;
            // The cast lets a large unsigned colour through as a negative number, which the range
            // check below refuses with a message about the colour instead of a type mismatch.
            if (v.vt == VT_UI4 && i == 3) n = static_cast<LONG>(v.ulVal);
            else if (!ToLong(v, n)) return call.Mismatch(i);
            if (i < 3) {
                *targets[i] = n;
            } else {
                colour = n;
                hasColour = true;
            }
        }
        Edge edge;
        if (!LineOf(lineStyle, weight, edge.line)) return call.Error(_T("The line style or weight is not known."));
        if (hasColour) {
            if (colour < 0 || colour > 0xFFFFFF) return call.Error(_T("The colour is not valid."));
            // A colour comes as blue, green, red from the high byte down.
            uint32_t bgr = static_cast<uint32_t>(colour);
            // The outer bytes change places and green stays: 0x0000FF, red as the caller writes
            // it, becomes 0xFF0000, and 0x112233 becomes 0x332211. The result has the byte order
            // of kPalette.
            edge.colour = (bgr & 0xFF) << 16 | (bgr & 0xFF00) | (bgr >> 16 & 0xFF);
        } else if (colourIndex >= 1 && colourIndex <= 56) {
            // Indexes start at 1 and the array at 0: colour index 3 reads entry 2, which is
            // 0xFF0000, red.
            edge.colour = kPalette[colourIndex - 1];
        } else if (colourIndex != kColourIndexAutomatic && colourIndex != kColourIndexNone) {
            return call.Error(_T("The colour index is not valid."));
        }
        // A whole column has no row to pass on. All arguments have been checked by this point, so
        // a wrong argument is reported ahead of a wrong range.
        if (area_.row == 0) return call.Error(_T("Borders are drawn around single cells only."));
        if (sheet_->BorderAround(area_.row, area_.first, edge) != Refusal::kNone)
            return call.Error(_T("There are too many different cell formats."));
        book_->saved = false;
        if (call.result) {
            VariantClear(call.result);
            call.result->vt = VT_BOOL;
            call.result->boolVal = VARIANT_TRUE;
        }
        return S_OK;
    }

    // The weight picks a column of the table and the style a row: a dash with the thick weight (w
    // = 3) gives kMediumDashed. The weight must be a known one even for styles whose four entries
    // are equal, such as double or none. On failure, line is left as it was.
    static bool LineOf(LONG lineStyle, LONG weight, uint8_t& line) {
        int w;
        switch (weight) {
        case kWeightHairline: w = 0; break;
        case kWeightThin: w = 1; break;
        case kWeightMedium: w = 2; break;
        case kWeightThick: w = 3; break;
        default: return false;
        }
        // By weight: hairline, thin, medium, thick (a style without a line
        // of some weight takes the nearest it has).
        static const struct { LONG style; uint8_t lines[4]; } kLines[] = {
            {kLineContinuous, {Line::kHair, Line::kThin, Line::kMedium, Line::kThick}},
            {kLineDash, {Line::kDashed, Line::kDashed, Line::kMediumDashed, Line::kMediumDashed}},
            {kLineDot, {Line::kDotted, Line::kDotted, Line::kDotted, Line::kDotted}},
            {kLineDashDot, {Line::kDashDot, Line::kDashDot, Line::kMediumDashDot, Line::kMediumDashDot}},
            {kLineDashDotDot,
             {Line::kDashDotDot, Line::kDashDotDot, Line::kMediumDashDotDot, Line::kMediumDashDotDot}},
            {kLineDouble, {Line::kDouble, Line::kDouble, Line::kDouble, Line::kDouble}},
            {kLineSlantDashDot, {Line::kSlantDashDot, Line::kSlantDashDot, Line::kSlantDashDot, Line::kSlantDashDot}},
            {kLineNone, {Line::kNone, Line::kNone, Line::kNone, Line::kNone}},
        };
        for (const auto& entry : kLines) {
            if (entry.style == lineStyle) {
                line = entry.lines[w];
                return true;
            }
        }
        return false;
    }

    std::shared_ptr<WorkbookData> book_;
    std::shared_ptr<Sheet> sheet_;
    Area area_;
};

// ---- worksheets ------------------------------------------------------------------

class WorksheetObject : public ServerObject<WorksheetObject> {
    friend class ServerObject<WorksheetObject>;

public:
    // Cells and Columns both give a range over the whole sheet. They differ in how its Item
    // counts, which is the one thing this object sets.
    WorksheetObject(std::shared_ptr<WorkbookData> book, std::shared_ptr<Sheet> sheet)
        : book_(std::move(book)), sheet_(std::move(sheet)) {}

private:
    bool Closed() const { return book_->closed; }
    HRESULT Member(DISPID member, const Call& call) {
        if (member != dispid::kCells && member != dispid::kColumns) return DISP_E_MEMBERNOTFOUND;
        HRESULT hr = call.Check(DISPATCH_PROPERTYGET, 0, 0);
        if (FAILED(hr)) return hr;
        Area all;
        all.columnItems = member == dispid::kColumns;
        return call.ReturnDispatch(new RangeObject(book_, sheet_, all));
    }

    std::shared_ptr<WorkbookData> book_;
    std::shared_ptr<Sheet> sheet_;
};

class WorksheetsObject : public ServerObject<WorksheetsObject> {
    friend class ServerObject<WorksheetsObject>;

public:
    explicit WorksheetsObject(std::shared_ptr<WorkbookData> book) : book_(std::move(book)) {}

private:
    bool Closed() const { return book_->closed; }
    HRESULT Member(DISPID member, const Call& call) {
        if (member != dispid::kItem) return DISP_E_MEMBERNOTFOUND;
        HRESULT hr = call.Check(DISPATCH_PROPERTYGET, 1, 1);
        if (FAILED(hr)) return hr;
        const VARIANT& which = call.arg(0);
        LONG index;
        if (which.vt == VT_BSTR) {
            for (const auto& sheet : book_->sheets) {
                if (sheet->name().CompareNoCase(which.bstrVal ? which.bstrVal : _T("")) == 0)
                    return call.ReturnDispatch(new WorksheetObject(book_, sheet));
            }
            return call.Error(_T("The workbook has no sheet of that name."));
        }
        if (!ToLong(which, index)) return call.Mismatch(0);
        if (index < 1 || static_cast<size_t>(index) > book_->sheets.size())
            return call.Error(_T("The workbook has no sheet of that number."));
        return call.ReturnDispatch(new WorksheetObject(book_, book_->sheets[index - 1]));
    }

    std::shared_ptr<WorkbookData> book_;
};

// ---- workbooks ---------------------------------------------------------------------

class WorkbookObject : public ServerObject<WorkbookObject> {
    friend class ServerObject<WorkbookObject>;

public:
    // The application's data is held along with the workbook so that Close can take the workbook
    // off the list, even after the caller has released the application object.
    WorkbookObject(std::shared_ptr<ApplicationData> app, std::shared_ptr<WorkbookData> book)
        : app_(std::move(app)), book_(std::move(book)) {}

private:
    bool Closed() const { return book_->closed; }
    HRESULT Member(DISPID member, const Call& call) {
        switch (member) {
        case dispid::kWorksheets: {
            HRESULT hr = call.Check(DISPATCH_PROPERTYGET, 0, 0);
            if (FAILED(hr)) return hr;
            return call.ReturnDispatch(new WorksheetsObject(book_));
        }
        case dispid::kSaveAs: return SaveAs(call);
        case dispid::kSaved: {
            HRESULT hr = call.Check(DISPATCH_PROPERTYPUT, 1, 1);
            if (FAILED(hr)) return hr;
            bool saved;
            if (!ToBool(call.arg(0), saved)) return call.Mismatch(0);
            book_->saved = saved;
            return S_OK;
        }
        case dispid::kClose: return Close(call);
        default: return DISP_E_MEMBERNOTFOUND;
        }
    }

    // SaveAs(Filename, FileFormat, Password, WriteResPassword,
    // ReadOnlyRecommended, CreateBackup, AccessMode, ConflictResolution,
    // AddToMru, TextCodepage, TextVisualLayout, Local): a file name, the
    // workbook format or omitted, an access mode or omitted; the rest
    // omitted.
    HRESULT SaveAs(const Call& call) {
        constexpr LONG kWorkbookFormat = 51;
        HRESULT hr = call.Check(DISPATCH_METHOD, 1, 12);
        if (FAILED(hr)) return hr;
        const VARIANT& name = call.arg(0);
        if (name.vt != VT_BSTR) return call.Mismatch(0);
        for (UINT i = 1; i < call.count(); ++i) {
            const VARIANT& v = call.arg(i);
            if (IsMissing(v)) continue;
            LONG n;
            bool ok = (i == 1 && ToLong(v, n) && n == kWorkbookFormat) || (i == 6 && ToLong(v, n) && n >= 0 && n <= 3);
            if (!ok) return call.Mismatch(i);
        }
        std::string path;
        if (!posix::NativePath(name.bstrVal ? name.bstrVal : _T(""), path))
            return call.Error(_T("The workbook cannot be saved: its name has a character that the file system's ")
                              _T("encoding cannot hold."));
        posix::PlaceCause cause;
        std::string failure = SaveXlsx(book_->sheets, path, &cause);
        if (!failure.empty()) {
            CString description = CString::FromUtf8("The workbook cannot be saved: " + failure + ".");
            // The code names the step that failed and its errno.
            const SCODE code = cause.step ? KESTO_SAVE_FAILURE_CODE(cause.step, cause.error) : kServerError;
            return DispatchObject::Raise(call.exception, kSource, description, code);
        }
        book_->saved = true;
        return S_OK;
    }

    // Close(SaveChanges, Filename, RouteWorkbook): with no screen to ask
    // on, omitted or false SaveChanges closes without saving.
    HRESULT Close(const Call& call) {
        HRESULT hr = call.Check(DISPATCH_METHOD, 0, 3);
        if (FAILED(hr)) return hr;
        for (UINT i = 0; i < call.count(); ++i) {
            const VARIANT& v = call.arg(i);
            if (IsMissing(v)) continue;
            bool save;
            // Just the first argument may be given. A file name is refused even when SaveChanges
            // is false.
            if (i != 0 || !ToBool(v, save)) return call.Mismatch(i);
            if (save) return call.Error(_T("Saving on close is not supported; save with SaveAs first."));
        }
        // All refusals come before this line, so a Close that fails leaves the workbook open and
        // usable.
        book_->closed = true;
        auto& books = app_->workbooks;
        for (auto it = books.begin(); it != books.end(); ++it) {
            if (*it == book_) {
                // This drops the list's reference only. The data stays alive through book_ and
                // through worksheets and ranges still held elsewhere, which need it to find the
                // closed flag. The loop must end here, since erase makes the iterator invalid.
                books.erase(it);
                break;
            }
        }
        return S_OK;
    }

    std::shared_ptr<ApplicationData> app_;
    std::shared_ptr<WorkbookData> book_;
};

class WorkbooksObject : public ServerObject<WorkbooksObject> {
    friend class ServerObject<WorkbooksObject>;

public:
    explicit WorkbooksObject(std::shared_ptr<ApplicationData> app) : app_(std::move(app)) {}

private:
    HRESULT Member(DISPID member, const Call& call) {
        if (member != dispid::kAdd) return DISP_E_MEMBERNOTFOUND;
        HRESULT hr = call.Check(DISPATCH_METHOD, 0, 1);
        if (FAILED(hr)) return hr;
        // Add(Template): only the new workbook of one worksheet is made. The
        // object that hands it out is made first, so that a failure leaves
        // no workbook behind.
        if (!IsMissing(call.arg(0))) return call.Mismatch(0);
        auto book = std::make_shared<WorkbookData>();
        book->sheets.push_back(std::make_shared<Sheet>(CString(_T("Sheet1"))));
        std::unique_ptr<WorkbookObject, Releaser> object(new WorkbookObject(app_, book));
        app_->workbooks.push_back(book);
        return call.ReturnDispatch(object.release());
    }

    std::shared_ptr<ApplicationData> app_;
};

class ApplicationObject : public ServerObject<ApplicationObject> {
    friend class ServerObject<ApplicationObject>;

public:
    ApplicationObject() : app_(std::make_shared<ApplicationData>()) {}

private:
    HRESULT Member(DISPID member, const Call& call) {
        switch (member) {
        case dispid::kWorkbooks: {
            HRESULT hr = call.Check(DISPATCH_PROPERTYGET, 0, 0);
            if (FAILED(hr)) return hr;
            return call.ReturnDispatch(new WorkbooksObject(app_));
        }
        case dispid::kVisible: {
            HRESULT hr = call.Check(DISPATCH_PROPERTYPUT, 1, 1);
            if (FAILED(hr)) return hr;
            bool visible;
            if (!ToBool(call.arg(0), visible)) return call.Mismatch(0);
            // There is no screen: the setting is only kept.
            app_->visible = visible;
            return S_OK;
        }
        default: return DISP_E_MEMBERNOTFOUND;
        }
    }

    std::shared_ptr<ApplicationData> app_;
};

}  // namespace

// Each call makes an independent application with its own empty workbook list. Exceptions are
// turned into a result code here so that none crosses the COM interface, and on failure the
// caller's pointer is set to null.
HRESULT CreateApplication(IDispatch** server, void* /*context*/) {
    try {
        *server = new ApplicationObject();
        return S_OK;
    } catch (const std::bad_alloc&) {
        *server = nullptr;
        return E_OUTOFMEMORY;
    } catch (const CMemoryException&) {
        *server = nullptr;
        return E_OUTOFMEMORY;
    }
}

}  // namespace kesto::spreadsheet

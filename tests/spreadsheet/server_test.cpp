// The built-in spreadsheet server driven directly: member calls that must
// fail, and its one guarded Invoke (a closed workbook, arguments in a form
// no caller may send, exhausted memory at every allocation of a member).
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/detail/dispatch.h"
#include "tests/support.h"

using kesto::test::TempDir;

namespace {

// Drives the built-in server directly.
struct Server {
    // Walks from the application down to the sheet, each call made on an object that an earlier
    // one returned, so the steps cannot change places freely. AttachDispatch takes over the
    // reference in `d` without adding one, which is why one pointer can serve them all and nothing
    // is released here. InvokeHelper raises when a call fails, so a broken step ends the test that
    // builds a Server.
    Server() {
        CoInitialize(nullptr);
        EXPECT_TRUE(app.CreateDispatch(_T("Excel.Application")));
        LPDISPATCH d = nullptr;
        app.InvokeHelper(572, DISPATCH_PROPERTYGET, VT_DISPATCH, &d, reinterpret_cast<const BYTE*>(VTS_NONE));
        books.AttachDispatch(d);
        COleVariant missing(DISP_E_PARAMNOTFOUND, VT_ERROR);
        books.InvokeHelper(181, DISPATCH_METHOD, VT_DISPATCH, &d, reinterpret_cast<const BYTE*>(VTS_VARIANT), &missing);
        book.AttachDispatch(d);
        book.InvokeHelper(494, DISPATCH_PROPERTYGET, VT_DISPATCH, &d, reinterpret_cast<const BYTE*>(VTS_NONE));
        sheets.AttachDispatch(d);
        // Elsewhere this sheet is named Sheet1, so building a Server already needs a lookup that
        // ignores case. The table's case for it can therefore have an empty body.
        COleVariant name(_T("SHEET1"));
        sheets.InvokeHelper(170, DISPATCH_PROPERTYGET, VT_DISPATCH, &d, reinterpret_cast<const BYTE*>(VTS_VARIANT), &name);
        sheet.AttachDispatch(d);
        sheet.InvokeHelper(238, DISPATCH_PROPERTYGET, VT_DISPATCH, &d, reinterpret_cast<const BYTE*>(VTS_NONE));
        cells.AttachDispatch(d);
        sheet.InvokeHelper(241, DISPATCH_PROPERTYGET, VT_DISPATCH, &d, reinterpret_cast<const BYTE*>(VTS_NONE));
        columns.AttachDispatch(d);
    }
    ~Server() {
        // Everything must be let go before CoUninitialize. The drivers' own destructors run only
        // after this body, and then find nothing left to release.
        columns.ReleaseDispatch();
        cells.ReleaseDispatch();
        sheet.ReleaseDispatch();
        sheets.ReleaseDispatch();
        book.ReleaseDispatch();
        books.ReleaseDispatch();
        app.ReleaseDispatch();
        CoUninitialize();
    }
    COleDispatchDriver app, books, book, sheets, sheet, cells, columns;
};

// Whether a call raises.
template <typename F>
bool Fails(F call) {
    // InvokeHelper turns a failing HRESULT into a CException or a class derived from it, and only
    // that counts as a failed call. Any other exception passes through and ends the test.
    try {
        call();
        return false;
    } catch (const CException&) {
        return true;
    }
}

TEST(SpreadsheetServer, MemberCallsThatFail) {
    // One server serves the whole table, so a case meets what the earlier ones left behind: cell
    // 1,1 already holds 32767 characters when the text of 32768 is refused.
    Server s;
    // InvokeHelper reads one argument for each byte of these strings, and adjacent literals join
    // into one, so vv stands for two VARIANT pointers and vvv for three. The string has to match
    // the arguments passed.
    const BYTE* v = reinterpret_cast<const BYTE*>(VTS_VARIANT);
    const BYTE* vv = reinterpret_cast<const BYTE*>(VTS_VARIANT VTS_VARIANT);
    const BYTE* vvv = reinterpret_cast<const BYTE*>(VTS_VARIANT VTS_VARIANT VTS_VARIANT);
    COleVariant missing(DISP_E_PARAMNOTFOUND, VT_ERROR);
    // A get of Item hands back a cell object inside `out`, and VariantClear releases it. When the
    // index is refused, InvokeHelper raises and the clear is not reached.
    auto item = [&](COleDispatchDriver& range, LONG row, LONG column) {
        COleVariant r(row), c(column);
        VARIANT out;
        VariantInit(&out);
        range.InvokeHelper(170, DISPATCH_PROPERTYGET, VT_VARIANT, &out, vv, &r, &c);
        VariantClear(&out);
    };
    auto put = [&](LONG row, LONG column, const VARIANT& value) {
        COleVariant r(row), c(column);
        s.cells.InvokeHelper(170, DISPATCH_PROPERTYPUT, VT_EMPTY, nullptr, vvv, &r, &c, &value);
    };
    // Two calls, of which only the second is meant to be refused: column 1 is fetched, then its
    // member 242 is set. The accepted widths 0 and 255 show that the fetch itself works.
    auto width = [&](const VARIANT& w) {
        COleVariant n(1);
        VARIANT out;
        VariantInit(&out);
        s.columns.InvokeHelper(170, DISPATCH_PROPERTYGET, VT_VARIANT, &out, vv, &n, &missing);
        // The driver takes over the reference in `out` and releases it at the end of the scope, so
        // `out` must not be cleared as well.
        COleDispatchDriver column(out.pdispVal);
        column.InvokeHelper(242, DISPATCH_PROPERTYPUT, VT_EMPTY, nullptr, v, &w);
    };
    CString longest;
    longest.AppendRepeated(u'x', 32767);
    CString tooLong = longest + _T("x");
    CString escapesPastTheLimit;
    // Each repeat is 7 code units, which keeps the total under 32,767. In the file each takes 13
    // characters, because its first underscore must itself be escaped, or the text would read back
    // as the letter A.
    for (int i = 0; i < 4000; ++i) escapesPastTheLimit += _T("_x0041_");
    struct Case {
        const char* name;
        std::function<void()> call;
        bool fails;
    } cases[] = {
        {"unknown DISPID", [&] { s.cells.InvokeHelper(999, DISPATCH_PROPERTYGET, VT_VARIANT, nullptr, nullptr); }, true},
        {"a get where a put is", [&] { s.app.InvokeHelper(558, DISPATCH_PROPERTYGET, VT_EMPTY, nullptr, nullptr); }, true},
        {"sheet name ignoring case", [&] {}, false},
        {"no such sheet", [&] {
             COleVariant name(_T("Sheet2"));
             LPDISPATCH d;
             s.sheets.InvokeHelper(170, DISPATCH_PROPERTYGET, VT_DISPATCH, &d, v, &name);
             d->Release();
         }, true},
        {"cell 1,1", [&] { item(s.cells, 1, 1); }, false},
        {"last cell", [&] { item(s.cells, 1048576, 16384); }, false},
        {"row 0", [&] { item(s.cells, 0, 1); }, true},
        {"row past the last", [&] { item(s.cells, 1048577, 1); }, true},
        {"column past the last", [&] { item(s.cells, 1, 16385); }, true},
        {"column 16384", [&] {
             COleVariant n(16384);
             VARIANT out;
             s.columns.InvokeHelper(170, DISPATCH_PROPERTYGET, VT_VARIANT, &out, vv, &n, &missing);
             VariantClear(&out);
         }, false},
        {"column 0", [&] {
             COleVariant n(0);
             VARIANT out;
             s.columns.InvokeHelper(170, DISPATCH_PROPERTYGET, VT_VARIANT, &out, vv, &n, &missing);
         }, true},
        {"item with a text index", [&] {
             COleVariant r(_T("1")), c(1);
             VARIANT out;
             s.cells.InvokeHelper(170, DISPATCH_PROPERTYGET, VT_VARIANT, &out, vv, &r, &c);
         }, true},
        {"item with three arguments", [&] {
             COleVariant r(1);
             VARIANT out;
             s.cells.InvokeHelper(170, DISPATCH_PROPERTYGET, VT_VARIANT, &out, vvv, &r, &r, &r);
         }, true},
        {"text of 32767", [&] { put(1, 1, COleVariant(longest)); }, false},
        {"text of 32768", [&] { put(1, 1, COleVariant(tooLong)); }, true},
        // 28,000 code units that the file holds as 52,000 characters: the
        // limit counts the text, never its escapes.
        {"escapes past the limit", [&] { put(1, 1, COleVariant(escapesPastTheLimit)); }, false},
        {"a number value", [&] { put(1, 1, COleVariant(5)); }, true},
        {"width 0", [&] { width(COleVariant(0)); }, false},
        {"width 255", [&] { width(COleVariant(255)); }, false},
        {"width 256", [&] { width(COleVariant(256)); }, true},
        {"width -1", [&] { width(COleVariant(-1)); }, true},
        {"width -2", [&] { width(COleVariant(-2)); }, true},
        {"width as text", [&] { width(COleVariant(_T("5"))); }, true},
        {"number format not text", [&] {
             COleVariant n(1);
             s.cells.InvokeHelper(193, DISPATCH_PROPERTYPUT, VT_EMPTY, nullptr, v, &n);
         }, true},
        {"SaveAs without a name", [&] { s.book.InvokeHelper(284, DISPATCH_METHOD, VT_EMPTY, nullptr, nullptr); }, true},
    };
    for (const auto& c : cases) EXPECT_EQ(Fails(c.call), c.fails) << c.name;
}

// One raw call of Invoke, the arguments in the caller's order (a put's value
// last, named DISPID_PROPERTYPUT): its HRESULT, and the description of a
// failure the server reports as its own.
struct Outcome {
    HRESULT hr;
    std::string description;
};
// Goes past InvokeHelper, which would turn the HRESULT into an exception. A caller that passes
// `result` must clear it; otherwise the value goes into `ignored` and is cleared here.
Outcome Call(IDispatch* object, DISPID id, WORD flags, std::vector<COleVariant> args = {},
             VARIANT* result = nullptr) {
    // DISPPARAMS holds arguments last to first: row 1, column 2 and a value go in as value, 2, 1.
    // That also puts a put's value at index 0, where the named argument belongs. The copies are
    // bitwise and share their strings with `args`, which stays the owner, so they must not be
    // cleared.
    std::vector<VARIANT> reversed;
    for (auto it = args.rbegin(); it != args.rend(); ++it) reversed.push_back(*it);
    DISPID named = DISPID_PROPERTYPUT;
    const bool put = flags == DISPATCH_PROPERTYPUT;
    DISPPARAMS params{reversed.data(), put ? &named : nullptr, static_cast<UINT>(reversed.size()), put ? 1u : 0u};
    EXCEPINFO exception{};
    UINT argError = 0;
    VARIANT ignored;
    VariantInit(&ignored);
    const HRESULT hr = object->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, flags, &params, result ? result : &ignored,
                                      &exception, &argError);
    VariantClear(&ignored);
    // (The server's descriptions are ASCII: read without the platform's
    // strings, whose allocations a test may be failing.)
    std::string description;
    for (UINT i = 0; exception.bstrDescription && i < SysStringLen(exception.bstrDescription); ++i)
        description += static_cast<char>(exception.bstrDescription[i]);
    Outcome outcome{hr, description};
    // The caller owns the three strings of an EXCEPINFO. Those the server left alone are still
    // null from the initialisation, which SysFreeString accepts.
    SysFreeString(exception.bstrSource);
    SysFreeString(exception.bstrDescription);
    SysFreeString(exception.bstrHelpFile);
    return outcome;
}

const COleVariant kMissing(DISP_E_PARAMNOTFOUND, VT_ERROR);

// Every object of a closed workbook refuses every call, as the server's own
// failure; the application and its workbooks go on.
TEST(SpreadsheetServer, ClosedWorkbookRefusesEveryObject) {
    Server s;
    // The drivers in `s` keep their references, so the objects outlive the close and can still be
    // called. ASSERT stops here if the close fails, since the refusals below would then mean
    // nothing.
    ASSERT_EQ(Call(s.book.m_lpDispatch, 277, DISPATCH_METHOD, {kMissing, kMissing, kMissing}).hr, S_OK);
    struct Case {
        const char* what;
        IDispatch* object;
        DISPID id;
        WORD flags;
        std::vector<COleVariant> args;
    } cases[] = {
        {"Workbook.Worksheets", s.book.m_lpDispatch, 494, DISPATCH_PROPERTYGET, {}},
        {"Workbook.Close", s.book.m_lpDispatch, 277, DISPATCH_METHOD, {}},
        {"Workbook.SaveAs", s.book.m_lpDispatch, 284, DISPATCH_METHOD, {COleVariant(_T("/nowhere/x.xlsx"))}},
        {"Worksheets.Item", s.sheets.m_lpDispatch, 170, DISPATCH_PROPERTYGET, {COleVariant(_T("Sheet1"))}},
        {"Worksheet.Cells", s.sheet.m_lpDispatch, 238, DISPATCH_PROPERTYGET, {}},
        {"Cells.Item put", s.cells.m_lpDispatch, 170, DISPATCH_PROPERTYPUT,
         {COleVariant(1), COleVariant(1), COleVariant(_T("x"))}},
        {"Cells.NumberFormat", s.cells.m_lpDispatch, 193, DISPATCH_PROPERTYPUT, {COleVariant(_T("@"))}},
        {"Columns.Item", s.columns.m_lpDispatch, 170, DISPATCH_PROPERTYGET, {COleVariant(1), kMissing}},
        {"an unknown member", s.cells.m_lpDispatch, 999, DISPATCH_METHOD, {}},
    };
    for (const auto& c : cases) {
        // The unknown member must give the same answer as the others, so the check for a closed
        // workbook has to come before the lookup of the DISPID.
        const Outcome outcome = Call(c.object, c.id, c.flags, c.args);
        EXPECT_EQ(outcome.hr, DISP_E_EXCEPTION) << c.what;
        EXPECT_EQ(outcome.description, "The workbook has been closed.") << c.what;
    }
    VARIANT book;
    VariantInit(&book);
    EXPECT_EQ(Call(s.books.m_lpDispatch, 181, DISPATCH_METHOD, {kMissing}, &book).hr, S_OK);
    EXPECT_EQ(book.vt, VT_DISPATCH);
    VariantClear(&book);
    EXPECT_EQ(Call(s.app.m_lpDispatch, 558, DISPATCH_PROPERTYPUT, {COleVariant(1, VT_BOOL)}).hr, S_OK);
}

// Arguments in a form that no caller may send are refused by every object,
// before any member looks at them.
TEST(SpreadsheetServer, ArgumentsNoCallerMaySend) {
    Server s;
    struct Object {
        const char* what;
        IDispatch* object;
        DISPID id;  // a member it has
    } objects[] = {
        {"Application", s.app.m_lpDispatch, 558},   {"Workbooks", s.books.m_lpDispatch, 181},
        {"Workbook", s.book.m_lpDispatch, 298},     {"Worksheets", s.sheets.m_lpDispatch, 170},
        {"Worksheet", s.sheet.m_lpDispatch, 238},   {"Cells", s.cells.m_lpDispatch, 193},
        {"Columns", s.columns.m_lpDispatch, 242},
    };
    COleVariant value(1);
    DISPID put = DISPID_PROPERTYPUT;
    // The initialiser gives the argument array, the name array, the argument count and the named
    // count. So {nullptr, nullptr, 1, 0} claims one argument and supplies none, and {nullptr,
    // &put, 0, 1} claims a name for no arguments.
    struct Form {
        const char* what;
        DISPPARAMS params;
        // IID_NULL is the only value Automation permits for the reserved interface id. The form
        // that sends another one has sound arguments, so the id alone explains its refusal.
        bool nullIid;
        HRESULT expected;
    } forms[] = {
        {"an interface id", {&value, &put, 1, 1}, false, DISP_E_UNKNOWNINTERFACE},
        {"arguments without their array", {nullptr, nullptr, 1, 0}, true, E_INVALIDARG},
        {"named arguments without their ids", {&value, nullptr, 1, 1}, true, E_INVALIDARG},
        {"more names than arguments", {nullptr, &put, 0, 1}, true, E_INVALIDARG},
    };
    for (const auto& o : objects) {
        // A copy, because Invoke takes a pointer to non-const DISPPARAMS, and every object must be
        // offered the same unchanged form.
        for (auto f : forms) {
            EXCEPINFO exception{};
            VARIANT result;
            VariantInit(&result);
            // All three kinds of call are flagged at once, so the form has to be refused whether
            // the member is a method, a get or a put.
            const HRESULT hr = o.object->Invoke(o.id, f.nullIid ? IID_NULL : IID_IDispatch, LOCALE_USER_DEFAULT,
                                                DISPATCH_PROPERTYPUT | DISPATCH_METHOD | DISPATCH_PROPERTYGET,
                                                &f.params, &result, &exception, nullptr);
            EXPECT_EQ(hr, f.expected) << o.what << ": " << f.what;
            EXPECT_EQ(result.vt, VT_EMPTY) << o.what << ": " << f.what;
        }
    }
}

// Exhausted memory at any allocation of a member call is the call's
// E_OUTOFMEMORY (a save's own failure, for SaveAs), never an exception out
// of Invoke; a call that fails leaves the server sound, and once no
// allocation fails the call goes through. Each try starts a new server, so
// that every allocation of a first call is reached.
TEST(SpreadsheetServer, ExhaustedMemoryIsAnHresult) {
    TempDir dir;
    const std::string target = (dir / "book.xlsx").string();
    const COleVariant targetName(CString::FromUtf8(target));
    struct Case {
        const char* what;
        // May run twice on the same server, once with an allocation failing and once without, so
        // it must not depend on being the first call.
        std::function<Outcome(Server&)> call;
    } cases[] = {
        {"a text into a cell", [](Server& s) {
             return Call(s.cells.m_lpDispatch, 170, DISPATCH_PROPERTYPUT,
                         {COleVariant(64000), COleVariant(512), COleVariant(_T("text"))});
         }},
        {"a border around a cell", [](Server& s) {
             VARIANT cell;
             VariantInit(&cell);
             Outcome item = Call(s.cells.m_lpDispatch, 170, DISPATCH_PROPERTYGET, {COleVariant(3), COleVariant(2)},
                                 &cell);
             if (FAILED(item.hr)) return item;
             Outcome drawn = Call(cell.pdispVal, 1067, DISPATCH_METHOD,
                                  {COleVariant(1), COleVariant(2), COleVariant(1), COleVariant(0, VT_UI4)});
             VariantClear(&cell);
             return drawn;
         }},
        {"the number format of every cell", [](Server& s) {
             return Call(s.cells.m_lpDispatch, 193, DISPATCH_PROPERTYPUT, {COleVariant(_T("@"))});
         }},
        {"a save", [&targetName](Server& s) { return Call(s.book.m_lpDispatch, 284, DISPATCH_METHOD, {targetName}); }},
    };
    for (const auto& c : cases) {
        // `n` is the allocation that fails in this try. If a call makes 5, tries 1 to 5 each lose
        // one, try 6 loses none and the loop ends.
        long n = 1;
        for (;; ++n) {
            // A save that succeeds leaves its file behind, and the check for an empty folder below
            // must not find it. Removing a file that is not there is no error.
            std::filesystem::remove(target);
            Server s;
            // (A sheet with a text, for the save.)
            ASSERT_EQ(Call(s.cells.m_lpDispatch, 170, DISPATCH_PROPERTYPUT,
                           {COleVariant(2), COleVariant(3), COleVariant(_T("saved text"))}).hr, S_OK);
            Outcome outcome;
            bool failed;
            {
                // In force for this block only: the setup above is not counted, and the checks
                // below can allocate freely. Whether the failure struck has to be asked before the
                // object goes.
                kesto::test::AllocationFailure failure = kesto::test::AllocationFailure::Nth(n);
                outcome = c.call(s);
                failed = failure.failed();
            }
            if (!failed) {
                EXPECT_EQ(outcome.hr, S_OK) << c.what << ": " << outcome.description;
                break;
            }
            // A lost allocation must show in the result: S_OK lands in the second branch and fails
            // the comparison there.
            if (outcome.hr == DISP_E_EXCEPTION) {
                // Only the save reports it as its own failure, with the cause.
                EXPECT_TRUE(outcome.description.starts_with("The workbook cannot be saved: ") &&
                            outcome.description.ends_with(": out of memory."))
                    << c.what << ": allocation " << n << ": " << outcome.description;
            } else {
                EXPECT_EQ(outcome.hr, E_OUTOFMEMORY) << c.what << ": allocation " << n;
            }
            // Nothing of a failed save is left in the folder.
            EXPECT_TRUE(std::filesystem::is_empty(dir.path())) << c.what << ": allocation " << n;
            // The server goes on: the same call again, nothing failing.
            EXPECT_EQ(c.call(s).hr, S_OK) << c.what << ": after allocation " << n;
            std::filesystem::remove(target);
        }
        // If `n` is still 1, the first try already ran with nothing refused, and the case has
        // proved nothing.
        EXPECT_GT(n, 1) << c.what << " allocates nothing of the platform's";
    }
}

}  // namespace

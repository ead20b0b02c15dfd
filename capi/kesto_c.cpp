// The C interface: UTF-8 tables in, the four exports called, results and
// lines out, and no exception let through.
//
// Each function checks its arguments (nulls, counts) before it reads a
// string, converts every string before the export is called, so that a
// refused string leaves nothing written, and maps what the export raises to
// a result of its own: CFileException, CMemoryException (and the standard
// library's bad_alloc), and anything else.
#include "capi/kesto_c.h"

#include <algorithm>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "capi/messages.h"
#include "capi/page.h"
#include "capi/utf8.h"
#include "frame/kesto.h"
#include "platform/exceptions.h"
#include "text/drawlist.h"

struct KestoCLines {
    // Each line's UTF-8 followed by a NUL, in order.
    std::vector<char> data;
    // Where each line starts in `data`, and its end (data's size) last.
    std::vector<size_t> starts;
};

namespace kesto::capi {
namespace {

// A refusal or failure already described in the thread's last report.
struct Refusal {
    int result;
};

// The exception's own text; empty when it has none or the copy fails.
std::string Describe(const CException& e) noexcept {
    try {
        WCHAR text[1024] = {};
        if (!e.GetErrorMessage(text, 1024)) return std::string();
        return ToUtf8(text);
    } catch (...) {
        return std::string();
    }
}

// The interface's own report of a result, with a text; never raises.
void Own(int result, const char* text) noexcept {
    OwnReport own;
    own.result = result;
    try {
        own.text = text;
    } catch (...) {
    }
    SetOwnReport(own);
}

// A file error that reached the interface: its text and its facts.
void OwnFileError(const CFileException& e) noexcept {
    OwnReport own;
    own.result = KESTO_C_FILE_ERROR;
    own.code = e.m_lOsError;
    own.error = e.m_error;
    own.step = e.m_step;
    own.text = Describe(e);
    try {
        own.path = ToUtf8(e.m_strFileName);
    } catch (...) {
    }
    SetOwnReport(own);
}

int Caught() noexcept {
    try {
        throw;
    } catch (const Refusal& r) {
        return r.result;
    } catch (const CFileException& e) {
        OwnFileError(e);
        return KESTO_C_FILE_ERROR;
    } catch (const CMemoryException& e) {
        Own(KESTO_C_NO_MEMORY, Describe(e).c_str());
        return KESTO_C_NO_MEMORY;
    } catch (const std::bad_alloc&) {
        Own(KESTO_C_NO_MEMORY, "out of memory");
        return KESTO_C_NO_MEMORY;
    } catch (const CException& e) {
        Own(KESTO_C_FAILURE, Describe(e).c_str());
        return KESTO_C_FAILURE;
    } catch (const std::exception& e) {
        Own(KESTO_C_FAILURE, e.what());
        return KESTO_C_FAILURE;
    } catch (...) {
        Own(KESTO_C_FAILURE, "an unknown failure");
        return KESTO_C_FAILURE;
    }
}

// Runs `body` inside the call's scope; whatever it raises becomes a result,
// described in the thread's last report.
template <typename Body>
int Guard(Body body) noexcept {
    int result;
    try {
        CallScope scope;
        try {
            result = body();
        } catch (...) {
            result = Caught();
        }
        scope.Finish(result);
    } catch (...) {
        result = Caught();
    }
    return result;
}

[[noreturn]] void Refuse(int result, const std::string& message) {
    Own(result, message.c_str());
    throw Refusal{result};
}

// One array argument: its elements, its count and its name in messages.
struct ArrayArg {
    const char* const* items;
    ptrdiff_t count;
    const char* name;
};

// Checks an array's pointer and count, reading no element.
void CheckArray(const char* function, const ArrayArg& a) {
    if (a.count < 0) {
        Refuse(KESTO_C_NEGATIVE_COUNT,
               std::string(function) + ": the count of " + a.name + " is " + std::to_string(a.count));
    }
    if (!a.items && a.count > 0) {
        Refuse(KESTO_C_NULL_ARGUMENT, std::string(function) + ": " + a.name + " is null, its count " +
                                          std::to_string(a.count));
    }
}

void CheckArrays(const char* function, std::initializer_list<ArrayArg> arrays) {
    // Counts first, then pointers, so that a call with both faults is
    // answered the same whatever the order of its arrays.
    for (const ArrayArg& a : arrays) {
        if (a.count < 0) CheckArray(function, a);
    }
    for (const ArrayArg& a : arrays) CheckArray(function, a);
}

void CheckPath(const char* function, const char* path) {
    if (!path) Refuse(KESTO_C_NULL_ARGUMENT, std::string(function) + ": the path is null");
}

// Converts one string; `what` names it in the refusal (with `index` when it
// is an array's element, -1 else). The name is formed only for a refusal.
void Convert(const char* function, const char* text, CString& out, const char* what, ptrdiff_t index = -1) {
    const ptrdiff_t bad = DecodeUtf8(text, out);
    if (bad >= 0) {
        std::string name = what;
        if (index >= 0) name += "[" + std::to_string(index) + "]";
        Refuse(KESTO_C_INVALID_UTF8,
               std::string(function) + ": " + name + " is not valid UTF-8 (byte " + std::to_string(bad) + ")");
    }
}

void ConvertArray(const char* function, const ArrayArg& a, CStringArray& out) {
    out.SetSize(a.count);
    CString* items = out.GetSize() > 0 ? &out.ElementAt(0) : nullptr;
    for (ptrdiff_t i = 0; i < a.count; ++i) {
        const char* item = a.items[i];
        if (!item) {
            Refuse(KESTO_C_NULL_ARGUMENT, std::string(function) + ": " + a.name + "[" + std::to_string(i) + "] is null");
        }
        Convert(function, item, items[i], a.name, i);
    }
}

// The lines in UTF-8. A line that shares its units with the one converted
// before it of that kind (the separators of a framed table are copies of
// one line) is copied rather than converted again.
std::unique_ptr<KestoCLines> LinesOf(const CStringArray& lines) {
    auto out = std::make_unique<KestoCLines>();
    const INT_PTR count = lines.GetSize();
    const CString* items = lines.GetData();
    out->starts.resize(static_cast<size_t>(count) + 1);
    std::vector<size_t> lengths(static_cast<size_t>(count));
    size_t total = 0;
    const CString* shared = nullptr;
    size_t sharedLength = 0;
    for (INT_PTR i = 0; i < count; ++i) {
        size_t length;
        if (shared && items[i].SharesUnitsWith(*shared)) {
            length = sharedLength;
        } else {
            length = Utf8Length(items[i].GetString(), static_cast<size_t>(items[i].GetLength()));
            if (items[i].IsShared()) {
                shared = &items[i];
                sharedLength = length;
            }
        }
        lengths[static_cast<size_t>(i)] = length;
        out->starts[static_cast<size_t>(i)] = total;
        total += length + 1;
    }
    out->starts[static_cast<size_t>(count)] = total;
    out->data.resize(total);
    char* const base = out->data.data();
    shared = nullptr;
    size_t sharedAt = 0;
    for (INT_PTR i = 0; i < count; ++i) {
        const size_t at = out->starts[static_cast<size_t>(i)];
        const size_t length = lengths[static_cast<size_t>(i)];
        if (shared && items[i].SharesUnitsWith(*shared)) {
            std::copy_n(base + sharedAt, length, base + at);
        } else {
            EncodeUtf8(items[i].GetString(), static_cast<size_t>(items[i].GetLength()), base + at);
            if (items[i].IsShared()) {
                shared = &items[i];
                sharedAt = at;
            }
        }
        base[at + length] = '\0';
    }
    return out;
}

// KestoCExportToHtml and KestoCExportToHtmlEx: the arguments checked and
// converted, then the page made under `flags` (capi/page.h).
int ExportHtml(const char* function, const char* path, const char* title, const char* const* lines,
               ptrdiff_t line_count, const char* const* fields, ptrdiff_t field_count, const char* const* values,
               ptrdiff_t value_count, unsigned flags) {
    return Guard([&] {
        const ArrayArg l{lines, line_count, "lines"}, f{fields, field_count, "fields"},
            v{values, value_count, "values"};
        CheckArrays(function, {l, f, v});
        CheckPath(function, path);
        if (flags & ~(KESTO_C_PAGE_ESCAPE | KESTO_C_PAGE_GBK))
            Refuse(KESTO_C_FAILURE, std::string(function) + ": the flags " + std::to_string(flags) +
                                        " hold a bit outside KESTO_C_PAGE_ESCAPE and KESTO_C_PAGE_GBK");
        CString p, t;
        Convert(function, path, p, "the path");
        if (title) Convert(function, title, t, "the title");
        CStringArray lineArray, fieldArray, valueArray;
        ConvertArray(function, l, lineArray);
        ConvertArray(function, f, fieldArray);
        ConvertArray(function, v, valueArray);
        return ExportPage(p, title ? &t : nullptr, lineArray, fieldArray, valueArray, flags);
    });
}

}  // namespace
}  // namespace kesto::capi

using namespace kesto::capi;

extern "C" {

size_t KestoCLinesCount(const KestoCLines* lines) { return lines ? lines->starts.size() - 1 : 0; }

const char* KestoCLinesAt(const KestoCLines* lines, size_t index, size_t* length) {
    // starts holds one entry more than there are lines.
    if (!lines || index >= lines->starts.size() - 1) {
        if (length) *length = 0;
        return nullptr;
    }
    if (length) *length = lines->starts[index + 1] - lines->starts[index] - 1;
    return lines->data.data() + lines->starts[index];
}

const char* KestoCLinesData(const KestoCLines* lines, size_t* size) {
    if (size) *size = lines ? lines->data.size() : 0;
    return lines && !lines->data.empty() ? lines->data.data() : "";
}

void KestoCLinesFree(KestoCLines* lines) { delete lines; }

int KestoCDrawList(const char* title, const char* const* fields, ptrdiff_t field_count, const char* const* values,
                   ptrdiff_t value_count, const int* widths, int frame, KestoCLines** lines) {
    if (lines) *lines = nullptr;
    return Guard([&] {
        const char* const function = "KestoCDrawList";
        const ArrayArg f{fields, field_count, "fields"}, v{values, value_count, "values"};
        CheckArrays(function, {f, v});
        if (!lines) Refuse(KESTO_C_NULL_ARGUMENT, std::string(function) + ": the lines' place is null");
        CString t;
        if (title) Convert(function, title, t, "the title");
        CStringArray fieldArray, valueArray, lineArray;
        ConvertArray(function, f, fieldArray);
        ConvertArray(function, v, valueArray);
        const int result = KestoDrawList(title ? t.GetString() : nullptr, &fieldArray, &valueArray,
                                         const_cast<int*>(widths), &lineArray, frame);
        if (result == 1) *lines = LinesOf(lineArray).release();
        return result;
    });
}

int KestoCDrawListEx(const char* title, const char* const* fields, ptrdiff_t field_count, const char* const* values,
                     ptrdiff_t value_count, const int* widths, int frame, unsigned flags, KestoCLines** lines) {
    if (lines) *lines = nullptr;
    return Guard([&] {
        const char* const function = "KestoCDrawListEx";
        const ArrayArg f{fields, field_count, "fields"}, v{values, value_count, "values"};
        CheckArrays(function, {f, v});
        if (!lines) Refuse(KESTO_C_NULL_ARGUMENT, std::string(function) + ": the lines' place is null");
        if (flags & ~(KESTO_C_DISPLAY_WIDTH | KESTO_C_AMBIGUOUS_WIDE))
            Refuse(KESTO_C_FAILURE, std::string(function) + ": the flags " + std::to_string(flags) +
                                        " hold a bit outside KESTO_C_DISPLAY_WIDTH and KESTO_C_AMBIGUOUS_WIDE");
        kesto::WidthRule rule;
        rule.columns = (flags & KESTO_C_DISPLAY_WIDTH) != 0;
        rule.ambiguousWide = rule.columns && (flags & KESTO_C_AMBIGUOUS_WIDE) != 0;
        CString t;
        if (title) Convert(function, title, t, "the title");
        CStringArray fieldArray, valueArray, lineArray;
        ConvertArray(function, f, fieldArray);
        ConvertArray(function, v, valueArray);
        const int result = kesto::DrawList(title ? t.GetString() : nullptr, &fieldArray, &valueArray,
                                           const_cast<int*>(widths), &lineArray, frame, rule);
        if (result == 1) *lines = LinesOf(lineArray).release();
        return result;
    });
}

int KestoCExportToTxt(const char* path, const char* title, const char* const* fields, ptrdiff_t field_count,
                      const char* const* values, ptrdiff_t value_count, int frame) {
    return Guard([&] {
        const char* const function = "KestoCExportToTxt";
        const ArrayArg f{fields, field_count, "fields"}, v{values, value_count, "values"};
        CheckArrays(function, {f, v});
        CheckPath(function, path);
        CString p, t;
        Convert(function, path, p, "the path");
        if (title) Convert(function, title, t, "the title");
        CStringArray fieldArray, valueArray;
        ConvertArray(function, f, fieldArray);
        ConvertArray(function, v, valueArray);
        return KestoExportToTxt(p, title ? t.GetString() : nullptr, &fieldArray, &valueArray, nullptr, frame);
    });
}

int KestoCExportToHtml(const char* path, const char* title, const char* const* lines, ptrdiff_t line_count,
                       const char* const* fields, ptrdiff_t field_count, const char* const* values,
                       ptrdiff_t value_count) {
    return ExportHtml("KestoCExportToHtml", path, title, lines, line_count, fields, field_count, values, value_count,
                      0);
}

int KestoCExportToHtmlEx(const char* path, const char* title, const char* const* lines, ptrdiff_t line_count,
                         const char* const* fields, ptrdiff_t field_count, const char* const* values,
                         ptrdiff_t value_count, unsigned flags) {
    return ExportHtml("KestoCExportToHtmlEx", path, title, lines, line_count, fields, field_count, values,
                      value_count, flags);
}

int KestoCExportToExcel(const char* path, const char* const* fields, ptrdiff_t field_count, const char* const* values,
                        ptrdiff_t value_count, const int* widths, int show, int border) {
    return Guard([&] {
        const char* const function = "KestoCExportToExcel";
        const ArrayArg f{fields, field_count, "fields"}, v{values, value_count, "values"};
        CheckArrays(function, {f, v});
        CheckPath(function, path);
        CString p;
        Convert(function, path, p, "the path");
        CStringArray fieldArray, valueArray;
        ConvertArray(function, f, fieldArray);
        ConvertArray(function, v, valueArray);
        return KestoExportToExcel(p, &fieldArray, &valueArray, nullptr, const_cast<int*>(widths), show, border);
    });
}

const char* KestoCLastMessage(void) { return LastReport()->text; }

const KestoCReport* KestoCLastReport(void) { return LastReport(); }

const char* KestoCResultText(int result) { return ResultText(result); }

const char* KestoCVersion(void) { return KESTO_VERSION; }

KestoCMessageHandler KestoCSetMessageHandler(KestoCMessageHandler handler, void* context) {
    return SetMessageHandler(handler, context);
}

KestoCReportHandler KestoCSetReportHandler(KestoCReportHandler handler, void* context) {
    return SetReportHandler(handler, context);
}

}  // extern "C"

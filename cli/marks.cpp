#include "cli/marks.h"

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <utility>

#include "cli/encoding.h"
#include "cli/messages.h"

namespace kesto::cli {
namespace {

// The place of a text: -2 the title, -1 the captions, otherwise the
// record's index (from 0); its column from 0.
std::string Place(long long record, INT_PTR column) {
    if (record == -2) return "the title";
    if (record == -1) return "the caption of column " + std::to_string(column + 1);
    return "record " + Grouped(record + 1) + ", column " + std::to_string(column + 1);
}

std::string CodePoint(char32_t cp) {
    char code[16];
    std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(cp));
    return code;
}

void WriteLine(std::string line) {
    line = EscapedControls(line);
    line += '\n';
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
}

// Calls `visit(text, record, column)` for the title (may be null), each
// caption and each value of a whole record; the texts are changeable where
// the arrays are.
template <typename Title, typename Array, typename Visit>
void ForEachText(Title* title, Array& fields, Array& values, Visit&& visit) {
    if (title) visit(*title, -2, -1);
    const INT_PTR columns = fields.GetSize();
    for (INT_PTR i = 0; i < columns; ++i) visit(fields[i], -1, i);
    if (columns == 0) return;
    // Values after the last whole record are not shown.
    const INT_PTR shown = values.GetSize() / columns * columns;
    for (INT_PTR k = 0; k < shown; ++k) visit(values[k], k / columns, k % columns);
}

bool IsBreak(WCHAR unit) { return unit == '\n' || unit == '\r' || unit == '\t'; }

// Whether `text` holds a unit below U+0020, a break among them: one pass
// without a branch, for the texts (nearly all) that hold none.
bool HoldsControl(const CString& text) {
    bool any = false;
    for (const WCHAR unit : text.str()) any |= unit < 0x20;
    return any;
}

// Whether `text` holds a control character (IsControl): one pass without a
// branch; with `ascii` (no unit above U+007F) only the C0 controls and DEL
// are looked for.
inline bool HoldsMarkable(const CString& text, bool ascii) {
    const WCHAR* const units = text.GetString();
    const int length = text.GetLength();
    unsigned any = 0;
    if (ascii) {
        // Four units at a time, each lane of a 64-bit word: for a unit u
        // below 0x80, u + 0x60 has bit 7 clear just when u is below 0x20,
        // and u + 1 has it set just when u is DEL (no lane carries into the
        // next). The last four units are read once more where the length is
        // no multiple of four; a text of fewer than four, one by one.
        if (length < 4) {
            for (int i = 0; i < length; ++i) any |= (units[i] < 0x20) | (units[i] == 0x7F);
            return any;
        }
        constexpr uint64_t kBit7 = 0x0080008000800080ULL;
        auto test = [](const WCHAR* at) {
            uint64_t x;
            std::memcpy(&x, at, sizeof x);
            return (((x + 0x0060006000600060ULL) & kBit7) ^ kBit7) | ((x + 0x0001000100010001ULL) & kBit7);
        };
        uint64_t found = test(units + length - 4);
        for (int i = 0; i + 4 < length; i += 4) found |= test(units + i);
        return found != 0;
    }
    for (int i = 0; i < length; ++i) {
        const unsigned u = units[i];
        any |= (u < 0x20) | (u - 0x7Fu < 0x21u) | (u - 0x202Au < 5u) | (u - 0x2066u < 4u);
    }
    return any;
}

}  // namespace

bool IsControl(char32_t u) {
    if (u == '\n' || u == '\r' || u == '\t') return false;
    return u < 0x20 || (u >= 0x7F && u <= 0x9F) || (u >= 0x202A && u <= 0x202E) || (u >= 0x2066 && u <= 0x2069);
}

std::string ControlMark(char32_t u) {
    if (u < 0x20) return std::string{'^', static_cast<char>(u + 0x40)};
    if (u == 0x7F) return "^?";
    return "<" + CodePoint(u) + ">";
}

void AddKeepControls(CLI::App& app, bool& keep) {
    app.add_flag("--keep-controls", keep,
                 "pass the control characters in the title, the captions and the values (C0 controls, DEL, C1 "
                 "controls, bidirectional embeddings, overrides and isolates) to the layout as they are; without "
                 "it each shows as a visible ASCII mark (ESC as ^[, DEL as ^?, U+009B as <U+009B>), so that "
                 "nothing in a table can drive the terminal");
}

Found MarkControls(CString* title, Table& table) {
    Found found;
    auto mark = [&](CString& text, long long record, INT_PTR column, bool ascii) {
        if (!HoldsMarkable(text, ascii)) return;
        CString out;
        out.Preallocate(text.GetLength() + 8);
        bool any = false;
        for (const WCHAR unit : text.str()) {
            if (!IsControl(unit)) {
                out += unit;
                continue;
            }
            any = true;
            if (found.count++ == 0) {
                found.first = unit;
                found.where = Place(record, column);
            }
            for (const char c : ControlMark(unit)) out += static_cast<WCHAR>(c);
        }
        if (any) text = out;
    };
    if (title) mark(*title, -2, -1, false);
    // The table where the reader saw any (most tables hold none).
    if (!table.controls) return found;
    const INT_PTR columns = table.fields.GetSize();
    for (INT_PTR i = 0; i < columns; ++i) mark(table.fields[i], -1, i, table.ascii);
    if (columns == 0) return found;
    // The values of whole records, in one pass without a division a text:
    // the place is worked out only for a text that holds a control.
    const INT_PTR shown = table.values.GetSize() / columns * columns;
    const CString* const values = std::as_const(table.values).GetData();
    const bool ascii = table.ascii;
    for (INT_PTR k = 0; k < shown; ++k) {
#if defined(__GNUC__)
        // The texts lie apart in memory: ask for one a few ahead, so that
        // the reads of several overlap.
        if (k + 16 < shown) __builtin_prefetch(values[k + 16].GetString());
#endif
        if (HoldsMarkable(values[k], ascii)) mark(table.values[k], k / columns, k % columns, ascii);
    }
    // The marks are ASCII: what the reader learnt of the texts holds.
    return found;
}

void WarnMarkedControls(const Found& found) {
    if (found.count == 0) return;
    WriteLine("kesto: warning: " + Grouped(found.count) +
              (found.count == 1 ? " control character is" : " control characters are") +
              " shown as a mark (ESC as ^[, DEL as ^?, U+009B as <U+009B>) so that the terminal shows it rather than "
              "obeys it; the first, " +
              CodePoint(found.first) + " " + ControlMark(found.first) + ", is in " + found.where +
              " (--keep-controls passes them unchanged)");
}

void AddKeepBreaks(CLI::App& app, bool& keep) {
    app.add_flag("--keep-breaks", keep,
                 "pass each CR, LF and tab in the title, the captions and the values to the layout as it is; "
                 "without it each shows as an arrow of one character (LF as U+2193, CR as U+2190, tab as "
                 "U+2192), so that the lines of the table stay whole");
}

Found MarkBreaks(CString* title, Table& table) {
    Found found;
    auto mark = [&](CString& text, long long record, INT_PTR column) {
        if (!HoldsControl(text)) return;
        for (const WCHAR unit : text.str()) {
            if (IsBreak(unit) && found.count++ == 0) {
                found.first = unit;
                found.where = Place(record, column);
            }
        }
        text.Replace('\n', kLineFeedMark);
        text.Replace('\r', kCarriageReturnMark);
        text.Replace('\t', kTabMark);
    };
    // The title alone, then the table where the reader saw any (most
    // tables hold none).
    CStringArray none;
    if (title) ForEachText(title, none, none, mark);
    const long long inTitle = found.count;
    if (table.breaks) ForEachText(static_cast<CString*>(nullptr), table.fields, table.values, mark);
    // The marks are not ASCII: the "?" warning must look at the table.
    if (found.count > inTitle) table.ascii = false;
    return found;
}

void WarnMarkedBreaks(const Found& found) {
    if (found.count == 0) return;
    const char* what = found.first == '\n' ? "an LF" : found.first == '\r' ? "a CR" : "a tab";
    CString marks(_T("(LF as \"\u2193\", CR as \"\u2190\", tab as \"\u2192\")"));
    WriteLine("kesto: warning: " + Grouped(found.count) +
              (found.count == 1 ? " line break or tab is" : " line breaks and tabs are") + " shown as a mark " +
              ForTerminal(marks) + " so that the lines of the table stay whole; the first, " + what + ", is in " +
              found.where + " (--keep-breaks passes them unchanged)");
}

Found C1Found(const C1Controls& title, const C1Controls& lines, const C1Controls& fields, const C1Controls& values,
              INT_PTR columns) {
    Found found;
    found.count = title.count + lines.count + fields.count + values.count;
    if (title.count) {
        found.first = title.first;
        found.where = "the title";
    } else if (lines.count) {
        found.first = lines.first;
        found.where = "description line " + Grouped(lines.index + 1);
    } else if (fields.count) {
        found.first = fields.first;
        found.where = Place(-1, fields.index);
    } else if (values.count && columns) {
        found.first = values.first;
        found.where = Place(values.index / columns, values.index % columns);
    }
    return found;
}

void WarnC1Controls(const Found& found) {
    if (found.count == 0) return;
    WriteLine("kesto: warning: " + Grouped(found.count) +
              (found.count == 1 ? " C1 control character" : " C1 control characters") +
              " (U+0080 to U+009F), which no browser shows, " + (found.count == 1 ? "is" : "are") +
              " written as U+FFFD, the replacement character; the first, " + CodePoint(found.first) + ", is in " +
              found.where +
              " (a Windows-1252 file read as Latin-1 gives them: --encoding CP1252 reads it right)");
}

void WidthOptions::Add(CLI::App& app) {
    auto* columns = app.add_flag(
        "--display-width", displayWidth,
        "measure the texts in terminal columns (per grapheme cluster: East Asian wide characters and emoji 2, "
        "combining marks 0), the default when the output is a terminal and the locale's encoding UTF-8");
    auto* units = app.add_flag("--code-units", codeUnits,
                               "measure the texts in UTF-16 code units, as the library's exports do: the default "
                               "when the output is a pipe or a file");
    columns->excludes(units);
    app.add_flag("--ambiguous-wide", ambiguousWide,
                 "with terminal columns, count East Asian ambiguous characters (the frame's among them) as 2 "
                 "columns, as a terminal set to show them wide does");
}

WidthRule WidthOptions::Rule(bool terminal) const {
    WidthRule rule;
    rule.columns = displayWidth || (!codeUnits && terminal && Codeset() == "UTF-8");
    rule.ambiguousWide = rule.columns && ambiguousWide;
    return rule;
}

bool StdoutIsTerminal() { return isatty(STDOUT_FILENO) == 1; }

}  // namespace kesto::cli

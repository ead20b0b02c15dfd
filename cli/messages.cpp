/*
 * Turns reports of failed exports and lossy output into single lines on standard error, in bytes
 * fit for the user's terminal. While a MessageExplainer lives it is the library's message handler:
 * Handle receives a report, Explain finds the cause from the message id and the table in facts_,
 * Line puts the command's wording and the path before it, and WriteLine prints the result.
 * Exceptions thrown by an export take the same last two steps through Run. ForTerminal and
 * EscapedControls share g_terminal, so ChooseTerminalEncoding has to run after setlocale and
 * before the first message.
 */
#include "cli/messages.h"

#include <langinfo.h>

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstring>

#include "capi/kesto_c.h"
#include "cli/command.h"
#include "cli/csv.h"
#include "cli/encoding.h"
#include "cli/output.h"
#include "cli/progress.h"
#include "frame/facts.h"
#include "platform/exceptions.h"
#include "platform/msgbox.h"

namespace kesto::cli {

namespace {

// Null until ChooseTerminalEncoding sets it; ForTerminal and EscapedControls then fall back to the
// current locale.
locale_t g_terminal = static_cast<locale_t>(nullptr);

// The library's facts, named as the tool uses them.
constexpr long long kWidthLimit = KESTO_LAYOUT_WIDTH_LIMIT;
// These two bound the table in Explain; kSheetColumns and kSheetRecords below bound it in
// ExplainWriter, for the "xlsx" command. The two sets are not interchangeable.
constexpr long long kMaxColumns = KESTO_WORKBOOK_MAX_COLUMNS;
constexpr long long kMaxRecords = KESTO_WORKBOOK_MAX_RECORDS;
constexpr int kMaxCellText = KESTO_CELL_TEXT_LIMIT;
// The workbook writer's: a sheet's columns, and its rows below the header.
constexpr long long kSheetColumns = KESTO_SHEET_MAX_COLUMNS;
constexpr long long kSheetRecords = KESTO_SHEET_MAX_ROWS - 1;

// The UTF-16 units of the UTF-8 text at `text`: one a character, two for
// one past the Basic Multilingual Plane (a four-byte sequence).
long long Utf16Units(const Utf8Text& text) {
    long long units = 0;
    for (size_t i = 0; i < text.size; ++i) {
        const auto b = static_cast<unsigned char>(text.data[i]);
        // A byte of the form 10xxxxxx continues a character and adds nothing, so each character
        // counts once, at its first byte. A first byte of 0xF0 or more adds the second half of a
        // surrogate pair: C3 A9 gives 1, F0 9F 98 80 gives 2.
        units += (b & 0xC0) != 0x80;
        units += b >= 0xF0;
    }
    return units;
}

// Why it failed where errno is 0: the report's English sentence as a
// clause, with the error code (an HRESULT in hex).
std::string Unknown(LPCWSTR english, LONG code) {
    // The sentence loses its full stop and its leading capital because it follows a colon and may
    // have the code after it: "The disk failed." becomes "the disk failed". A null or empty
    // sentence ends as "the cause is not known".
    std::string text = english ? ForTerminal(CString(english)) : "";
    if (!text.empty() && text.back() == '.') text.pop_back();
    if (!text.empty() && text[0] >= 'A' && text[0] <= 'Z') text[0] = static_cast<char>(text[0] - 'A' + 'a');
    if (text.empty()) text = "the cause is not known";
    // 0 and -1 are left out of the message, as they would tell the reader nothing.
    if (code == 0 || code == -1) return text;
    char number[32];
    // A negative code is an HRESULT, known by its hex form: -2147467259 prints as 0x80004005.
    if (code < 0) std::snprintf(number, sizeof number, "0x%08X", static_cast<unsigned>(code));
    else std::snprintf(number, sizeof number, "%ld", static_cast<long>(code));
    return text + " (error code " + number + ")";
}

// The step of a save in words, as it follows its cause.
const char* StepWords(int step) {
    // The empty string means that there is nothing to add, and Cause then writes no parentheses.
    // The steps for a file that is not regular or has changed need no entry, since Cause answers
    // them before it asks here.
    switch (step) {
    case KESTO_SAVE_STEP_LINK: return "while resolving the path's symbolic links";
    case KESTO_SAVE_STEP_FOLDER: return "while opening the folder";
    case KESTO_SAVE_STEP_TARGET: return "while opening or locking the file there";
    case KESTO_SAVE_STEP_READ_ONLY: return "while testing whether the file there is read-only";
    case KESTO_SAVE_STEP_CREATE: return "while making the new file";
    case KESTO_SAVE_STEP_PERMISSIONS: return "while giving the new file the old one's permissions";
    case KESTO_SAVE_STEP_WRITE: return "while writing the new file";
    case KESTO_SAVE_STEP_FLUSH: return "while flushing the new file to the disk";
    case KESTO_SAVE_STEP_CLOSE: return "while closing the new file";
    case KESTO_SAVE_STEP_PLACE: return "while putting the new file at its name";
    case KESTO_SAVE_STEP_FOLDER_FLUSH:
        return "while flushing the folder: the file is in place but may not survive a crash";
    default: return "";
    }
}

// Why a file was not written: errno as ErrorText gives it (else the English
// sentence or the code), then the step of a failed save.
std::string Cause(int error, int step, LONG code, LPCWSTR english) {
    // These steps are causes in themselves, so they return a full sentence and ignore errno. The
    // read-only step does so only when errno is 0; with an errno the test itself failed, and the
    // general form below gives the system's reason and the step.
    switch (step) {
    case KESTO_SAVE_STEP_NOT_REGULAR: return "it is no regular file, and only a regular file is replaced";
    case KESTO_SAVE_STEP_READ_ONLY:
        if (!error) return "it is read-only, and a read-only file is never replaced";
        break;
    case KESTO_SAVE_STEP_CHANGED: return "another program replaced or removed the file meanwhile";
    default: break;
    }
    // The English sentence and the code count only when errno is 0.
    const std::string cause = error ? ErrorText(error) : Unknown(english, code);
    const std::string words = StepWords(step);
    return words.empty() ? cause : cause + " (" + words + ")";
}

// A path as the library takes it on this system: each backslash a "/".
CString SlashPath(LPCWSTR path) {
    // A null path becomes an empty text, so callers can compare the result without a test of their
    // own.
    CString text(path ? path : _T(""));
    text.Replace(_T('\\'), _T('/'));
    return text;
}

std::string Quoted(const CString& text) { return "\"" + ForTerminal(text) + "\""; }

// Writes `line` as one line: a CR or LF in a path or a server's text
// becomes a space.
void WriteLine(std::string line) {
    ClearProgressLine();
    // The order matters. EscapedControls would turn an LF into "^J" and a CR into "^M", so the
    // breaks become spaces before it runs, and the newline that ends the line is added after it.
    std::replace(line.begin(), line.end(), '\n', ' ');
    std::replace(line.begin(), line.end(), '\r', ' ');
    line = EscapedControls(line);
    line += '\n';
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
}

}  // namespace

// Picks the locale that messages are encoded in, apart from the process's own, so a later
// setlocale does not change it. Where the environment's encoding is plain ASCII, C.UTF-8 is tried,
// so that a path or caption outside ASCII need not turn into "?". If the system has no such
// locale, newlocale returns null and the environment's own is taken, as it is for every other
// encoding.
void ChooseTerminalEncoding() {
    const std::string codeset = nl_langinfo(CODESET);
    const bool ascii = codeset == "ANSI_X3.4-1968" || codeset == "ASCII" || codeset == "US-ASCII";
    if (ascii) g_terminal = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
    if (!g_terminal) g_terminal = newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(nullptr));
}

// Converts under g_terminal by switching the locale of the calling thread alone, then puts back
// the one before. The global locale, which the exported text depends on, stays as it is.
std::string ForTerminal(const CString& text) {
    if (!g_terminal) return text.ToLocale();
    locale_t previous = uselocale(g_terminal);
    std::string bytes = text.ToLocale();
    uselocale(previous);
    return bytes;
}

// Works on bytes that are already encoded. Unlike IsControl in cli/marks.cpp it escapes LF, CR and
// tab too, so a caller that wants line breaks must split the text first or add them afterwards.
std::string EscapedControls(const std::string& bytes) {
    // Settled at the first call and kept for the whole run, so a first call before
    // ChooseTerminalEncoding would fix the wrong answer. The multi-byte tests below depend on it:
    // in another encoding the byte C2 or E2 may be part of an ordinary character.
    static const bool utf8 = [] {
        const char* codeset = g_terminal ? nl_langinfo_l(CODESET, g_terminal) : nl_langinfo(CODESET);
        return std::string(codeset ? codeset : "") == "UTF-8";
    }();
    auto hex = [](unsigned cp) {
        char mark[16];
        std::snprintf(mark, sizeof mark, "<U+%04X>", cp);
        return std::string(mark);
    };
    std::string out;
    out.reserve(bytes.size());
    const auto* s = reinterpret_cast<const unsigned char*>(bytes.data());
    const size_t n = bytes.size();
    for (size_t i = 0; i < n; ++i) {
        const unsigned char b = s[i];
        if (b < 0x20) {
            out += '^';
            // Caret notation: ESC, 0x1B, gives 0x5B, so it shows as "^[".
            out += static_cast<char>(b + 0x40);
        } else if (b == 0x7F) {
            out += "^?";
        } else if (utf8 && b == 0xC2 && i + 1 < n && s[i + 1] >= 0x80 && s[i + 1] <= 0x9F) {
            // After C2 the second byte equals the code point, so C2 9B shows as <U+009B>. The
            // increment also consumes that byte.
            out += hex(s[++i]);
        } else if (utf8 && b == 0xE2 && i + 2 < n &&
                   ((s[i + 1] == 0x80 && s[i + 2] >= 0xAA && s[i + 2] <= 0xAE) ||
                    (s[i + 1] == 0x81 && s[i + 2] >= 0xA6 && s[i + 2] <= 0xA9))) {
            // Rebuilds the code point from the low six bits of the last two bytes: E2 80 AE gives
            // 0x2000 + 0 + 0x2E = U+202E, and E2 81 A6 gives 0x2000 + 0x40 + 0x26 = U+2066.
            out += hex(0x2000u + ((s[i + 1] & 0x3Fu) << 6) + (s[i + 2] & 0x3Fu));
            i += 2;
        } else {
            out += static_cast<char>(b);
        }
    }
    return out;
}

std::string Grouped(long long value) {
    std::string digits = std::to_string(value < 0 ? -value : value);
    // Commas go in from the right, so that an insertion does not shift the places still to come:
    // 1234567 becomes 1234,567 and then 1,234,567. The sign is set aside first, or -123456 would
    // come out as "-,123,456".
    for (int at = static_cast<int>(digits.size()) - 3; at > 0; at -= 3) digits.insert(static_cast<size_t>(at), ",");
    return value < 0 ? "-" + digits : digits;
}

std::string ErrorText(int error) {
    // The "C" locale keeps the system's reasons in English like the sentences around them,
    // whatever language the environment asks for. It is made once; if that fails, strerror answers
    // in the current locale.
    static const locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return c ? strerror_l(error, c) : std::strerror(error);
}

// Only a count of exactly 1 is singular, so 0 gives "0 records". The noun must be one whose plural
// just adds an "s".
std::string Counted(long long count, const std::string& noun) {
    return Grouped(count) + " " + noun + (count == 1 ? "" : "s");
}

void WarnUnwritable(const CString* title, const Table& table, bool frame) {
    // What the reader learnt spares a pass over the table: every locale
    // writes ASCII as itself, and a UTF-8 locale every character but a lone
    // surrogate.
    static const CStringArray none;
    // The title is scanned in either case, because the reader's flags speak of the captions and
    // values alone.
    const bool allHeld = table.ascii || (table.wellFormed && Codeset() == "UTF-8");
    const Unwritable found = allHeld ? FindUnwritable(title, none, none)
                                     : FindUnwritable(title, table.fields, table.values);
    LocaleCharset charset;
    // The frame's corners, tees, lines and crossing.
    bool frameLost = false;
    // The frame's characters are not part of the texts, so a table of pure ASCII can still lose
    // its frame. They are tested apart from the count above.
    if (frame) {
        for (char32_t cp : {0x250C, 0x252C, 0x2510, 0x251C, 0x253C, 0x2524, 0x2514, 0x2534, 0x2518, 0x2500, 0x2502})
            frameLost = frameLost || !charset.Holds(cp);
    }
    if (found.count == 0 && !frameLost) return;
    const std::string encoding = "the encoding of the locale " + std::string(std::setlocale(LC_CTYPE, nullptr)) +
                                 " (" + Codeset() + ")";
    std::string line = "kesto: warning: ";
    if (found.count) {
        char code[16];
        std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(found.first));
        // FindUnwritable gives indexes from 0, and a message counts from 1: record 2 and column 0
        // read as "record 3, column 1".
        std::string where;
        if (found.record == -2) where = "the title";
        else if (found.record == -1) where = "the caption of column " + std::to_string(found.column + 1);
        else where = "record " + Grouped(found.record + 1) + ", column " + std::to_string(found.column + 1);
        line += Grouped(found.count) + (found.count == 1 ? " character cannot" : " characters cannot") +
                " be written in " + encoding + " and became \"?\"; the first, " + code + ", is in " + where;
        if (frameLost) line += "; so did the frame's characters";
    } else {
        line += "the frame's characters cannot be written in " + encoding + " and became \"?\"";
    }
    // In a UTF-8 locale only a lone surrogate can be lost, and no other locale would hold it, so
    // the advice is left out there.
    if (Codeset() != "UTF-8") line += " (a locale whose encoding holds them, e.g. --locale C.UTF-8, keeps them)";
    WriteLine(line);
}

// Registers this object's address as the handler's context, so the object must stay where it is
// until it is destroyed. Explainers that overlap must end in the reverse order of their making, as
// each one puts back the handler it found.
MessageExplainer::MessageExplainer(ExportFacts facts) : facts_(std::move(facts)) {
    previous_ = KestoSetMessageHandlerEx(&MessageExplainer::Handle, this);
}

MessageExplainer::~MessageExplainer() {
    KestoSetMessageHandlerEx(previous_, nullptr);
}

// The library's way in: `context` is the pointer the constructor registered. IDOK is the answer a
// message box would give, so the library goes on as if the user had pressed OK.
int MessageExplainer::Handle(const KestoMessageInfo* info, void* context) {
    auto* self = static_cast<MessageExplainer*>(context);
    WriteLine(self->Explain(*info));
    ++self->count_;
    return IDOK;
}

// Prefers the bytes of facts_.native to a converted path, since conversion may replace characters.
// For the target "out/r.html" and the path "out/r.png", the folder "out/" is taken from
// facts_.native and only "r.png" is converted.
std::string MessageExplainer::Shown(LPCWSTR path) const {
    const CString given = SlashPath(path);
    const CString target = SlashPath(facts_.target);
    if (given == target) return facts_.native;
    // An image beside the target: the target's folder, as its bytes, and the
    // image's name.
    const int slash = target.ReverseFind(_T('/'));
    // A target without a folder is matched as "./", so an image reported as "./r.png" is still
    // recognised as lying beside it.
    const CString folder = slash < 0 ? CString(_T("./")) : target.Left(slash + 1);
    const size_t cut = facts_.native.find_last_of('/');
    if (given.Left(folder.GetLength()) == folder) {
        return (cut == std::string::npos ? std::string("./") : facts_.native.substr(0, cut + 1)) +
               ForTerminal(given.Mid(folder.GetLength()));
    }
    return ForTerminal(given);
}

// Builds "kesto: WHAT: PATH: CAUSE". The path is left out for a drawn table and for text sent to
// standard output, which an empty facts_.native stands for.
std::string MessageExplainer::Line(const std::string& cause, LPCWSTR path, int result) const {
    std::string what;
    bool named = true;
    if (facts_.command == "draw") {
        what = "cannot draw the table";
        named = false;
    } else if (facts_.command == "txt") {
        named = !facts_.native.empty();
        what = named ? "cannot write the text file" : "cannot write the text file to standard output";
    } else if (facts_.command == "html") {
        // A report that names a path other than the target's concerns an image of the page, and
        // the wording then says that the page was not written either.
        const bool image = path && SlashPath(path) != SlashPath(facts_.target);
        what = image ? "cannot write the report's image, so no report was written" : "cannot write the report";
    } else if (facts_.command == "xlsx") {
        what = "cannot write the workbook";
    } else {
        what = "cannot save the workbook" + (result ? " (result " + std::to_string(result) + ")" : std::string());
    }
    // A null or empty path falls back to the target, which Shown gives as facts_.native.
    if (named) what += ": " + Shown(path && *path ? path : facts_.target.GetString());
    return "kesto: " + what + ": " + cause;
}

// Explains a report from the UTF-8 table that the workbook writer was given. An empty result hands
// the report back to Explain, which happens without such a table and for the two messages about
// the target file.
std::string MessageExplainer::ExplainWriter(const KestoMessageInfo& info) const {
    if (!facts_.utf8Fields || !facts_.utf8Values) return "";
    const long long columns = facts_.utf8Fields->GetSize();
    const long long values = facts_.utf8Values->GetSize();
    const long long records = columns ? values / columns : 0;
    auto line = [&](const std::string& cause) { return Line(cause, info.path); };
    switch (info.id) {
    case KESTO_MESSAGE_FIELD_MISMATCH:
        if (columns == 0) return line("the table has no fields");
        // With 7 values and 3 fields this reads "7 values do not make whole records of 3 fields (1
        // left over)".
        return line(Counted(values, "value") + (values == 1 ? " does" : " do") + " not make whole records of " +
                    Counted(columns, "field") + " (" + Grouped(values % columns) + " left over)");
    case KESTO_MESSAGE_TABLE_TOO_LARGE: {
        // The writer refuses too many columns, too many records for one
        // sheet, or a text too long for a cell: the table says which.
        if (columns > kSheetColumns)
            return line("the table has " + Counted(columns, "column") + ", but a sheet takes at most " +
                        Grouped(kSheetColumns));
        // Many records are a cause only when the table must stay on one sheet; otherwise the
        // search goes on to the texts.
        if (facts_.oneSheet && records > kSheetRecords)
            return line("the table has " + Counted(records, "record") + ", but a sheet takes at most " +
                        Grouped(kSheetRecords) + " below its header, and --no-spill keeps the table to one sheet");
        // Reads the whole table in the worst case, so it comes after the two checks that need only
        // counts. If no text is too long either, the report's own sentence is used.
        const std::string why = Utf8TextTooLong();
        return line(why.empty() ? Unknown(info.english, info.code) : why);
    }
    case KESTO_MESSAGE_TARGET_IN_USE:
    case KESTO_MESSAGE_WORKBOOK_NOT_WRITTEN: return "";
    default: {
        if (info.result == KESTO_C_NO_MEMORY) return line(ErrorText(ENOMEM));
        // A refusal the tool's checks do not foresee: the report's sentence
        // and what it says of the call.
        std::string why = Unknown(info.english, info.code);
        if (info.text && *info.text) why += ": " + ForTerminal(CString(info.text));
        return line(why);
    }
    }
}

// Names the first text too long for a cell, captions before values, or returns an empty string.
// The size in bytes only rules texts out: one made of three-byte characters has a third as many
// units as bytes, so Utf16Units decides.
std::string MessageExplainer::Utf8TextTooLong() const {
    const Utf8Texts& fields = *facts_.utf8Fields;
    const Utf8Texts& values = *facts_.utf8Values;
    const INT_PTR columns = fields.GetSize();
    // A text of no more bytes than a cell's units has no more units.
    auto tooLong = [](const Utf8Text& text) { return text.size > kMaxCellText && Utf16Units(text) > kMaxCellText; };
    const std::string limit = ", and a cell holds at most " + Grouped(kMaxCellText);
    for (INT_PTR i = 0; i < columns; ++i) {
        if (tooLong(fields[i]))
            return "the caption of column " + std::to_string(i + 1) + " has " +
                   Counted(Utf16Units(fields[i]), "UTF-16 unit") + limit;
    }
    for (INT_PTR k = 0; columns && k < values.GetSize(); ++k) {
        if (tooLong(values[k]))
            return "the text in record " + Grouped(k / columns + 1) + ", column " + std::to_string(k % columns + 1) +
                   " has " + Counted(Utf16Units(values[k]), "UTF-16 unit") + limit;
    }
    return "";
}

std::string MessageExplainer::Explain(const KestoMessageInfo& info) {
    if (facts_.command == "xlsx") {
        std::string line = ExplainWriter(info);
        if (!line.empty()) return line;
    }
    // Missing arrays count as empty, and the divisions below test for 0 columns.
    const INT_PTR columns = facts_.fields ? facts_.fields->GetSize() : 0;
    const INT_PTR values = facts_.values ? facts_.values->GetSize() : 0;
    auto line = [&](const std::string& cause) { return Line(cause, info.path, info.result); };
    switch (info.id) {
    case KESTO_MESSAGE_TOO_WIDE: return line(TooWide());
    case KESTO_MESSAGE_FIELD_MISMATCH:
        return line(Counted(values, "value") + (values == 1 ? " does" : " do") + " not make whole records of " +
                    Counted(columns, "field") + " (" + Grouped(columns ? values % columns : values) + " left over)");
    case KESTO_MESSAGE_TABLE_TOO_LARGE: {
        const long long records = columns ? values / columns : 0;
        // Both limits may be passed at once, and then both are named, joined by ", and ".
        std::string over;
        if (columns > kMaxColumns) over = Counted(columns, "column") + " are more than " + Grouped(kMaxColumns);
        if (records > kMaxRecords)
            over += (over.empty() ? "" : ", and ") + Counted(records, "record") + " are more than " +
                    Grouped(kMaxRecords);
        return line("the table has " + Counted(columns, "column") + " and " + Counted(records, "record") +
                    ", but a workbook takes at most " + Counted(kMaxColumns, "column") + " and " +
                    Counted(kMaxRecords, "record") + " (" + over + ")");
    }
    case KESTO_MESSAGE_NO_COM: return line("COM could not be initialised on this thread");
    case KESTO_MESSAGE_NO_SERVER:
        return line(std::string("the spreadsheet server \"") + KESTO_WORKBOOK_SERVER + "\" could not be started");
    case KESTO_MESSAGE_TARGET_IN_USE:
        // The one case here that is remembered as well as explained.
        notSaved_ = true;
        return line("another program holds the file open");
    case KESTO_MESSAGE_NO_FIELDS: return line("the table has no fields");
    case KESTO_MESSAGE_AUTOMATION_FAILED: {
        // A failed save names its step and errno; a call refused before it,
        // what of the table it refused, or else what the server said.
        if (info.step) return line(Cause(info.error, info.step, info.code, info.english));
        // The table is searched first because that answer names the column or record to change;
        // the server's words serve only when the table shows no reason.
        std::string why = CellTooLong();
        if (why.empty()) {
            why = Unknown(info.english, info.code);
            if (info.text && *info.text) why += ": " + ForTerminal(CString(info.text));
        }
        return line(why);
    }
    default: return line(Cause(info.error, info.step, info.code, info.english));
    }
}

// Works the layout's widths out again from the texts, to say by how much the line is too long and
// which column to shorten. When facts_.widths is set it must hold an entry for each column.
std::string MessageExplainer::TooWide() const {
    const std::string subject = facts_.command == "draw" ? "it" : "the table";
    if (!facts_.fields || !facts_.values) return subject + " is too wide to lay out";
    const CStringArray& fields = *facts_.fields;
    const CStringArray& values = *facts_.values;
    const INT_PTR columns = fields.GetSize();
    std::vector<long long> widths(static_cast<size_t>(columns));
    std::vector<long long> longest(static_cast<size_t>(columns));
    const INT_PTR records = columns ? values.GetSize() / columns : 0;
    for (INT_PTR i = 0; i < columns; ++i) {
        long long n = TextWidth(fields[i], facts_.rule);
        for (INT_PTR r = 0; r < records; ++r) n = std::max<long long>(n, TextWidth(values[r * columns + i], facts_.rule));
        longest[static_cast<size_t>(i)] = n;
        if (facts_.widths) {
            widths[static_cast<size_t>(i)] = (*facts_.widths)[static_cast<size_t>(i)];
        } else {
            // The longest text plus 4, rounded up to an even number: 5 gives 9 and so 10, and 6
            // gives 10.
            widths[static_cast<size_t>(i)] = (n + 4) % 2 ? n + 5 : n + 4;
        }
    }
    long long total = 0, line = 0;
    size_t widest = 0;
    for (size_t i = 0; i < widths.size(); ++i) {
        // Two sums, because a negative width lowers the first but not the second. Widths of 10 and
        // -1 give total = 12 + 1 = 13 and line = 12 + 2 = 14, so the second can be over the limit
        // while the first is not. The message quotes `total` if that reaches the limit, else
        // `line`.
        total += widths[i] + 2;
        line += std::max(widths[i], 0LL) + 2;
        // On a tie the first column stays the widest.
        if (widths[i] > widths[widest]) widest = i;
    }
    // The layout counts UTF-16 units, as CString's length does, or the
    // terminal columns of the tool's other rule.
    const std::string unit = facts_.rule.columns ? "column" : "UTF-16 unit";
    std::string what;
    if (total >= kWidthLimit) {
        what = (columns == 1 ? std::string("its column takes ") : "its " + Grouped(columns) + " columns take ") +
               Counted(total, unit) + " a line (each column's width plus 2)";
    } else {
        what = "its lines would be " + Counted(line, unit) + " long (widths below 0 counting as 0)";
    }
    std::string hint;
    if (facts_.widths) {
        hint = "; give smaller --widths";
    } else if (columns) {
        hint = "; the widest column is " + Quoted(fields[static_cast<INT_PTR>(widest)]) + ", whose longest text has " +
               Counted(longest[widest], unit);
    }
    return subject + " is too wide to lay out: " + what + ", and a line must stay below " + Grouped(kWidthLimit) +
           hint;
}

// Looks for what a workbook call would refuse: first a width below -1, then a caption or value
// longer than a cell holds. An empty string means that the table shows no cause.
std::string MessageExplainer::CellTooLong() const {
    if (facts_.widths) {
        for (size_t i = 0; i < facts_.widths->size(); ++i) {
            const int w = (*facts_.widths)[i];
            if (w < -1)
                return "the width " + std::to_string(w) + " of column " + std::to_string(i + 1) +
                       " is below 0 (a workbook's widths are 0 to " + std::to_string(KESTO_COLUMN_WIDTH_LIMIT) +
                       "; -1 leaves a column out)";
        }
    }
    const INT_PTR columns = facts_.fields ? facts_.fields->GetSize() : 0;
    if (!facts_.values || !columns) return "";
    const CStringArray& fields = *facts_.fields;
    const CStringArray& values = *facts_.values;
    // A column of width -1 is left out of the workbook, so a long text in it cannot be the cause.
    auto shown = [&](INT_PTR i) { return !facts_.widths || (*facts_.widths)[static_cast<size_t>(i)] != -1; };
    // A cell holds UTF-16 units, as CString's length counts them.
    const std::string limit = ", and a cell holds at most " + Grouped(kMaxCellText);
    for (INT_PTR i = 0; i < columns; ++i) {
        if (shown(i) && fields[i].GetLength() > kMaxCellText)
            return "the caption of column " + std::to_string(i + 1) + " has " +
                   Counted(fields[i].GetLength(), "UTF-16 unit") + limit;
    }
    const INT_PTR records = values.GetSize() / columns;
    for (INT_PTR k = 0; k < records * columns; ++k) {
        if (shown(k % columns) && values[k].GetLength() > kMaxCellText)
            return "the text in record " + Grouped(k / columns + 1) + ", column " + std::to_string(k % columns + 1) +
                   " has " + Counted(values[k].GetLength(), "UTF-16 unit") + limit;
    }
    return "";
}

// Passes on the result of `call`, or prints the exception and returns kExportFailed. The handlers
// go from the particular to the general: CFileException, which carries a step and a path, must
// stand before CException, and bad_alloc before std::exception, or the broader one would take it.
// An OutputError is printed without Line, so its text has to name the failure in full.
int MessageExplainer::Run(const std::function<int()>& call) const {
    try {
        return call();
    } catch (const OutputError& e) {
        WriteLine(std::string("kesto: ") + e.what());
    } catch (const CFileException& e) {
        WriteLine(Line(Cause(e.m_error, e.m_step, e.m_lOsError, nullptr), e.m_strFileName));
    } catch (const CException& e) {
        WCHAR message[1024];
        e.GetErrorMessage(message, 1024);
        WriteLine(Line(ForTerminal(CString(message))));
    } catch (const std::bad_alloc&) {
        WriteLine(Line(ErrorText(ENOMEM)));
    } catch (const std::exception& e) {
        WriteLine(Line(e.what()));
    }
    return kExportFailed;
}

// Covers a result that came with no message to explain it; the null path makes Line name the
// target.
void MessageExplainer::Unreported(int result) const {
    WriteLine(Line("the export returned " + std::to_string(result) + " and reported no cause", nullptr, result));
}

}  // namespace kesto::cli

#include "cli/messages.h"

#include <langinfo.h>

#include <algorithm>
#include <clocale>
#include <cstdio>

#include "cli/command.h"
#include "cli/encoding.h"
#include "cli/output.h"
#include "platform/msgbox.h"

namespace kesto::cli {

namespace {

// The workbook export's messages, as it shows them.
const CString kMismatchMessage(_T("字段数与值数目不是一一对应!"));
const CString kTooLargeMessage(_T("列数必须小于512,行数必须小于64000"));
const CString kNoComMessage(_T("初始化COM支持库失败!"));
const CString kNoServerMessage(_T("创建Excel服务失败!"));
const CString kInUseCaption(_T("Kesto"));
const CString kTooWideMessage(_T("???"));

constexpr long long kWidthLimit = 1048576;
constexpr long long kMaxColumns = 512;
constexpr long long kMaxRecords = 64000;
constexpr int kMaxCellText = 32767;

locale_t g_terminal = static_cast<locale_t>(nullptr);

// Whether a file error's message names one of the report's images, which
// the library puts at the page's folder, a backslash and the image's name.
bool NamesAnImage(const std::string& message) {
    static const char* const kImages[] = {"archcorn.gif", "bot.gif",       "btailtop.gif", "lend.gif",  "dezuroda.duz",
                                          "rend.gif",     "rhshadow.gif",  "seperator.gif", "space.gif", "toparch.gif"};
    for (const char* name : kImages) {
        if (message.find(std::string("\\") + name + "\"") != std::string::npos) return true;
    }
    return false;
}

std::string Quoted(const CString& text) { return "\"" + ForTerminal(text) + "\""; }

void WriteLine(std::string line) {
    line += '\n';
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
}

}  // namespace

void ChooseTerminalEncoding() {
    const std::string codeset = nl_langinfo(CODESET);
    const bool ascii = codeset == "ANSI_X3.4-1968" || codeset == "ASCII" || codeset == "US-ASCII";
    if (ascii) g_terminal = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
    if (!g_terminal) g_terminal = newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(nullptr));
}

std::string ForTerminal(const CString& text) {
    if (!g_terminal) return text.ToLocale();
    locale_t previous = uselocale(g_terminal);
    std::string bytes = text.ToLocale();
    uselocale(previous);
    return bytes;
}

std::string Grouped(long long value) {
    std::string digits = std::to_string(value < 0 ? -value : value);
    for (int at = static_cast<int>(digits.size()) - 3; at > 0; at -= 3) digits.insert(static_cast<size_t>(at), ",");
    return value < 0 ? "-" + digits : digits;
}

void WarnUnwritable(const CString* title, const Table& table, bool frame) {
    // What the reader learnt spares a pass over the table: every locale
    // writes ASCII as itself, and a UTF-8 locale every character but a lone
    // surrogate.
    static const CStringArray none;
    const bool allHeld = table.ascii || (table.wellFormed && Codeset() == "UTF-8");
    const Unwritable found = allHeld ? FindUnwritable(title, none, none)
                                     : FindUnwritable(title, table.fields, table.values);
    LocaleCharset charset;
    // The frame's corners, tees, lines and crossing.
    bool frameLost = false;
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
    if (Codeset() != "UTF-8") line += " (a locale whose encoding holds them, e.g. --locale C.UTF-8, keeps them)";
    WriteLine(line);
}

MessageExplainer::MessageExplainer(ExportFacts facts) : facts_(std::move(facts)) {
    previous_ = KestoSetMessageHandler(&MessageExplainer::Handle, this);
}

MessageExplainer::~MessageExplainer() {
    KestoSetMessageHandler(previous_, nullptr);
}

int MessageExplainer::Handle(LPCWSTR caption, LPCWSTR text, UINT /*style*/, void* context) {
    auto* self = static_cast<MessageExplainer*>(context);
    const CString captionText(caption), messageText(text);
    // As the library's default handler writes it: one line, caption first.
    std::string line = ForTerminal(captionText);
    if (!line.empty()) line += ": ";
    std::string body = ForTerminal(messageText);
    std::replace(body.begin(), body.end(), '\n', ' ');
    std::replace(body.begin(), body.end(), '\r', ' ');
    WriteLine(line + body);
    ++self->count_;
    const std::string meaning = self->Explain(captionText, messageText);
    if (!meaning.empty()) WriteLine("kesto: " + meaning);
    return IDOK;
}

std::string MessageExplainer::Explain(const CString& caption, const CString& text) {
    const INT_PTR columns = facts_.fields ? facts_.fields->GetSize() : 0;
    const INT_PTR values = facts_.values ? facts_.values->GetSize() : 0;
    if (text == kTooWideMessage) return TooWide();
    if (text == kMismatchMessage) {
        return "the workbook takes whole records only: " + Grouped(values) + " values do not make records of " +
               Grouped(columns) + " fields (" + Grouped(columns ? values % columns : values) +
               " left over); the workbook was not written";
    }
    if (text == kTooLargeMessage) {
        const long long records = columns ? values / columns : 0;
        std::string over;
        if (columns > kMaxColumns) over = Grouped(columns) + " columns are more than 512";
        if (records > kMaxRecords)
            over += (over.empty() ? "" : ", and ") + Grouped(records) + " records are more than 64,000";
        return "the table has " + Grouped(columns) + " columns and " + Grouped(records) +
               " records, but a workbook takes at most 512 columns and 64,000 records (" + over +
               "); the workbook was not written";
    }
    if (text == kNoComMessage) return "COM could not be initialised on this thread; the workbook was not written";
    if (text == kNoServerMessage)
        return "the spreadsheet server \"Excel.Application\" could not be started; the workbook was not written";
    if (caption == kInUseCaption) {
        notSaved_ = true;
        std::string why = WhyNotWritable(facts_.native);
        if (why.empty()) why = "another program holds the file open";
        return "the workbook was not saved to " + facts_.out + ": " + why;
    }
    return TargetNotWritten(text);
}

std::string MessageExplainer::TooWide() const {
    if (!facts_.fields || !facts_.values) return "the table is too wide to lay out";
    const CStringArray& fields = *facts_.fields;
    const CStringArray& values = *facts_.values;
    const INT_PTR columns = fields.GetSize();
    std::vector<long long> widths(static_cast<size_t>(columns));
    std::vector<long long> longest(static_cast<size_t>(columns));
    const INT_PTR records = columns ? values.GetSize() / columns : 0;
    for (INT_PTR i = 0; i < columns; ++i) {
        long long n = fields[i].GetLength();
        for (INT_PTR r = 0; r < records; ++r) n = std::max<long long>(n, values[r * columns + i].GetLength());
        longest[static_cast<size_t>(i)] = n;
        if (facts_.widths) {
            widths[static_cast<size_t>(i)] = (*facts_.widths)[static_cast<size_t>(i)];
        } else {
            widths[static_cast<size_t>(i)] = (n + 4) % 2 ? n + 5 : n + 4;
        }
    }
    long long total = 0, line = 0;
    size_t widest = 0;
    for (size_t i = 0; i < widths.size(); ++i) {
        total += widths[i] + 2;
        line += std::max(widths[i], 0LL) + 2;
        if (widths[i] > widths[widest]) widest = i;
    }
    std::string what;
    if (total >= kWidthLimit) {
        what = (columns == 1 ? std::string("its column takes ") : "its " + Grouped(columns) + " columns take ") +
               Grouped(total) +
               " characters a line (each column's width plus 2)";
    } else {
        what = "its lines would be " + Grouped(line) + " characters long (widths below 0 counting as 0)";
    }
    std::string hint;
    if (facts_.widths) {
        hint = "; give smaller --widths";
    } else if (columns) {
        hint = "; the widest column is " + Quoted(fields[static_cast<INT_PTR>(widest)]) + ", whose longest text has " +
               Grouped(longest[widest]) + " characters";
    }
    return "the table is too wide to lay out: " + what + ", and a line must stay below " + Grouped(kWidthLimit) +
           " characters" + hint + "; nothing was written";
}

std::string MessageExplainer::TargetNotWritten(const CString& text) const {
    const std::string native = facts_.native;
    const std::string message = text.ToUtf8();
    std::string why;
    if (facts_.command == "html" && NamesAnImage(message)) {
        // Not the page itself: one of the images that go beside it.
        const std::string folder = FolderOf(native);
        why = WhyNotWritable(folder + "/archcorn.gif");
        if (why.empty() && message.find("another program") != std::string::npos)
            why = "another program holds one of them open";
        return "the report " + facts_.out + " was not written: its images cannot be created in the folder " + folder +
               (why.empty() ? "" : " (" + why + ")");
    }
    why = WhyNotWritable(native);
    if (why.empty() && message.find("another program") != std::string::npos)
        why = "another program (or another export) is writing it";
    const std::string what = facts_.command == "html" ? "the report " : "the text file ";
    if (facts_.out.empty()) return "";
    return what + facts_.out + " was not written" + (why.empty() ? "" : ": " + why);
}

std::string MessageExplainer::ExplainFailure(int result) const {
    const std::string native = facts_.native;
    if (facts_.command == "excel") {
        std::string why;
        const INT_PTR columns = facts_.fields ? facts_.fields->GetSize() : 0;
        if (facts_.widths) {
            for (size_t i = 0; i < facts_.widths->size() && why.empty(); ++i) {
                const int w = (*facts_.widths)[i];
                if (w < -1) {
                    why = "the width " + std::to_string(w) + " of column " + std::to_string(i + 1) +
                          " is below 0 (a workbook's widths are 0 to 255; -1 leaves a column out)";
                }
            }
        }
        if (why.empty() && facts_.fields && facts_.values && columns) {
            const CStringArray& fields = *facts_.fields;
            const CStringArray& values = *facts_.values;
            const INT_PTR records = values.GetSize() / columns;
            auto shown = [&](INT_PTR i) { return !facts_.widths || (*facts_.widths)[static_cast<size_t>(i)] != -1; };
            for (INT_PTR i = 0; i < columns && why.empty(); ++i) {
                if (shown(i) && fields[i].GetLength() > kMaxCellText)
                    why = "the caption of column " + std::to_string(i + 1) + " has " + Grouped(fields[i].GetLength()) +
                          " characters, and a cell holds at most 32,767";
            }
            for (INT_PTR k = 0; k < records * columns && why.empty(); ++k) {
                if (shown(k % columns) && values[k].GetLength() > kMaxCellText)
                    why = "the text in record " + Grouped(k / columns + 1) + ", column " +
                          std::to_string(k % columns + 1) + " has " + Grouped(values[k].GetLength()) +
                          " characters, and a cell holds at most 32,767";
            }
        }
        if (why.empty()) why = WhyNotWritable(native);
        if (why.empty()) why = "the spreadsheet server refused a call (no cause could be found)";
        return "the workbook export failed with result " + std::to_string(result) + ": " + why +
               "; nothing was saved to " + facts_.out;
    }
    const std::string folder = FolderOf(native);
    std::string why = WhyNotWritable(facts_.command == "html" ? folder + "/archcorn.gif" : native);
    if (facts_.command == "html") {
        return "the report " + facts_.out + " was not written: its images could not be written into the folder " +
               folder + " (" + (why.empty() ? "no cause could be found" : why) + ")";
    }
    return "the text file " + facts_.out + " was not written" + (why.empty() ? "" : ": " + why);
}

}  // namespace kesto::cli

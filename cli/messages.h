// The library's reports as the tool shows them: one line each, built from
// the report's fields (what it is, the path, errno, the step of a failed
// save), "kesto: WHAT FAILED: PATH: CAUSE".
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/cstringarray.h"
#include "platform/msgbox.h"
#include "text/width.h"

namespace kesto::cli {

struct Table;
class Utf8Texts;

// Chooses the encoding of what the tool writes to standard error: the
// environment's, or UTF-8 where that is plain ASCII. Called once, at the
// start, while the environment's locale is current.
void ChooseTerminalEncoding();

// `text` in the terminal's encoding, whatever locale the export runs under.
std::string ForTerminal(const CString& text);

// `bytes`, text in the terminal's encoding, with each control character
// shown as the tables show it (cli/marks.h): a C0 control or DEL in caret
// notation ("^[", "^?"), and where the terminal's encoding is UTF-8 a C1
// control or a bidirectional embedding, override or isolate as "<U+XXXX>".
// Every line the tool writes to standard error goes through it, so that a
// path or a value quoted there cannot drive the terminal.
std::string EscapedControls(const std::string& bytes);

// A number with thousands separators: 1,048,576.
std::string Grouped(long long value);

// What errno `error` means, as strerror says it in the C locale: the same
// English words whatever locale the export runs under.
std::string ErrorText(int error);

// A count and its noun, singular for 1: "1 record", "2 records".
std::string Counted(long long count, const std::string& noun);

// What the lines draw on, given by the command before its export.
struct ExportFacts {
    std::string command;  // "draw", "txt", "html", "excel" or "xlsx"
    CString target;       // the path handed to the export (empty for draw)
    std::string native;   // its file name (NativePath), or "" for standard output
    const CStringArray* fields = nullptr;
    const CStringArray* values = nullptr;
    const std::vector<int>* widths = nullptr;  // the widths given, or null
    WidthRule rule{};                          // how the layout measures the texts
    // For xlsx, which reads its table as UTF-8: the captions and values
    // (`fields` and `values` are null), and whether --no-spill keeps the
    // table to one sheet.
    const Utf8Texts* utf8Fields = nullptr;
    const Utf8Texts* utf8Values = nullptr;
    bool oneSheet = false;
};

// Warns once, on standard error, when characters of the title (may be
// null), the captions or the values cannot be written in the current
// locale's encoding and so became "?": how many, the first, and where it
// stands; with `frame`, also when the frame's characters cannot.
void WarnUnwritable(const CString* title, const Table& table, bool frame);

// Shows each report of the library as one line for as long as it lives, and
// restores the previous handler when it goes. A report is known by its
// identity, its step and its errno (frame/facts.h), never by its text.
class MessageExplainer {
public:
    explicit MessageExplainer(ExportFacts facts);
    ~MessageExplainer();
    MessageExplainer(const MessageExplainer&) = delete;
    MessageExplainer& operator=(const MessageExplainer&) = delete;

    // The number of reports shown so far.
    int Count() const { return count_; }
    // Whether the workbook export said that it did not save the file.
    bool NotSaved() const { return notSaved_; }

    // Runs the export: an exception it lets through (a file error, exhausted
    // memory, an output that fails) becomes one line and kExportFailed.
    int Run(const std::function<int()>& call) const;

    // The line for a failed export that reported nothing: its result.
    void Unreported(int result) const;

private:
    static int Handle(const KestoMessageInfo* info, void* context);
    std::string Explain(const KestoMessageInfo& info);
    // The line of a report of the workbook writer, or "" for one that reads
    // as the other exports' reports do.
    std::string ExplainWriter(const KestoMessageInfo& info) const;
    // What of the UTF-8 table is longer than a cell holds, or "".
    std::string Utf8TextTooLong() const;
    // "kesto: WHAT FAILED[: PATH]: CAUSE", the path the report's when given,
    // else the target's.
    std::string Line(const std::string& cause, LPCWSTR path = nullptr, int result = 0) const;
    std::string Shown(LPCWSTR path) const;
    std::string TooWide() const;
    std::string CellTooLong() const;

    ExportFacts facts_;
    int count_ = 0;
    bool notSaved_ = false;
    KestoMessageHandlerEx previous_ = nullptr;
};

}  // namespace kesto::cli

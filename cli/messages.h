// The library's messages as the tool shows them: each as the library's
// default handler writes it (one line, the caption first), then, on the
// next line, what it means for this run in plain English, with the facts the
// tool knows (the table's size, the path in use, the likely cause).
#pragma once

#include <string>
#include <vector>

#include "platform/cstringarray.h"
#include "platform/msgbox.h"

namespace kesto::cli {

struct Table;

// Chooses the encoding of what the tool writes to standard error: the
// environment's, or UTF-8 where that is plain ASCII. Called once, at the
// start, while the environment's locale is current.
void ChooseTerminalEncoding();

// `text` in the terminal's encoding, whatever locale the export runs under.
std::string ForTerminal(const CString& text);

// A number with thousands separators: 1,048,576.
std::string Grouped(long long value);

// What an explanation draws on, given by the command before its export.
struct ExportFacts {
    std::string command;  // "draw", "txt", "html" or "excel"
    std::string out;      // the target as the user gave it ("" for draw)
    std::string native;   // the target as the library opens it (NativePath)
    const CStringArray* fields = nullptr;
    const CStringArray* values = nullptr;
    const std::vector<int>* widths = nullptr;  // the widths given, or null
};

// Warns once, on standard error, when characters of the title (may be
// null), the captions or the values cannot be written in the current
// locale's encoding and so became "?": how many, the first, and where it
// stands; with `frame`, also when the frame's characters cannot.
void WarnUnwritable(const CString* title, const Table& table, bool frame);

// Shows the library's messages, each with its meaning, for as long as it
// lives; restores the previous handler when it goes. Messages are known by
// the identity the library gives them (frame/facts.h), never by their text.
class MessageExplainer {
public:
    explicit MessageExplainer(ExportFacts facts);
    ~MessageExplainer();
    MessageExplainer(const MessageExplainer&) = delete;
    MessageExplainer& operator=(const MessageExplainer&) = delete;

    // The number of messages shown so far.
    int Count() const { return count_; }
    // Whether the workbook export said that it did not save the file.
    bool NotSaved() const { return notSaved_; }

    // What a failed export with no message of its own means: a line for
    // result 0 of txt or html, or for a workbook result (-100).
    std::string ExplainFailure(int result) const;

private:
    // What the library reported without a message box: why the automation
    // failed, or which file could not be written.
    struct Report {
        int id = 0;
        CString text;
        CString path;
        LONG code = 0;
        int error = 0;
        int step = 0;
    };

    static int Handle(const KestoMessageInfo* info, void* context);
    std::string Explain(const KestoMessageInfo& info);
    std::string TooWide() const;
    std::string TargetNotWritten(const KestoMessageInfo& info) const;
    // The report of why the workbook's automation failed, if any.
    const Report* SaveReport() const;
    std::string SaveFailure() const;

    ExportFacts facts_;
    int count_ = 0;
    bool notSaved_ = false;
    std::vector<Report> reports_;
    KestoMessageHandlerEx previous_ = nullptr;
};

}  // namespace kesto::cli

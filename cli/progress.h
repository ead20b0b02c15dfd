// A progress line on standard error while a long write runs: shown only
// where standard error is a terminal, rewritten in place (a CR, then the
// new text over the old), and wiped when the write ends, so that what comes
// next (a report's line, the shell's prompt) starts on a clean line. A pipe
// or a file never gets it.
#pragma once

#include <string>

namespace kesto::cli {

class ProgressLine {
public:
    // A line for `total` records that shows when `wanted` and standard
    // error is a terminal. `what` leads it ("writing the workbook").
    ProgressLine(std::string what, long long total, bool wanted);
    ~ProgressLine();
    ProgressLine(const ProgressLine&) = delete;
    ProgressLine& operator=(const ProgressLine&) = delete;

    // Whether the line is shown at all.
    bool Shown() const { return shown_; }
    // `done` of the records are written: the line is rewritten when its
    // percentage has changed.
    void Update(long long done);
    // Wipes the line, if one is on the terminal; it shows again at the next
    // Update.
    void Clear();

private:
    std::string what_;
    long long total_;
    bool shown_;
    int percent_ = -1;
    size_t length_ = 0;  // of the text on the terminal now, 0 when none
};

// Wipes the progress line that is on the terminal, if any, before another
// line is written to standard error.
void ClearProgressLine();

}  // namespace kesto::cli

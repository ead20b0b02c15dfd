#include "cli/progress.h"

#include <unistd.h>

#include <cstdio>

#include "cli/messages.h"

namespace kesto::cli {
namespace {

// The line on the terminal now: one at a time.
ProgressLine* g_current = nullptr;

// Writes the bytes at once, past stdio's buffer, as the report lines are.
void Put(const std::string& bytes) {
    std::fwrite(bytes.data(), 1, bytes.size(), stderr);
    std::fflush(stderr);
}

}  // namespace

ProgressLine::ProgressLine(std::string what, long long total, bool wanted)
    : what_(std::move(what)), total_(total), shown_(wanted && total > 0 && isatty(STDERR_FILENO) == 1) {}

ProgressLine::~ProgressLine() { Clear(); }

void ProgressLine::Update(long long done) {
    if (!shown_) return;
    if (done > total_) done = total_;
    const int percent = static_cast<int>(done * 100 / total_);
    if (percent == percent_ && length_) return;
    percent_ = percent;
    // Short, so that it fits on one line of any terminal and the CR brings
    // the cursor back to its start.
    std::string text = "kesto: " + what_ + ": " + std::to_string(percent) + "% (" + Grouped(done) + " of " +
                       Counted(total_, "record") + ")";
    std::string line = "\r" + text;
    // Spaces over what the longer text before left.
    if (text.size() < length_) line += std::string(length_ - text.size(), ' ') + "\r" + text;
    Put(line);
    length_ = text.size();
    g_current = this;
}

void ProgressLine::Clear() {
    if (!length_) return;
    Put("\r" + std::string(length_, ' ') + "\r");
    length_ = 0;
    if (g_current == this) g_current = nullptr;
}

void ClearProgressLine() {
    if (g_current) g_current->Clear();
}

}  // namespace kesto::cli

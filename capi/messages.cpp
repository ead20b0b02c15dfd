#include "capi/messages.h"

#include "capi/utf8.h"

namespace kesto::capi {

namespace {

// Kept for the thread's life, so that the text handed out stays valid until
// the thread's next call.
thread_local std::string t_last;

}  // namespace

void SetLastMessage(const std::string& text) noexcept {
    try {
        t_last = text;
    } catch (...) {
        t_last.clear();
    }
}

void SetLastMessage(const char* text) noexcept {
    try {
        t_last = text ? text : "";
    } catch (...) {
        t_last.clear();
    }
}

void RecordShownMessage(LPCWSTR text) noexcept {
    try {
        t_last = ToUtf8(text);
    } catch (...) {
        t_last.clear();
    }
}

const char* LastMessage() noexcept { return t_last.c_str(); }

}  // namespace kesto::capi

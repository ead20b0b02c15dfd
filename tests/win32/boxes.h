// Message boxes seen by a Windows test: a CBT hook on the test's thread
// catches each box of that thread as it is activated, records its caption, its text and
// the activation context in force, and closes it with OK, so that a call
// that shows a box goes on without a user.
#pragma once

#include <string>
#include <vector>

#include "platform/types.h"

namespace kesto::test {

struct Box {
    std::wstring caption;
    std::wstring text;
    // The activation context active on the thread while the box was shown.
    HANDLE context;
    // Whether the box shows an icon (MB_ICONERROR and the like do).
    bool icon;
    // The style read back from what the box shows: its buttons
    // (MB_TYPEMASK) and its icon, when that is one of the system's four
    // (MB_ICONMASK). The other bits (the default button, the modality)
    // leave nothing on the box to read, and are 0 here.
    UINT style;
};

class BoxCapture {
public:
    BoxCapture();
    ~BoxCapture();
    BoxCapture(const BoxCapture&) = delete;
    BoxCapture& operator=(const BoxCapture&) = delete;
    const std::vector<Box>& boxes() const { return boxes_; }

private:
    static LRESULT CALLBACK Hook(int code, WPARAM wParam, LPARAM lParam);
    HHOOK hook_;
    std::vector<Box> boxes_;
};

// The activation context active on the calling thread (null for the
// process default), without keeping a reference to it.
HANDLE CurrentActCtx();

}  // namespace kesto::test

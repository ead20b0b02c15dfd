// The page's formatted templates, split once at their one "%s".
//
// A template that holds exactly one "%s" and otherwise only "%%" gives, for
// every argument, its text before the "%s", the argument, and its text
// after, each "%%" made "%": what printf-style formatting of the template
// with that one argument gives. Fill makes that string from the two halves
// and the argument, without scanning the template again.
#pragma once

#include "platform/cstring.h"
#include "platform/file.h"

namespace kesto::html {

class FilledTemplate {
public:
    explicit FilledTemplate(LPCWSTR format);

    // Replaces `out` with the template formatted with text[0..length), of
    // which "%s" takes the units before the first NUL, if any. `text` need
    // not be null-terminated, and may not lie in `out`.
    void Fill(CString& out, LPCWSTR text, int length) const;

    // Writes to `file` what Fill gives, as one WriteString: the two halves
    // and the text straight from where they are, without a joined copy
    // (`scratch` holds one for a template that is not of that form).
    void Write(CStdioFile& file, CString& scratch, LPCWSTR text, int length) const;

private:
    CString format_;  // kept for a template that is not of that form
    CString before_;
    CString after_;
    bool split_ = false;
};

}  // namespace kesto::html

#include "frame/textfile.h"

#include "platform/msgbox.h"

namespace kesto {

void ReportOpenFailure(const CFileException& error) {
    WCHAR message[kMessageBufferLength] = {};
    error.GetErrorMessage(message, kMessageBufferLength, nullptr);
    AfxMessageBox(message, MB_OK, 0);
}

}  // namespace kesto

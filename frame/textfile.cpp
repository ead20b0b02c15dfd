#include "frame/textfile.h"

#include "frame/facts.h"
#include "platform/detail/msgbox.h"

namespace kesto {

void ReportOpenFailure(const CFileException& error) {
    WCHAR message[kMessageBufferLength] = {};
    error.GetErrorMessage(message, kMessageBufferLength, nullptr);
    const MessageIdentity identity(KESTO_MESSAGE_OPEN_FAILED, error.m_strFileName, error.m_lOsError);
    AfxMessageBox(message, MB_OK, 0);
}

}  // namespace kesto

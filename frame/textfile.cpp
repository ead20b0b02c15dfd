#include "frame/textfile.h"

#include "frame/facts.h"
#include "platform/detail/msgbox.h"

namespace kesto {

void ReportOpenFailure(const CFileException& error) {
    WCHAR message[kMessageBufferLength] = {};
    error.GetErrorMessage(message, kMessageBufferLength, nullptr);
    KestoMessageInfo report{};
    report.id = KESTO_MESSAGE_OPEN_FAILED;
    report.text = message;
    report.style = MB_OK;
    report.path = error.m_strFileName;
    report.code = error.m_lOsError;
    report.error = error.m_error;
    report.step = error.m_step;
    Raise(report, true);
}

}  // namespace kesto

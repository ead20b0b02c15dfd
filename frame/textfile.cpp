/*
 * Copies a CFileException's details into a KestoMessageInfo and raises it, with a message box only
 * when asked for.
 */
#include "frame/textfile.h"

#include "frame/facts.h"
#include "platform/detail/msgbox.h"

namespace kesto {

void ReportFileError(const CFileException& error, int id, bool box) {
    WCHAR message[kMessageBufferLength] = {};
    error.GetErrorMessage(message, kMessageBufferLength, nullptr);
    KestoMessageInfo report{};
    report.id = id;
    // Points into the stack buffer above, so the report must be raised before this function
    // returns.
    report.text = message;
    report.style = MB_OK;
    report.path = error.m_strFileName;
    report.code = error.m_lOsError;
    report.error = error.m_error;
    report.step = error.m_step;
    Raise(report, box);
}

void ReportOpenFailure(const CFileException& error) { ReportFileError(error, KESTO_MESSAGE_OPEN_FAILED, true); }

}  // namespace kesto

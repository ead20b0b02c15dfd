// Text output files: the open mode both text exports use and the report of
// a file that cannot be opened.
#pragma once

#include "platform/file.h"

namespace kesto {

// Create or empty, write only, text, not shared.
constexpr UINT kTextOutputMode = CFile::modeCreate | CFile::modeWrite | CFile::typeText;
static_assert(kTextOutputMode == 0x5001);

// The length of the buffer an open failure's text is taken into, the
// terminating null included.
constexpr UINT kMessageBufferLength = 1024;

// Reports a file error as the message `id` (a KestoMessageId): its own
// text, path, code, errno and step; in an OK message box when `box`.
void ReportFileError(const CFileException& error, int id, bool box);

// Shows the file error's own text in an OK message box.
void ReportOpenFailure(const CFileException& error);

}  // namespace kesto

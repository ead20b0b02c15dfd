// The page of KestoCExportToHtmlEx: the texts made for the page under its
// flags, on the locale they ask for, then the export.
#pragma once

#include "platform/cstringarray.h"

namespace kesto::capi {

// Writes the report with KestoExportToHtml, its texts (converted, never
// null but `title`) first made for the page under `flags` (KESTO_C_PAGE_
// flags, checked by the caller). Returns the export's result, or
// KESTO_C_NO_LOCALE with the thread's report made when KESTO_C_PAGE_GBK
// finds no GBK locale (nothing is written then).
int ExportPage(const CString& path, const CString* title, CStringArray& lines, CStringArray& fields,
               CStringArray& values, unsigned flags);

}  // namespace kesto::capi

// The HTML report's parts inside the library: the image table, the writer
// of the images beside a report, and the writer of the page itself.
// KestoExportToHtml (frame/kesto.h) puts them together.
#pragma once

#include "platform/cstringarray.h"
#include "platform/file.h"

namespace kesto::html {

// The image table: ten file names (each in a slot of 64 wide characters,
// the null included) and, in parallel, their resource ids, in the order the
// images are written. The ids are neither contiguous nor ascending.
constexpr int kImageCount = 10;
constexpr int kImageNameSlot = 64;
extern const WCHAR kImageNames[kImageCount][kImageNameSlot];
extern const int kImageIds[kImageCount];
// The resource type the images are stored under.
extern const WCHAR kImageResourceType[];

// The folder that receives the images of the report at `path`: the text
// before the last separator ("\" or "/", all turned into "\"); "." (the
// current folder) for a bare file name.
CString ReportFolder(LPCWSTR path);
// The path of the image `name` in `folder`: the two joined by "\".
CString ImagePath(const CString& folder, LPCWSTR name);

// Writes each image of the table that is missing from the report's folder,
// from the library's resources, each one whole or not at all. Returns 1
// when every image is there (or has no resource; an image that another
// program put at its path meanwhile counts as there), 0 after an image
// could not be written or another exception was raised. Only an image file
// that cannot be created shows its file error; a failed write, flush to the
// disk or move to its path shows nothing (the temporary file is removed).
// The images after a failed one are not attempted.
int WriteReportImages(LPCWSTR path);
// The same over any table of `count` images.
int WriteImages(LPCWSTR path, const WCHAR (*names)[kImageNameSlot], const int* ids, int count);

// Writes the whole page into the open text file `file`, one WriteString
// per piece.
void WriteReportPage(CStdioFile& file, LPCWSTR title, const CStringArray& lines, const CStringArray& fields,
                     const CStringArray& values);

}  // namespace kesto::html

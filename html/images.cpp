// The report images: written from the library's resources into the folder
// of the report, each only when nothing stands at its path yet.
#include "frame/app.h"
#include "frame/textfile.h"
#include "html/report.h"
#include "platform/resource.h"

namespace kesto::html {

const WCHAR kImageNames[kImageCount][kImageNameSlot] = {
    _T("archcorn.gif"), _T("bot.gif"),       _T("btailtop.gif"), _T("lend.gif"),  _T("dezuroda.duz"),
    _T("rend.gif"),     _T("rhshadow.gif"),  _T("seperator.gif"), _T("space.gif"), _T("toparch.gif"),
};
const int kImageIds[kImageCount] = {18002, 18003, 18004, 18006, 18013, 18008, 18009, 18010, 18011, 18012};
const WCHAR kImageResourceType[] = _T("Image");

CString ReportFolder(LPCWSTR path) {
    CString folder(path);
    folder.Replace(_T('/'), _T('\\'));
    int last = folder.ReverseFind(_T('\\'));
    // A bare file name lies in the current folder, and so do its images.
    if (last < 0) return CString(_T("."));
    return folder.Left(last);
}

CString ImagePath(const CString& folder, LPCWSTR name) {
    CString path;
    path.Format(_T("%s\\%s"), folder.GetString(), name);
    return path;
}

namespace {

// Whether something (a file, a folder, a link) stands at `path`.
bool Present(LPCWSTR path) {
    CFileFind find;
    BOOL found = find.FindFile(path, 0);
    find.Close();
    return found != FALSE;
}

// The image's bytes from the library's resources, or false when it has
// none that can be reached.
bool FindImage(int id, const void** data, DWORD* size) {
    HMODULE module = theApp.m_hInstance;
    HRSRC resource = FindResourceW(module, MAKEINTRESOURCEW(id & 0xFFFF), kImageResourceType);
    if (!resource) return false;
    HGLOBAL loaded = LoadResource(module, resource);
    const void* bytes = loaded ? LockResource(loaded) : nullptr;
    if (!bytes) return false;
    *data = bytes;
    *size = SizeofResource(module, resource);
    return true;
}

// A create-new that fails because something appeared at the path since the
// existence test: that image is present after all.
bool AppearedMeanwhile(const CFileException& error) {
    return error.m_lOsError == ERROR_FILE_EXISTS || error.m_lOsError == ERROR_ALREADY_EXISTS;
}

}  // namespace

int WriteImages(LPCWSTR path, const WCHAR (*names)[kImageNameSlot], const int* ids, int count) {
    try {
        const CString folder = ReportFolder(path);
        for (int i = 0; i < count; ++i) {
            const CString imagePath = ImagePath(folder, names[i]);
            if (Present(imagePath)) continue;

            const void* data = nullptr;
            DWORD size = 0;
            if (!FindImage(ids[i], &data, &size)) continue;

            CFile file;
            CFileException error;
            if (!file.Open(imagePath, kImageFileMode, &error)) {
                if (AppearedMeanwhile(error)) continue;
                kesto::ReportOpenFailure(error);
                return 0;
            }
            file.Write(data, size);
            file.Close();
        }
    } catch (...) {
        // A failed write or close, or exhausted memory: the file object has
        // closed the file; what reached the disk stays.
        return 0;
    }
    return 1;
}

int WriteReportImages(LPCWSTR path) { return WriteImages(path, kImageNames, kImageIds, kImageCount); }

}  // namespace kesto::html

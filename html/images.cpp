// The report images: written from the library's resources into the folder
// of the report, each only when nothing stands at its path yet. An image is
// written in full under a temporary name and only then moved to its path,
// so a failed write (a full disk) leaves no partial image behind.
#include "frame/app.h"
#include "frame/facts.h"
#include "frame/textfile.h"
#include "html/report.h"
#include "platform/detail/file.h"
#include "platform/detail/msgbox.h"
#include "platform/detail/resource.h"

namespace kesto::html {

// The names and ids of frame/facts.h, which hosts read too.
#define KESTO_IMAGE_NAME(name, id) _T(name),
#define KESTO_IMAGE_ID(name, id) id,
const WCHAR kImageNames[kImageCount][kImageNameSlot] = {KESTO_REPORT_IMAGES(KESTO_IMAGE_NAME)};
const int kImageIds[kImageCount] = {KESTO_REPORT_IMAGES(KESTO_IMAGE_ID)};
#undef KESTO_IMAGE_NAME
#undef KESTO_IMAGE_ID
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

// Writes one image at `imagePath`: under a temporary name first, moved to
// its path once complete, and only when nothing has taken the path since
// the existence test (then that stands as the image). Returns 1 when an
// image stands at the path. A file that cannot be created shows its file
// error, as a text output file's open failure does; a failed write or move
// shows nothing, like any other failure inside the loop. Either way the
// result is 0 and the temporary file is gone.
int WriteImage(const CString& imagePath, const void* data, DWORD size) {
    CFileException error;
    CNewFile file;
    if (!file.Create(imagePath, &error)) {
        kesto::ReportOpenFailure(error);
        return 0;
    }
    try {
        file.Write(data, size);
        file.Commit();
        return 1;
    } catch (const CFileException& failure) {
        // No box, as for any failure inside the loop; a host that listens
        // learns which file failed and why.
        kesto::ReportFileError(failure, KESTO_MESSAGE_WRITE_FAILED, false);
        return 0;
    }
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
            if (!WriteImage(imagePath, data, size)) return 0;
        }
    } catch (...) {
        // Exhausted memory, or a message that could not be shown: the
        // image being written is not in place and its temporary file is
        // gone.
        return 0;
    }
    return 1;
}

int WriteReportImages(LPCWSTR path) { return WriteImages(path, kImageNames, kImageIds, kImageCount); }

}  // namespace kesto::html

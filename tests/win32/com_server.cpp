/*
 * Puts the recording server into the registry for COM and loads its module for direct use by the
 * tests. One helper writes each string value under the classes root and another builds the
 * module's path, which both the registration and the loader use. Registration and loading are
 * independent: the first lets COM find the class, the second gives access to the log.
 */
#include "tests/win32/com_server.h"

namespace kesto::test {

namespace {

// Wine's COM reads classes from the machine's part of the classes root
// only, not from the user's Software\Classes.
const HKEY kRoot = HKEY_CLASSES_ROOT;

// A null name sets the key's default value. The byte count includes the terminating null:
// "Apartment" is 10 characters, 20 bytes.
bool SetValue(const std::wstring& key, const wchar_t* name, const std::wstring& value) {
    return RegSetKeyValueW(kRoot, key.c_str(), name, REG_SZ, value.c_str(),
                           static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t))) == ERROR_SUCCESS;
}

std::wstring ServerPath() {
    // The server lies beside the test program.
    WCHAR path[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring folder(path);
    folder.resize(folder.find_last_of(L'\\') + 1);
    return folder + kServerModule;
}

}  // namespace

ServerRegistration::ServerRegistration() {
    const std::wstring clsid = kServerClsid;
    // The chain stops at the first failed write. The destructor still removes the keys written
    // before it.
    ok_ = SetValue(kProgId, nullptr, L"Recording server") &&
          SetValue(std::wstring(kProgId) + L"\\CLSID", nullptr, clsid) &&
          SetValue(L"CLSID\\" + clsid, nullptr, L"Recording server") &&
          SetValue(L"CLSID\\" + clsid + L"\\InprocServer32", nullptr, ServerPath()) &&
          SetValue(L"CLSID\\" + clsid + L"\\InprocServer32", L"ThreadingModel", L"Apartment");
}

ServerRegistration::~ServerRegistration() { RemoveServerRegistration(); }

void RemoveServerRegistration() {
    const std::wstring clsidKey = std::wstring(L"CLSID\\") + kServerClsid;
    for (const std::wstring& key : {std::wstring(kProgId), clsidKey}) {
        // Results are ignored, so this may run when nothing is registered.
        RegDeleteTreeW(kRoot, key.c_str());
        RegDeleteKeyW(kRoot, key.c_str());
    }
}

RecordingServer::RecordingServer() : module_(LoadLibraryW(ServerPath().c_str())) {
    if (!module_) return;
    log_ = reinterpret_cast<const wchar_t* (*)()>(reinterpret_cast<void*>(GetProcAddress(module_, "RecordingLog")));
    reset_ = reinterpret_cast<void (*)(LONG)>(reinterpret_cast<void*>(GetProcAddress(module_, "RecordingReset")));
    live_ = reinterpret_cast<LONG (*)()>(reinterpret_cast<void*>(GetProcAddress(module_, "RecordingLiveObjects")));
}

RecordingServer::~RecordingServer() {
    if (module_) FreeLibrary(module_);
}

}  // namespace kesto::test

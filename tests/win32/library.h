// The built DLL as a host sees it: loaded with LoadLibraryW, its functions
// found by name. The tables the host passes are the platform's own classes,
// linked into the test program from the static library (same compiler and
// runtime heap as the DLL).
#pragma once

#include "frame/kesto.h"

namespace kesto::test {

constexpr const wchar_t* kModuleName = L"KestoRudezoDoro18.dll";

using DrawListFn = int(KESTO_CALL*)(LPCWSTR, CStringArray*, CStringArray*, int*, CStringArray*, int);
using ExportToTxtFn = int(KESTO_CALL*)(LPCWSTR, LPCWSTR, CStringArray*, CStringArray*, void*, int);
using ExportToHtmlFn = int(KESTO_CALL*)(LPCWSTR, LPCWSTR, CStringArray*, CStringArray*, CStringArray*);
using ExportToExcelFn = int(KESTO_CALL*)(LPCWSTR, CStringArray*, CStringArray*, void*, int*, int, int);

class Library {
public:
    Library() : module_(LoadLibraryW(kModuleName)) {}
    ~Library() {
        if (module_) FreeLibrary(module_);
    }
    Library(const Library&) = delete;
    Library& operator=(const Library&) = delete;

    HMODULE module() const { return module_; }
    template <class F>
    F Get(const char* name) const {
        return reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(module_, name)));
    }

private:
    HMODULE module_;
};

}  // namespace kesto::test

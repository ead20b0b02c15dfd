// POSIX backend of the resource functions, over the resource table that the
// build generates from res/. The table is part of the module that holds
// this code, so a lookup answers only for that module's handle.
#include "platform/detail/resource.h"

#include "platform/detail/resource_table.h"
#include "platform/posix/errors.h"
#include "platform/posix/loader.h"

using kesto::detail::kResourceCount;
using kesto::detail::kResourceTable;
using kesto::detail::ResourceEntry;

namespace {

// Type names compare ignoring case (ASCII letters), as the system compares
// them: "Image" finds the type stored as "IMAGE".
bool SameName(LPCWSTR a, const char16_t* b) {
    for (;; ++a, ++b) {
        char16_t x = *a, y = *b;
        if (x >= u'a' && x <= u'z') x = static_cast<char16_t>(x - u'a' + u'A');
        if (y >= u'a' && y <= u'z') y = static_cast<char16_t>(y - u'a' + u'A');
        if (x != y) return false;
        if (!x) return true;
    }
}

HMODULE OwnModule() { return kesto::posix::ModuleOf(kResourceTable); }

}  // namespace

HRSRC FindResourceW(HMODULE module, LPCWSTR name, LPCWSTR type) {
    using kesto::posix::SetLastWin32Error;
    if (!module || module != OwnModule()) {
        SetLastWin32Error(ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    if (!name || !type) {
        SetLastWin32Error(ERROR_RESOURCE_TYPE_NOT_FOUND);
        return nullptr;
    }
    // The table's types are all named and its ids all integers.
    bool typeFound = false;
    for (size_t i = 0; i < kResourceCount; ++i) {
        const ResourceEntry& entry = kResourceTable[i];
        if (IS_INTRESOURCE(type) || !SameName(type, entry.type)) continue;
        typeFound = true;
        if (IS_INTRESOURCE(name) && reinterpret_cast<UINT_PTR>(name) == entry.id) {
            return reinterpret_cast<HRSRC>(const_cast<ResourceEntry*>(&entry));
        }
    }
    SetLastWin32Error(typeFound ? ERROR_RESOURCE_NAME_NOT_FOUND : ERROR_RESOURCE_TYPE_NOT_FOUND);
    return nullptr;
}

DWORD SizeofResource(HMODULE /*module*/, HRSRC resource) {
    if (!resource) return 0;
    return static_cast<DWORD>(reinterpret_cast<const ResourceEntry*>(resource)->size);
}

HGLOBAL LoadResource(HMODULE /*module*/, HRSRC resource) {
    if (!resource) return nullptr;
    return const_cast<unsigned char*>(reinterpret_cast<const ResourceEntry*>(resource)->data);
}

LPVOID LockResource(HGLOBAL data) { return data; }

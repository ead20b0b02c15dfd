// CStringArray: an ordered array of CString, indexed from 0.
//
// Element counts and indexes are signed 64-bit numbers. Reading or writing
// outside the array raises CInvalidArgException instead of touching memory,
// and exhausted memory raises CMemoryException. Appending is amortised O(1).
#pragma once

#include <vector>

#include "platform/cstring.h"
#include "platform/exceptions.h"

class KESTO_API CStringArray {
public:
    CStringArray() = default;
    CStringArray(const CStringArray&) = default;
    CStringArray(CStringArray&&) noexcept = default;
    CStringArray& operator=(const CStringArray&) = default;
    CStringArray& operator=(CStringArray&&) noexcept = default;

    INT_PTR GetSize() const { return static_cast<INT_PTR>(items_.size()); }
    INT_PTR GetCount() const { return GetSize(); }
    INT_PTR GetUpperBound() const { return GetSize() - 1; }
    bool IsEmpty() const { return items_.empty(); }

    // Resizes to `newSize` elements (new ones empty). A growth of -1 keeps the
    // array's growth setting; growth is amortised either way.
    void SetSize(INT_PTR newSize, INT_PTR growBy = -1);
    void RemoveAll() { items_.clear(); }

    const CString& GetAt(INT_PTR index) const;
    CString& ElementAt(INT_PTR index);
    void SetAt(INT_PTR index, const CString& value);
    // Stores a copy of `value` at `index`, growing the array when needed.
    void SetAtGrow(INT_PTR index, const CString& value);
    void SetAtGrow(INT_PTR index, CString&& value);
    // Appends a copy of `value`; returns its index.
    INT_PTR Add(const CString& value);
    INT_PTR Add(CString&& value);

    // The elements in order, GetSize() of them; valid until the array is
    // changed. Reading through it tests no index.
    const CString* GetData() const { return items_.data(); }

    const CString& operator[](INT_PTR index) const { return GetAt(index); }
    CString& operator[](INT_PTR index) { return ElementAt(index); }

    // Reserves room for `count` elements.
    void Reserve(INT_PTR count);

private:
    void CheckIndex(INT_PTR index) const;
    std::vector<CString, kesto::Allocator<CString>> items_;
};

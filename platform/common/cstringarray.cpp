/*
 * An array of CString kept in items_ and indexed by signed INT_PTR. Reads and SetAt go through
 * CheckIndex, which raises the invalid-argument exception instead of reaching outside the items.
 * SetAtGrow and Add may lengthen the array, which can move the strings and invalidate references
 * from GetAt and ElementAt.
 */
#include "platform/cstringarray.h"

#include <utility>

#include "platform/detail/exceptions.h"
#include "platform/detail/memory.h"

using kesto::detail::RaisingMemoryException;

void CStringArray::CheckIndex(INT_PTR index) const {
    if (index < 0 || index >= GetSize()) AfxThrowInvalidArgException();
}

void CStringArray::SetSize(INT_PTR newSize, INT_PTR /*growBy*/) {
    if (newSize < 0) AfxThrowInvalidArgException();
    RaisingMemoryException([&] { items_.resize(static_cast<size_t>(newSize)); });
}

const CString& CStringArray::GetAt(INT_PTR index) const {
    CheckIndex(index);
    return items_[static_cast<size_t>(index)];
}

CString& CStringArray::ElementAt(INT_PTR index) {
    CheckIndex(index);
    return items_[static_cast<size_t>(index)];
}

void CStringArray::SetAt(INT_PTR index, const CString& value) {
    ElementAt(index) = value;
}

void CStringArray::SetAtGrow(INT_PTR index, const CString& value) {
    // The copy is made before growing, so value may refer to an element of this array.
    SetAtGrow(index, CString(value));
}

void CStringArray::SetAtGrow(INT_PTR index, CString&& value) {
    if (index < 0) AfxThrowInvalidArgException();
    if (index == GetSize()) {
        items_.push_back(std::move(value));  // amortised O(1)
        return;
    }
    // Index 5 in an array of 2 resizes to 6: items 2 to 4 become empty strings.
    if (index > GetSize()) RaisingMemoryException([&] { items_.resize(static_cast<size_t>(index) + 1); });
    items_[static_cast<size_t>(index)] = std::move(value);
}

INT_PTR CStringArray::Add(const CString& value) {
    items_.push_back(value);
    return GetSize() - 1;
}

INT_PTR CStringArray::Add(CString&& value) {
    items_.push_back(std::move(value));
    return GetSize() - 1;
}

void CStringArray::Reserve(INT_PTR count) {
    if (count > 0) RaisingMemoryException([&] { items_.reserve(static_cast<size_t>(count)); });
}

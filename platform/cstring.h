// CString: a growable string of UTF-16 code units.
//
// Every length, index and width is a count of code units, as the library's
// layout rules require: a box-drawing character or an ideograph counts as
// one, a character outside the Basic Multilingual Plane as two.
//
// Its storage comes from the platform's allocator: exhausted memory raises
// CMemoryException in every operation, those defined here included.
#pragma once

#include <string>
#include <string_view>

#include "platform/memory.h"
#include "platform/types.h"

class KESTO_API CString {
public:
    // The code units held, in storage that raises CMemoryException.
    using String = std::basic_string<WCHAR, std::char_traits<WCHAR>, kesto::Allocator<WCHAR>>;

    // Makes an empty string.
    CString() = default;
    // Copies a null-terminated string; a null pointer gives the empty string.
    CString(LPCWSTR text);
    CString(LPCWSTR text, int length);
    CString(std::basic_string_view<WCHAR> text) : data_(text) {}
    CString(const CString&) = default;
    CString(CString&&) noexcept = default;
    CString& operator=(const CString&) = default;
    CString& operator=(CString&&) noexcept = default;
    // Assigns a null-terminated string; a null pointer gives the empty string.
    CString& operator=(LPCWSTR text);

    // The length in UTF-16 code units.
    int GetLength() const { return static_cast<int>(data_.size()); }
    bool IsEmpty() const { return data_.empty(); }
    void Empty() { data_.clear(); }
    // The null-terminated string held; valid until the string is changed.
    LPCWSTR GetString() const { return data_.c_str(); }
    operator LPCWSTR() const { return data_.c_str(); }
    WCHAR GetAt(int index) const;
    WCHAR operator[](int index) const { return GetAt(index); }

    CString& operator+=(const CString& other) { data_ += other.data_; return *this; }
    CString& operator+=(LPCWSTR text);
    CString& operator+=(WCHAR ch) { data_ += ch; return *this; }
    void Append(LPCWSTR text, int length);
    // Appends `count` copies of `ch` (none when count is 0 or below).
    void AppendRepeated(WCHAR ch, int count) {
        if (count > 0) data_.append(static_cast<size_t>(count), ch);
    }
    // Reserves room for at least `length` code units.
    void Preallocate(int length);
    // Makes the string `length` code units long (0 when below 0), keeping
    // what it held up to there, and returns its units for the caller to
    // fill in; valid until the string is changed.
    WCHAR* GetBufferSetLength(int length);

    // printf-style formatting: %s takes a null-terminated WCHAR string (null
    // gives "(null)"), %d an int, %u an unsigned int, %% a single percent
    // sign. The result replaces the string's contents.
    void Format(LPCWSTR format, ...);

    // Replaces every `from` by `to`; returns the number of replacements.
    int Replace(WCHAR from, WCHAR to);
    int Replace(LPCWSTR from, LPCWSTR to);
    // The index of the last `ch`, or -1.
    int ReverseFind(WCHAR ch) const;
    // The first `count` code units (all of them when count is larger, none
    // when it is 0 or below).
    CString Left(int count) const;
    CString Mid(int first) const;
    // Removes trailing white space, as the wide-character space test counts it.
    CString& TrimRight();
    // 0 when equal ignoring case, else negative or positive as a comparison.
    int CompareNoCase(LPCWSTR other) const;
    int Compare(LPCWSTR other) const;

    // Conversions for hosts: UTF-8 in and out (an invalid sequence becomes
    // U+FFFD), and the current C locale's multibyte encoding out (a character
    // that the locale cannot encode becomes one "?").
    static CString FromUtf8(std::string_view utf8);
    std::string ToUtf8() const;
    std::string ToLocale() const;

    const String& str() const { return data_; }

    friend CString operator+(const CString& a, const CString& b) { CString r(a); r += b; return r; }
    friend CString operator+(const CString& a, LPCWSTR b) { CString r(a); r += b; return r; }
    friend CString operator+(LPCWSTR a, const CString& b) { CString r(a); r += b; return r; }
    friend bool operator==(const CString& a, const CString& b) { return a.data_ == b.data_; }
    friend bool operator==(const CString& a, LPCWSTR b) { return a.data_ == (b ? b : _T("")); }

private:
    String data_;
};

// Length of a null-terminated UTF-16 string.
KESTO_API size_t WideLength(LPCWSTR text);

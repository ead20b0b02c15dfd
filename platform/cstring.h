// CString: a growable string of UTF-16 code units.
//
// Every length, index and width is a count of code units, as the library's
// layout rules require: a box-drawing character or an ideograph counts as
// one, a character outside the Basic Multilingual Plane as two.
//
// Copies share their code units: a copy, an assignment or an element of a
// string array taking a string costs a count, and a string's units are
// copied only when a string that shares them is changed. The count is
// atomic, so strings that share units may be used on different threads
// (each string object itself, like any object, by one thread at a time).
//
// Its storage comes from the platform's allocator: exhausted memory raises
// CMemoryException in every operation, those defined here included.
#pragma once

#include <atomic>
#include <string>
#include <string_view>

#include "platform/memory.h"
#include "platform/types.h"

namespace kesto {
class StringBatch;
}

class KESTO_API CString {
public:
    // A string of code units in the platform's storage, for building text
    // apart from a CString.
    using String = std::basic_string<WCHAR, std::char_traits<WCHAR>, kesto::Allocator<WCHAR>>;
    using View = std::basic_string_view<WCHAR>;

    // Makes an empty string.
    CString() noexcept = default;
    // Copies a null-terminated string; a null pointer gives the empty string.
    CString(LPCWSTR text);
    CString(LPCWSTR text, int length);
    CString(View text);
    // Shares the other string's units.
    CString(const CString& other) noexcept : units_(other.units_) { AddRef(); }
    CString(CString&& other) noexcept : units_(other.units_) { other.units_ = nullptr; }
    CString& operator=(const CString& other) noexcept {
        CString(other).swap(*this);
        return *this;
    }
    CString& operator=(CString&& other) noexcept {
        CString(std::move(other)).swap(*this);
        return *this;
    }
    // Assigns a null-terminated string; a null pointer gives the empty string.
    CString& operator=(LPCWSTR text);
    ~CString() { Release(); }

    // The length in UTF-16 code units.
    int GetLength() const noexcept { return units_ ? Head()->length : 0; }
    bool IsEmpty() const noexcept { return GetLength() == 0; }
    // Makes the string empty. Units of its own keep their room for what is
    // written next; shared units are given up.
    void Empty() noexcept;
    // The null-terminated string held; valid until the string is changed.
    LPCWSTR GetString() const noexcept { return units_ ? units_ : _T(""); }
    operator LPCWSTR() const noexcept { return GetString(); }
    WCHAR GetAt(int index) const;
    WCHAR operator[](int index) const { return GetAt(index); }

    CString& operator+=(const CString& other);
    CString& operator+=(LPCWSTR text);
    CString& operator+=(WCHAR ch) {
        Append(&ch, 1);
        return *this;
    }
    void Append(LPCWSTR text, int length);
    // Appends `count` copies of `ch` (none when count is 0 or below).
    void AppendRepeated(WCHAR ch, int count);
    // Reserves room for at least `length` code units.
    void Preallocate(int length);
    // Makes the string `length` code units long (0 when below 0), keeping
    // what it held up to there, and returns its units for the caller to
    // fill in (those past what it held are unset); valid until the string
    // is changed.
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

    // The code units held; valid until the string is changed.
    View str() const noexcept { return View(GetString(), static_cast<size_t>(GetLength())); }
    // True when another string shares this one's units.
    bool IsShared() const noexcept { return units_ && Head()->refs.load(std::memory_order_relaxed) > 1; }
    // True when the other string holds the very same units (a copy of this
    // one, or of a string this one is a copy of), not only equal ones.
    bool SharesUnitsWith(const CString& other) const noexcept { return units_ && units_ == other.units_; }

    void swap(CString& other) noexcept {
        WCHAR* units = units_;
        units_ = other.units_;
        other.units_ = units;
    }

    friend CString operator+(const CString& a, const CString& b) { CString r(a); r += b; return r; }
    friend CString operator+(const CString& a, LPCWSTR b) { CString r(a); r += b; return r; }
    friend CString operator+(LPCWSTR a, const CString& b) { CString r(a); r += b; return r; }
    friend bool operator==(const CString& a, const CString& b) noexcept {
        return a.units_ == b.units_ || a.str() == b.str();
    }
    friend bool operator==(const CString& a, LPCWSTR b) { return a.str() == View(b ? b : _T("")); }

private:
    friend class kesto::StringBatch;

    // What stands before the units: how many strings share them, how many
    // there are and how many fit. The units follow it, then a null. Units
    // of a string made by a StringBatch (the library's layouts make their
    // rows so) lie in a block shared with other strings: their capacity is
    // held as ~room, a negative number, and Free gives them back to their
    // block.
    struct Header {
        std::atomic<int> refs;
        int length;
        int capacity;
    };
    Header* Head() const noexcept { return reinterpret_cast<Header*>(units_) - 1; }
    void AddRef() const noexcept {
        if (units_) Head()->refs.fetch_add(1, std::memory_order_relaxed);
    }
    // Gives up this string's share; the last one frees the units. A count of
    // 1 is this string's own: no other thread can change it.
    void Release() noexcept {
        if (units_ && (Head()->refs.load(std::memory_order_acquire) == 1 ||
                       Head()->refs.fetch_sub(1, std::memory_order_acq_rel) == 1)) {
            Free(units_);
        }
    }
    static void Free(WCHAR* units) noexcept;
    // How many units fit, for units of a block too.
    size_t Room() const noexcept {
        const int capacity = Head()->capacity;
        return static_cast<size_t>(capacity >= 0 ? capacity : ~capacity);
    }
    // Units of this string's own with room for `capacity`, the first `keep`
    // of what it held copied in; the length is left for the caller to set.
    WCHAR* Writable(size_t capacity, int keep);
    // Room for `more` units after the ones held, growing geometrically.
    WCHAR* Extend(size_t more);
    void SetLength(int length) noexcept;

    // Null for the empty string.
    WCHAR* units_ = nullptr;
};

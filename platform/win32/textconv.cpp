// Win32 backend of the locale conversion: the C runtime's wcrtomb in the
// process's current locale (msvcrt's, which the host sets with setlocale
// and which the program and the DLL share). wchar_t is one UTF-16 code unit
// here and the runtime converts one code unit at a time; no code page that
// it can select holds a character outside the Basic Multilingual Plane, so
// a surrogate pair becomes one "?", as one character.
//
// msvcrt's conversion of a code unit depends on nothing but the unit and
// the locale's code page, and each call of it costs far more than a table
// lookup (real runtimes take the locale lock as well): a framed table is
// mostly box-drawing characters. So each code page gets a table of the
// runtime's own answers, filled in as units are first met, and every
// string written picks the table of the code page in force at its first
// character outside ASCII (___lc_codepage_func, itself a call into the
// runtime's thread data, once a string rather than once a run), so a host
// that changes its locale between two writes, or runs threads in locales
// of their own, is served as before.
//
// A call whose caller asked for a code page of its own on its thread (the
// C interface's page in GBK: platform/detail/textconv.h) is converted by
// WideCharToMultiByte in that code page instead, strictly (no best-fit
// character: what the code page lacks is "?", as the caller's test of it
// finds), with tables of its own.
#include <atomic>
#include <climits>
#include <clocale>
#include <cstdint>
#include <cstring>
#include <cwchar>
#include <mutex>
#include <new>

#include "platform/detail/backend.h"
#include "platform/detail/fastpath.h"
#include "platform/detail/utf16.h"
#include "platform/detail/textconv.h"

namespace kesto::detail {

// A unit's bytes in its code page: bits 0-23 the bytes in order, bits 24-31
// their count. 0 is a unit not converted yet; kConvertEachTime one whose
// form is too long for an entry (no code page msvcrt accepts has such
// forms, but nothing here relies on that).
struct LocaleEncoder {
    unsigned codePage;
    // Converted by WideCharToMultiByte for a call's code page, not by msvcrt.
    bool asked;
    std::atomic<uint32_t> entries[0x10000];
};

namespace {

constexpr uint32_t kConvertEachTime = 0xFF000000u;

using CodePageTable = LocaleEncoder;

// The tables made so far, in the order they were made. A slot, once set,
// never changes until unload, so readers need no lock; the mutex only
// orders the making of new ones. A process that goes through more code
// pages than there are slots has the others converted a unit at a time.
constexpr size_t kMostTables = 16;

struct Tables {
    std::atomic<CodePageTable*> slots[kMostTables] = {};
    std::mutex making;
    ~Tables() {
        for (auto& slot : slots) delete slot.load(std::memory_order_relaxed);
    }
};

Tables g_tables;

// The code page of the calling thread's current call, when its caller
// asked for one (0: msvcrt's).
thread_local unsigned t_callCodePage = 0;

CodePageTable* FindTable(unsigned codePage, bool asked) {
    for (auto& slot : g_tables.slots) {
        CodePageTable* table = slot.load(std::memory_order_acquire);
        if (!table) return nullptr;
        if (table->codePage == codePage && table->asked == asked) return table;
    }
    return nullptr;
}

CodePageTable* TableFor(unsigned codePage, bool asked) {
    if (CodePageTable* table = FindTable(codePage, asked)) return table;
    std::lock_guard<std::mutex> lock(g_tables.making);
    for (auto& slot : g_tables.slots) {
        CodePageTable* table = slot.load(std::memory_order_relaxed);
        if (table && table->codePage == codePage && table->asked == asked) return table;
        if (table) continue;
        // Memory short: this run is converted a unit at a time instead.
        table = new (std::nothrow) CodePageTable;
        if (!table) return nullptr;
        table->codePage = codePage;
        table->asked = asked;
        for (auto& entry : table->entries) entry.store(0, std::memory_order_relaxed);
        slot.store(table, std::memory_order_release);
        return table;
    }
    return nullptr;
}

// The conversion of one code unit that is not a surrogate, by the runtime
// or in the call's code page; a character that the locale or the code page
// cannot encode becomes "?".
char* EncodeUnit(char* out, WCHAR ch) {
    if (t_callCodePage) {
        BOOL lacking = FALSE;
        const int n = WideCharToMultiByte(t_callCodePage, WC_NO_BEST_FIT_CHARS, &ch, 1, out,
                                          static_cast<int>(kMaxBytesPerUnit), nullptr, &lacking);
        if (n <= 0 || lacking) {
            *out = '?';
            return out + 1;
        }
        return out + n;
    }
    std::mbstate_t state{};
    const size_t n = std::wcrtomb(out, ch, &state);
    if (n == static_cast<size_t>(-1)) {
        *out = '?';
        return out + 1;
    }
    return out + n;
}

// Converts `ch` and keeps its form in `table`, unless the code page changed
// meanwhile (another thread's setlocale on the global locale): the form is
// then not the table's to keep.
uint32_t FillEntry(CodePageTable& table, WCHAR ch) {
    char form[kMaxBytesPerUnit];
    const size_t n = static_cast<size_t>(EncodeUnit(form, ch) - form);
    uint32_t entry = kConvertEachTime;
    if (n <= 3) {
        entry = static_cast<uint32_t>(n) << 24;
        for (size_t k = 0; k < n; ++k) entry |= static_cast<uint32_t>(static_cast<unsigned char>(form[k])) << (8 * k);
    }
    const unsigned now = t_callCodePage ? t_callCodePage : ___lc_codepage_func();
    if (now == table.codePage) table.entries[ch].store(entry, std::memory_order_relaxed);
    return entry;
}

}  // namespace

unsigned FindCallerCodePage() {
    HMODULE c = GetModuleHandleW(L"KestoRudezoDoro18C.dll");
    if (!c) return 0;
    auto asked = reinterpret_cast<unsigned (*)()>(reinterpret_cast<void (*)()>(GetProcAddress(c, "KestoCThreadCodePage")));
    return asked ? asked() : 0;
}

unsigned SwapCallCodePage(unsigned codePage) {
    const unsigned previous = t_callCodePage;
    t_callCodePage = codePage;
    return previous;
}

// The table is looked up at the string's first run of characters outside
// ASCII (a string without any needs none). None of the code pages msvcrt's
// setlocale accepts is UTF-8.
bool BeginLocaleText(LocaleEncoder** encoder) {
    *encoder = nullptr;
    return false;
}

char* EncodeLocale(char* out, const WCHAR* text, size_t length, LocaleEncoder** encoder) {
    static_assert(MB_LEN_MAX <= kMaxBytesPerUnit);
    // Without a table (memory short) the string is converted a unit at a
    // time, and the next run looks again.
    if (!*encoder) *encoder = t_callCodePage ? TableFor(t_callCodePage, true) : TableFor(___lc_codepage_func(), false);
    CodePageTable* const table = *encoder;
    for (size_t i = 0; i < length; ++i) {
        const WCHAR ch = text[i];
        // Every code page the runtime accepts encodes ASCII as itself.
        if (ch < 0x80) {
            *out++ = static_cast<char>(ch);
            continue;
        }
        if (IsSurrogate(ch)) {
            // A pair is one character, a lone surrogate one too.
            if (IsHighSurrogate(ch) && i + 1 < length && IsLowSurrogate(text[i + 1])) ++i;
            *out++ = '?';
            continue;
        }
        if (!table) {
            out = EncodeUnit(out, ch);
            continue;
        }
        uint32_t entry = table->entries[ch].load(std::memory_order_relaxed);
        if (entry == 0) entry = FillEntry(*table, ch);
        if (entry == kConvertEachTime) {
            out = EncodeUnit(out, ch);
            continue;
        }
        // All four bytes in one move: the output has room for
        // kMaxBytesPerUnit bytes a unit, and only the count is kept. The
        // same for each copy that follows at once (a border's horizontals).
        char form[sizeof entry];
        std::memcpy(form, &entry, sizeof entry);
        out = fastpath::PutRun<sizeof form>(out, form, entry >> 24, text, i, length);
        --i;  // the loop steps past the run
    }
    return out;
}

}  // namespace kesto::detail

// A Windows host as the README describes it: the DLL linked through its
// import library, the platform layer's string arrays from kesto::platform.
// Exits 0 when the layout and the text export work across the boundary.
#include <clocale>
#include <cstdio>
#include <cstring>

#include "frame/kesto.h"

int main() {
    std::setlocale(LC_ALL, ".936");
    CStringArray fields, values, lines;
    fields.Add(L"A");
    fields.Add(L"BB");
    for (const wchar_t* v : {L"1", L"22", L"333", L"4"}) values.Add(v);
    if (KestoDrawList(L"T", &fields, &values, nullptr, &lines, 1) != 1 || lines.GetSize() != 12) {
        std::puts("KestoDrawList failed");
        return 1;
    }
    if (lines[3] != CString(L"\x250C\x2500\x2500\x2500\x2500\x2500\x2500\x2500\x2500\x252C\x2500\x2500\x2500\x2500\x2500\x2500\x2510")) {
        std::puts("unexpected top border");
        return 1;
    }
    WCHAR folder[MAX_PATH];
    GetTempPathW(MAX_PATH, folder);
    CString path = CString(folder) + L"kesto-host-example.txt";
    if (KestoExportToTxt(path, L"T", &fields, &values, nullptr, 1) != 1) {
        std::puts("KestoExportToTxt failed");
        return 1;
    }
    FILE* file = _wfopen(path, L"rb");
    char bytes[64] = {};
    size_t n = file ? std::fread(bytes, 1, sizeof bytes, file) : 0;
    if (file) std::fclose(file);
    DeleteFileW(path);
    // Three title lines of 18 characters and CR LF, then the top border.
    if (n < 62 || std::memcmp(bytes + 60, "\xA9\xB0", 2) != 0 || std::memcmp(bytes + 18, "\r\n", 2) != 0) {
        std::puts("unexpected file bytes");
        return 1;
    }
    std::puts("ok");
    return 0;
}

// The built module as the Windows loader and resource functions see it:
// its exports by name and ordinal, its version block, its manifest, and
// load and unload.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tests/support.h"
#include "tests/win32/boxes.h"
#include "tests/win32/library.h"

using kesto::test::Array;
using kesto::test::DrawListFn;
using kesto::test::ExportToTxtFn;
using kesto::test::kModuleName;
using kesto::test::Library;
using kesto::test::ReadBytes;

namespace {

bool Built(const std::string& entry) {
    // The build passes the exports it put in the module, "Name@ordinal,...".
    std::string built = "," KESTO_EXPECTED_EXPORTS ",";
    return built.find("," + entry + ",") != std::string::npos;
}

TEST(Module, ExportsByNameAndByOrdinal) {
    Library library;
    ASSERT_NE(library.module(), nullptr) << GetLastError();
    struct Case {
        const char* name;
        WORD ordinal;
    } cases[] = {
        {"KestoDrawList", 1},
        {"KestoExportToExcel", 2},
        {"KestoExportToHtml", 3},
        {"KestoExportToTxt", 4},
    };
    for (const auto& c : cases) {
        FARPROC byName = GetProcAddress(library.module(), c.name);
        FARPROC byOrdinal = GetProcAddress(library.module(), MAKEINTRESOURCEA(c.ordinal));
        if (Built(std::string(c.name) + "@" + std::to_string(c.ordinal))) {
            EXPECT_NE(byName, nullptr) << c.name;
            EXPECT_EQ(byName, byOrdinal) << c.name;
        } else {
            // Not in the tree yet: left out, never faked.
            EXPECT_EQ(byName, nullptr) << c.name;
            EXPECT_EQ(byOrdinal, nullptr) << c.name;
        }
    }
    // Nothing else: no platform classes, no runtime internals, no ordinal 5.
    for (const char* name : {"DllMain", "AfxMessageBox", "AfxGetStaticModuleState", "theApp",
                             "_ZN7CStringC1EPKw", "KestoSetMessageHandler", "kesto_draw_list"}) {
        EXPECT_EQ(GetProcAddress(library.module(), name), nullptr) << name;
    }
    EXPECT_EQ(GetProcAddress(library.module(), MAKEINTRESOURCEA(5)), nullptr);
}

std::wstring ModulePath(HMODULE module) {
    WCHAR path[MAX_PATH] = {};
    GetModuleFileNameW(module, path, MAX_PATH);
    return path;
}

TEST(Module, VersionResource) {
    Library library;
    ASSERT_NE(library.module(), nullptr);
    std::wstring path = ModulePath(library.module());
    DWORD ignored = 0;
    DWORD size = GetFileVersionInfoSizeW(path.c_str(), &ignored);
    ASSERT_GT(size, 0u);
    std::vector<char> block(size);
    ASSERT_TRUE(GetFileVersionInfoW(path.c_str(), 0, size, block.data()));

    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    ASSERT_TRUE(VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&fixed), &length));
    EXPECT_EQ(fixed->dwFileVersionMS, 0x00010000u);
    EXPECT_EQ(fixed->dwFileVersionLS, 0x00000001u);
    EXPECT_EQ(fixed->dwProductVersionMS, 0x00010000u);
    EXPECT_EQ(fixed->dwProductVersionLS, 0x00000001u);
    EXPECT_EQ(fixed->dwFileType, static_cast<DWORD>(VFT_DLL));

    WORD* translation = nullptr;
    ASSERT_TRUE(VerQueryValueW(block.data(), L"\\VarFileInfo\\Translation", reinterpret_cast<void**>(&translation),
                               &length));
    ASSERT_EQ(length, 4u);
    EXPECT_EQ(translation[0], 0x0804);
    EXPECT_EQ(translation[1], 1200);

    struct Case {
        const wchar_t* name;
        const wchar_t* value;
    } cases[] = {
        {L"CompanyName", L""},
        {L"FileDescription", L"RudezoDoro DLL"},
        {L"FileVersion", L"1, 0, 0, 1"},
        {L"InternalName", L"RudezoDoro"},
        {L"LegalTrademarks", L""},
        {L"OriginalFilename", L"RudezoDoro.DLL"},
        {L"ProductName", L"RudezoDoro Dynamic Link Library"},
        {L"ProductVersion", L"1, 0, 0, 1"},
    };
    for (const auto& c : cases) {
        std::wstring key = std::wstring(L"\\StringFileInfo\\080404b0\\") + c.name;
        WCHAR* value = nullptr;
        length = 0;
        bool found = VerQueryValueW(block.data(), key.c_str(), reinterpret_cast<void**>(&value), &length);
        ASSERT_TRUE(found) << CString(c.name).ToUtf8();
        EXPECT_EQ(std::wstring(length && value ? value : L""), c.value) << CString(c.name).ToUtf8();
    }
}

TEST(Module, ManifestAsksForAsInvokerAndNamesNoAssemblies) {
    Library library;
    ASSERT_NE(library.module(), nullptr);
    HRSRC found = FindResourceW(library.module(), MAKEINTRESOURCEW(2), MAKEINTRESOURCEW(24));
    ASSERT_NE(found, nullptr);
    const char* data = static_cast<const char*>(LockResource(LoadResource(library.module(), found)));
    ASSERT_NE(data, nullptr);
    std::string manifest(data, SizeofResource(library.module(), found));
    // The resource is the manifest file of the source tree, byte for byte.
    const std::string source = ReadBytes(kesto::test::SourceDir() / "res" / "KestoRudezoDoro18.manifest");
    ASSERT_FALSE(source.empty());
    EXPECT_EQ(manifest, source);
    EXPECT_NE(manifest.find("<requestedExecutionLevel level=\"asInvoker\""), std::string::npos);
    for (const char* absent : {"<dependency", "assemblyIdentity", "9.0.21022.8"})
        EXPECT_EQ(manifest.find(absent), std::string::npos) << absent;
}

// Also after a call that kept a report and formatted its text on this
// thread (a text file in a folder that does not exist, its box closed):
// what the library keeps per thread does not hold it loaded.
TEST(Module, UnloadsAndLoadsAgain) {
    CStringArray fields = Array({"a"}), values, lines;
    for (int round = 0; round < 2; ++round) {
        {
            Library library;
            ASSERT_NE(library.module(), nullptr) << "round " << round;
            auto draw = library.Get<DrawListFn>("KestoDrawList");
            auto txt = library.Get<ExportToTxtFn>("KestoExportToTxt");
            ASSERT_NE(draw, nullptr);
            ASSERT_NE(txt, nullptr);
            ASSERT_EQ(draw(nullptr, &fields, &values, nullptr, &lines, 1), 1);
            // The same lines as the static library's own layout gives.
            CStringArray expected;
            ASSERT_EQ(KestoDrawList(nullptr, &fields, &values, nullptr, &expected, 1), 1);
            EXPECT_EQ(kesto::test::Lines(lines), kesto::test::Lines(expected));
            kesto::test::BoxCapture boxes;
            EXPECT_EQ(txt(L"no-such-folder\\t.txt", nullptr, &fields, &values, nullptr, 1), 0);
            EXPECT_EQ(boxes.boxes().size(), 1u);
        }
        EXPECT_EQ(GetModuleHandleW(kModuleName), nullptr) << "round " << round;
    }
}

}  // namespace

namespace {

// The report images: each a resource of type "IMAGE" in language 2052,
// found as the report's image writer asks for it (type "Image", no
// language), holding the bytes of its file in res/.
TEST(Module, ReportImagesAreResources) {
    std::string table = KESTO_IMAGE_TABLE;
    if (table.empty()) GTEST_SKIP() << "the report is not in this tree yet";
    Library library;
    ASSERT_NE(library.module(), nullptr);
    int count = 0;
    for (size_t start = 0; start <= table.size();) {
        size_t end = table.find(',', start);
        if (end == std::string::npos) end = table.size();
        std::string entry = table.substr(start, end - start);
        start = end + 1;
        WORD id = static_cast<WORD>(std::stoi(entry.substr(0, entry.find(':'))));
        std::string file = entry.substr(entry.find(':') + 1);
        ++count;

        HRSRC found = FindResourceW(library.module(), MAKEINTRESOURCEW(id), L"Image");
        ASSERT_NE(found, nullptr) << id;
        EXPECT_NE(FindResourceExW(library.module(), L"IMAGE", MAKEINTRESOURCEW(id), 2052), nullptr) << id;
        const char* data = static_cast<const char*>(LockResource(LoadResource(library.module(), found)));
        ASSERT_NE(data, nullptr) << id;
        std::string bytes(data, SizeofResource(library.module(), found));
        EXPECT_EQ(bytes, ReadBytes(kesto::test::SourceDir() / "res" / file)) << id << " " << file;
        EXPECT_EQ(bytes.substr(0, 6), "GIF89a") << id;
    }
    EXPECT_EQ(count, 10);
}

}  // namespace

namespace {

// Threads of the host that called the library end before and after it is
// unloaded; what the library kept for them goes without harm either way.
TEST(Module, HostThreadsEndBeforeAndAfterUnload) {
    CStringArray fields = Array({"a"}), values;
    auto library = std::make_unique<Library>();
    ASSERT_NE(library->module(), nullptr);
    auto draw = library->Get<DrawListFn>("KestoDrawList");
    ASSERT_NE(draw, nullptr);
    auto call = [&] {
        CStringArray lines;
        return draw(nullptr, &fields, &values, nullptr, &lines, 1);
    };
    int before = 0;
    std::thread([&] { before = call(); }).join();
    EXPECT_EQ(before, 1);

    // A thread that called the library, still running when it is unloaded.
    HANDLE go = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    std::atomic<int> after{0};
    std::thread late([&] {
        after = call();
        WaitForSingleObject(go, INFINITE);
    });
    while (after == 0) Sleep(1);
    library.reset();
    EXPECT_EQ(GetModuleHandleW(kModuleName), nullptr);
    SetEvent(go);
    late.join();
    CloseHandle(go);
    EXPECT_EQ(after, 1);
}

}  // namespace

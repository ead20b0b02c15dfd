// The automation layer of the platform: per-thread COM initialisation,
// BSTRs and the in-use open. (The built-in server's own refusals:
// tests/spreadsheet/server_test.cpp.)
#include <gtest/gtest.h>

#include <thread>

#include "platform/detail/dispatch.h"
#include "platform/detail/winapi.h"
#include "platform/file.h"
#include "tests/support.h"

using kesto::test::TempDir;
using kesto::test::W;
using kesto::test::WriteBytes;

namespace {

// Each CoInitialize that succeeds, S_FALSE included, needs its own CoUninitialize, while the
// refused RPC_E_CHANGED_MODE call adds nothing to undo. Two releases therefore bring this thread
// back to nothing, and only then can it enter the multithreaded apartment with S_OK.
TEST(Automation, ComInitialisationPerThread) {
    EXPECT_EQ(CoInitialize(nullptr), S_OK);
    EXPECT_EQ(CoInitialize(nullptr), S_FALSE);
    EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), RPC_E_CHANGED_MODE);
    std::thread([] {
        // Another thread starts from nothing.
        EXPECT_EQ(CoInitialize(nullptr), S_OK);
        CoUninitialize();
    }).join();
    CoUninitialize();
    CoUninitialize();
    EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
    CoUninitialize();
}

// One error object serves both refusals, so the second check also shows that m_sc is overwritten
// by the later failure.
TEST(Automation, CreateDispatchWithoutComOrServer) {
    COleDispatchDriver driver;
    COleException error;
    EXPECT_FALSE(driver.CreateDispatch(_T("Excel.Application"), &error));
    EXPECT_EQ(error.m_sc, CO_E_NOTINITIALIZED);
    ASSERT_EQ(CoInitialize(nullptr), S_OK);
    EXPECT_FALSE(driver.CreateDispatch(_T("No.Such.Server"), &error));
    EXPECT_EQ(error.m_sc, CO_E_CLASSSTRING);
    EXPECT_TRUE(driver.CreateDispatch(_T("excel.application")));  // ids ignore case
    // Released by hand because the driver's destructor runs only after CoUninitialize, too late
    // for an object that needs COM.
    driver.ReleaseDispatch();
    CoUninitialize();
}

TEST(Automation, VariantsAndStrings) {
    // The constructor reads up to the first null character, so "a\0b" becomes the one character
    // "a".
    COleVariant text(_T("a\0b"));
    EXPECT_EQ(text.vt, VT_BSTR);
    EXPECT_EQ(SysStringLen(text.bstrVal), 1u);
    COleVariant copy(text);
    // The copy must own a BSTR of its own, since both variants free theirs when destroyed.
    EXPECT_NE(copy.bstrVal, text.bstrVal);
    EXPECT_EQ(CString(copy.bstrVal), CString(_T("a")));
    COleVariant missing(DISP_E_PARAMNOTFOUND, VT_ERROR);
    EXPECT_EQ(missing.vt, VT_ERROR);
    EXPECT_EQ(missing.scode, static_cast<SCODE>(0x80020004u));
    COleVariant colour(0, VT_UI4);
    EXPECT_EQ(colour.vt, VT_UI4);
    copy = missing;
    EXPECT_EQ(copy.vt, VT_ERROR);
}

TEST(Automation, CreateFileCodes) {
    TempDir dir;
    WriteBytes(dir / "free.txt", "x");
    CStdioFile held;
    ASSERT_TRUE(held.Open(W((dir / "held.txt").string()), CFile::modeCreate | CFile::modeWrite | CFile::typeText));
    struct Case {
        std::string path;
        DWORD error;  // 0: opens
    } cases[] = {
        {(dir / "free.txt").string(), 0},
        {(dir / "held.txt").string(), ERROR_SHARING_VIOLATION},
        {(dir / "none.txt").string(), ERROR_FILE_NOT_FOUND},
        {(dir / "none" / "x.txt").string(), ERROR_PATH_NOT_FOUND},
        {dir.path().string(), ERROR_ACCESS_DENIED},  // a folder
    };
    for (const auto& c : cases) {
        // Overwrites the thread's last error, so that a code left by the previous case cannot pass
        // for this one's.
        SetLastError(0xdeadbeef);
        // Share mode 0 asks for the file exclusively, which fails while anyone else has it open.
        // OPEN_EXISTING creates nothing, so none.txt stays missing.
        HANDLE h = CreateFileW(W(c.path), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
        if (c.error == 0) {
            ASSERT_NE(h, INVALID_HANDLE_VALUE) << c.path;
            // While the probe holds it, a text output file cannot open it.
            CStdioFile second;
            CFileException e;
            EXPECT_FALSE(second.Open(W(c.path), CFile::modeCreate | CFile::modeWrite | CFile::typeText, &e));
            EXPECT_EQ(e.m_lOsError, ERROR_SHARING_VIOLATION);
            // The handle has to be closed here, or the file would stay locked after the case.
            EXPECT_TRUE(CloseHandle(h));
        } else {
            EXPECT_EQ(h, INVALID_HANDLE_VALUE) << c.path;
            EXPECT_EQ(GetLastError(), c.error) << c.path;
        }
    }
}

}  // namespace

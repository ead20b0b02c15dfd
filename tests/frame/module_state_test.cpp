/*
 * Checks which module state is current: the library's own static one, which holds theApp, or the
 * host's. AFX_MANAGE_STATE switches to the library's state for a scope, and the exports must give
 * the caller's back whether they return or throw. The current state belongs to a thread, so a
 * switch on one is not seen on another.
 */
#include <gtest/gtest.h>

#include <thread>

#include "frame/app.h"
#include "frame/kesto.h"
#include "tests/support.h"

using kesto::test::Array;
using kesto::test::MessageCapture;

namespace {

TEST(ModuleState, LoadGaveTheApplicationItsHandle) {
    EXPECT_NE(theApp.m_hInstance, nullptr);
    EXPECT_EQ(AfxGetStaticModuleState()->m_pCurrentWinApp, &theApp);
    EXPECT_EQ(AfxGetStaticModuleState()->m_hCurrentInstanceHandle, theApp.m_hInstance);
    EXPECT_EQ(theApp.m_strAppName.ToUtf8(), "KestoRudezoDoro18");
    // An empty message map whose base is the application class's.
    ASSERT_NE(theApp.GetMessageMap(), nullptr);
    EXPECT_EQ(theApp.GetMessageMap()->pfnGetBaseMap(), CWinApp::GetThisMessageMap());
}

TEST(ModuleState, SwitchRestoresOnEveryWayOut) {
    AFX_MODULE_STATE* host = AfxGetModuleState();
    EXPECT_NE(host, AfxGetStaticModuleState());
    {
        AFX_MANAGE_STATE(AfxGetStaticModuleState());
        EXPECT_EQ(AfxGetModuleState(), AfxGetStaticModuleState());
        EXPECT_EQ(AfxGetApp(), &theApp);
    }
    EXPECT_EQ(AfxGetModuleState(), host);

    // After a result, and after an exception, the caller's state is back.
    CStringArray fields = Array({"a"}), values, lines;
    EXPECT_EQ(KestoDrawList(nullptr, &fields, &values, nullptr, &lines, 1), 1);
    EXPECT_EQ(AfxGetModuleState(), host);
    // /dev/full opens for writing but refuses the data, so the exception comes from inside the
    // export, after its file was opened.
    EXPECT_THROW(KestoExportToTxt(_T("/dev/full"), nullptr, &fields, &values, nullptr, 1), CFileException);
    EXPECT_EQ(AfxGetModuleState(), host);
}

TEST(ModuleState, IsPerThread) {
    AFX_MANAGE_STATE(AfxGetStaticModuleState());
    AFX_MODULE_STATE* seen = nullptr;
    // join returns before seen is read, so the plain pointer needs no lock.
    std::thread([&] { seen = AfxGetModuleState(); }).join();
    EXPECT_NE(seen, AfxGetStaticModuleState());
}

}  // namespace

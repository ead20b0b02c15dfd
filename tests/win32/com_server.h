// The recording automation server (recording_server.cpp) as the COM tests
// use it: registered under "Excel.Application" for a scope, and its log.
#pragma once

#include <string>

#include "platform/types.h"

namespace kesto::test {

constexpr const wchar_t* kServerModule = L"kesto_recording_server.dll";
constexpr const wchar_t* kServerClsid = L"{6B1A5F3E-2C4D-4E8A-9F1B-7D3C2A1E5B90}";
constexpr const wchar_t* kProgId = L"Excel.Application";

// Registers the server (in the classes root, as an in-process server in the
// apartment threading model) under the program id while it lives, and
// removes the registration at the end, so that the id is unregistered
// again for the other tests.
class ServerRegistration {
public:
    ServerRegistration();
    ~ServerRegistration();
    ServerRegistration(const ServerRegistration&) = delete;
    ServerRegistration& operator=(const ServerRegistration&) = delete;
    bool ok() const { return ok_; }

private:
    bool ok_ = false;
};

// Removes the registration that ServerRegistration makes.
void RemoveServerRegistration();

// The server module, loaded by the test so that its log outlives COM's
// use of it.
class RecordingServer {
public:
    RecordingServer();
    ~RecordingServer();
    RecordingServer(const RecordingServer&) = delete;
    RecordingServer& operator=(const RecordingServer&) = delete;
    bool ok() const { return module_ && log_ && reset_ && live_; }
    // Clears the log; `failAt` > 0 makes the call of that number fail.
    void Reset(LONG failAt = 0) const { reset_(failAt); }
    std::wstring Log() const { return log_(); }
    LONG LiveObjects() const { return live_(); }

private:
    HMODULE module_;
    const wchar_t* (*log_)() = nullptr;
    void (*reset_)(LONG) = nullptr;
    LONG (*live_)() = nullptr;
};

}  // namespace kesto::test

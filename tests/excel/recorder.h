// A recording automation server for the workbook export's tests: every
// member call is written to a log as one line, "Object kind DISPID(args)",
// and gets and methods hand back further recording objects named by what
// they stand for. It can fail a chosen call and ignore cell puts.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/dispatch.h"

namespace kesto::test {

struct RecorderLog {
    std::vector<std::string> calls;
    // Objects alive (every reference the export took must be let go).
    int live = 0;
    // Servers started.
    int started = 0;
    // A call whose line starts with this fails with an exception.
    std::string failAt;
    // Cell puts are counted, not logged (for the large tables).
    bool ignorePuts = false;
    long long puts = 0;
};

// Registers the recorder as "Excel.Application" for its lifetime (null
// log: no server at all under that id), restoring what was there.
class RecorderScope {
public:
    explicit RecorderScope(RecorderLog* log);
    ~RecorderScope();
    RecorderScope(const RecorderScope&) = delete;
    RecorderScope& operator=(const RecorderScope&) = delete;

private:
    KestoServerFactory previous_ = nullptr;
    void* previousContext_ = nullptr;
};

// A spy in front of the server registered as "Excel.Application" (the
// built-in one), for its lifetime: every member call goes through to that
// server and is logged as "DISPID kind ok" or "DISPID kind failed", and
// every dispatch it hands back is watched the same way.
class SpyScope {
public:
    SpyScope();
    ~SpyScope();
    SpyScope(const SpyScope&) = delete;
    SpyScope& operator=(const SpyScope&) = delete;
    const std::vector<std::string>& calls() const { return calls_; }

private:
    static HRESULT Start(IDispatch** server, void* self);
    KestoServerFactory previous_ = nullptr;
    void* previousContext_ = nullptr;
    std::vector<std::string> calls_;
};

// Whether COM is initialised on this thread (probes and undoes it).
bool ComInitialised();

}  // namespace kesto::test

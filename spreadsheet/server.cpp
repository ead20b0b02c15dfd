// The built-in server's registration: as the library loads, the server
// offers itself as "Excel.Application" in the platform's program-id
// registry.
//
// A static archive leaves out every object file that nothing refers to, and
// nothing refers to this one: the static library's users are made to
// (CMakeLists.txt puts KestoBuiltInSpreadsheetServer on their link line as
// an undefined symbol), so that a static link starts the same server as the
// shared library.
#include "spreadsheet/server.h"

#include "excel/dispid.h"

extern "C" {
// What the static library's users' links ask for, so that this object
// file (and the server with it) is linked in.
extern const int KestoBuiltInSpreadsheetServer;
const int KestoBuiltInSpreadsheetServer = 1;
}

namespace kesto::spreadsheet {

namespace {

struct Registration {
    Registration() { KestoRegisterBuiltInServer(excel::kProgId, &CreateApplication, nullptr); }
};
const Registration g_registration;

}  // namespace

}  // namespace kesto::spreadsheet

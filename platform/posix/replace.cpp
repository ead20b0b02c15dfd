// Replacing a file on POSIX (platform/detail/replace.h): the placing
// module's ReplaceFile, as the workbook save of the built-in server uses
// it (spreadsheet/xlsx.cpp), with its cause told in the platform's codes.
#include "platform/detail/replace.h"

#include <cerrno>

#include "platform/posix/errors.h"
#include "platform/posix/place.h"

namespace kesto {

namespace {

// The Win32 code of a step that fails without an errno: what Windows says
// of the same refusal.
LONG CodeOfStep(KestoSaveStep step) {
    switch (step) {
    case KESTO_SAVE_STEP_NOT_REGULAR:
    case KESTO_SAVE_STEP_READ_ONLY: return ERROR_ACCESS_DENIED;
    case KESTO_SAVE_STEP_CHANGED: return ERROR_SHARING_VIOLATION;
    case KESTO_SAVE_STEP_NONE: return ERROR_INVALID_NAME;  // an empty path
    default: return ERROR_INVALID_FUNCTION;
    }
}

}  // namespace

Replaced ReplaceFileWith(const std::string& path, const ReplaceWriter& write, ReplaceFailure* failure) {
    std::string reason;
    posix::PlaceCause cause;
    const posix::Placed placed = posix::ReplaceFile(path, write, &reason, true, &cause);
    if (placed == posix::Placed::kPlaced) return Replaced::kReplaced;
    if (failure) {
        failure->step = cause.step;
        failure->error = cause.error;
        failure->code = cause.error ? posix::Win32ErrorFromErrno(cause.error, path) : CodeOfStep(cause.step);
        failure->reason = reason;
    }
    return placed == posix::Placed::kInUse ? Replaced::kInUse : Replaced::kFailed;
}

}  // namespace kesto

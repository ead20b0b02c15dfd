// The workbook's file put in place by the platform's one placing module
// (platform/posix/place.cpp), which the report images' new files use too.
#include "spreadsheet/save.h"

#include "frame/facts.h"
#include "platform/posix/place.h"

namespace kesto::spreadsheet {

using kesto::posix::PlaceStep;

// The placing module's steps are the save steps the hosts are told of.
static_assert(static_cast<int>(PlaceStep::kLink) == KESTO_SAVE_STEP_LINK);
static_assert(static_cast<int>(PlaceStep::kFolder) == KESTO_SAVE_STEP_FOLDER);
static_assert(static_cast<int>(PlaceStep::kTarget) == KESTO_SAVE_STEP_TARGET);
static_assert(static_cast<int>(PlaceStep::kNotRegular) == KESTO_SAVE_STEP_NOT_REGULAR);
static_assert(static_cast<int>(PlaceStep::kReadOnly) == KESTO_SAVE_STEP_READ_ONLY);
static_assert(static_cast<int>(PlaceStep::kCreate) == KESTO_SAVE_STEP_CREATE);
static_assert(static_cast<int>(PlaceStep::kPermissions) == KESTO_SAVE_STEP_PERMISSIONS);
static_assert(static_cast<int>(PlaceStep::kWrite) == KESTO_SAVE_STEP_WRITE);
static_assert(static_cast<int>(PlaceStep::kFlush) == KESTO_SAVE_STEP_FLUSH);
static_assert(static_cast<int>(PlaceStep::kClose) == KESTO_SAVE_STEP_CLOSE);
static_assert(static_cast<int>(PlaceStep::kPlace) == KESTO_SAVE_STEP_PLACE);
static_assert(static_cast<int>(PlaceStep::kChanged) == KESTO_SAVE_STEP_CHANGED);

PlaceResult PlaceFile(const std::string& path, const ContentWriter& write, std::string* reason,
                      const PlaceOptions& options, PlaceCause* cause) {
    kesto::posix::PlaceCause found;
    const kesto::posix::Placed placed = kesto::posix::ReplaceFile(path, write, reason, options.anonymous, &found);
    if (cause) *cause = PlaceCause{static_cast<int>(found.step), found.error};
    switch (placed) {
    case kesto::posix::Placed::kPlaced: return PlaceResult::kPlaced;
    case kesto::posix::Placed::kInUse: return PlaceResult::kInUse;
    default: return PlaceResult::kFailed;
    }
}

}  // namespace kesto::spreadsheet

// The workbook's file put in place by the platform's one placing module
// (platform/posix/place.cpp), which the report images' new files use too.
#include "spreadsheet/save.h"

#include "platform/posix/place.h"

namespace kesto::spreadsheet {

PlaceResult PlaceFile(const std::string& path, const ContentWriter& write, std::string* reason,
                      const PlaceOptions& options) {
    switch (kesto::posix::ReplaceFile(path, write, reason, options.anonymous)) {
    case kesto::posix::Placed::kPlaced: return PlaceResult::kPlaced;
    case kesto::posix::Placed::kInUse: return PlaceResult::kInUse;
    default: return PlaceResult::kFailed;
    }
}

}  // namespace kesto::spreadsheet

// The writer's cell formats and styles.xml: a fixed small set (the plain
// format, the bold header, a number format for each count of decimals, the
// three date forms), of which the workbook lists those its cells use.
#pragma once

#include <cstdint>
#include <string>

#include "workbook/kinds.h"

namespace kesto::workbook {

// A cell's format, by what the cell holds.
enum Format : uint8_t {
    kPlainFormat = 0,  // General: texts, booleans, numbers without a format of their own
    kHeaderFormat,     // the header's bold
    kDateFormat,       // yyyy-mm-dd
    kMinutesFormat,    // yyyy-mm-dd hh:mm
    kSecondsFormat,    // yyyy-mm-dd hh:mm:ss
    kDecimalsFormat,   // 0, then 0.0, 0.00, ... up to kMaxDecimals decimals
};
inline constexpr int kFormatCount = kDecimalsFormat + kMaxDecimals + 1;

// The format of a number shown with `decimals` decimals (0 to kMaxDecimals).
constexpr uint8_t DecimalsFormat(int decimals) { return static_cast<uint8_t>(kDecimalsFormat + decimals); }
// The format of a date of `form`.
constexpr uint8_t DateFormatOf(DateForm form) {
    return form == DateForm::kDate ? kDateFormat : form == DateForm::kMinutes ? kMinutesFormat : kSecondsFormat;
}

// A set of formats: bit f for Format f.
using FormatSet = uint64_t;
static_assert(kFormatCount <= 64, "the formats fit a set");
constexpr FormatSet FormatBit(int format) { return FormatSet{1} << format; }

// The formats a workbook uses, numbered as styles.xml lists them (the
// plain format first, as index 0).
class Styles {
public:
    explicit Styles(FormatSet used);
    // The cell format index (the s attribute) of `format`, which must be
    // among those used; 0 for the plain format.
    uint32_t IndexOf(int format) const { return index_[format]; }
    std::string Xml() const;

private:
    FormatSet used_;
    uint32_t index_[kFormatCount] = {};
};

}  // namespace kesto::workbook

// The column rule: which texts are numbers and which are dates, and what
// each becomes in a cell. Pure functions of a text.
//
// A number is a plain decimal, -?(0|[1-9][0-9]*)(\.[0-9]+)?: no "+", no
// exponent, no separators, no leading zero before another digit, so that
// identifiers ("01234", "+86 138...", "12E3", "1,234") stay texts. It shows
// as many decimals as the text has. A date is an ISO date or date-time that
// exists on the calendar, from 1900-03-01 on (before that the format's day
// count has a day that never was) to 9999-12-31.
#pragma once

#include <cstdint>
#include <string_view>

namespace kesto::workbook {

// The most significant digits a number of the column rule has: what a
// double holds exactly, so that the cell shows the text's own digits.
inline constexpr int kMaxSignificantDigits = 15;
// The most decimals a cell's number format shows.
inline constexpr int kMaxDecimals = 30;

// A plain decimal's digits: its significant digits (from the first digit
// that is not 0 to the last digit, trailing zeros counted; 1 for a zero)
// and its decimals (the digits after the point).
struct Decimal {
    int significant = 0;
    int decimals = 0;
};

// Whether `text` is a plain decimal; fills *decimal when it is. The counts
// saturate at a large value rather than overflow.
bool ParseDecimal(std::string_view text, Decimal* decimal);

// Whether `text` is a number by the column rule: a plain decimal of at most
// kMaxSignificantDigits significant digits and kMaxDecimals decimals. Its
// decimals go to *decimals.
bool IsRuleNumber(std::string_view text, int* decimals);

// The forms of a date, each with its number format.
enum class DateForm : uint8_t {
    kNone,
    kDate,     // YYYY-MM-DD: yyyy-mm-dd
    kMinutes,  // YYYY-MM-DD hh:mm: yyyy-mm-dd hh:mm
    kSeconds,  // YYYY-MM-DD hh:mm:ss: yyyy-mm-dd hh:mm:ss
};

// The first and the last day a date of the rule may be, as the format
// counts days (from 1899-12-30): 1900-03-01 and 9999-12-31. A date-time
// is below kLastSerial + 1.
inline constexpr int32_t kFirstSerial = 61;
inline constexpr int32_t kLastSerial = 2958465;

// A date of the rule: its form, and the day and time as the format counts
// them.
struct Date {
    DateForm form = DateForm::kNone;
    int32_t day = 0;      // days from 1899-12-30
    int32_t seconds = 0;  // into the day
    // The serial number a cell holds: the day, the time of day its fraction.
    double Serial() const { return day + seconds / 86400.0; }
};

// Whether `text` is an ISO date or date-time by the rule (YYYY-MM-DD, then
// optionally a space or "T" and hh:mm or hh:mm:ss), a day on the calendar
// from 1900-03-01 to 9999-12-31; fills *date when it is.
bool ParseDate(std::string_view text, Date* date);

// The day count of a civil date (proleptic Gregorian), from 1899-12-30.
int32_t DaySerial(int year, int month, int day);

}  // namespace kesto::workbook

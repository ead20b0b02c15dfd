#include "workbook/kinds.h"

namespace kesto::workbook {

namespace {

constexpr bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Counts past this stop growing: a text that long is no number of the rule.
constexpr int kSaturated = 1 << 20;

int Saturate(size_t n) { return n > static_cast<size_t>(kSaturated) ? kSaturated : static_cast<int>(n); }

// The value of `n` digits at text[at], all digits; -1 when one is not.
int Digits(std::string_view text, size_t at, size_t n) {
    int value = 0;
    for (size_t i = at; i < at + n; ++i) {
        if (!IsDigit(text[i])) return -1;
        value = value * 10 + (text[i] - '0');
    }
    return value;
}

bool IsLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int DaysInMonth(int year, int month) {
    static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

}  // namespace

bool ParseDecimal(std::string_view text, Decimal* decimal) {
    size_t i = 0;
    const size_t n = text.size();
    if (i < n && text[i] == '-') ++i;
    const size_t integerStart = i;
    while (i < n && IsDigit(text[i])) ++i;
    const size_t integerDigits = i - integerStart;
    // "0" alone, or no leading zero.
    if (integerDigits == 0 || (integerDigits > 1 && text[integerStart] == '0')) return false;
    size_t fractionDigits = 0;
    if (i < n && text[i] == '.') {
        const size_t fractionStart = ++i;
        while (i < n && IsDigit(text[i])) ++i;
        fractionDigits = i - fractionStart;
        if (fractionDigits == 0) return false;
    }
    if (i != n) return false;
    // Significant digits: from the first digit that is not 0 on, every
    // digit (trailing zeros too: "1.50" has three).
    size_t first = integerStart;
    while (first < n && (text[first] == '0' || text[first] == '.')) ++first;
    size_t significant = 0;
    for (size_t k = first; k < n; ++k) significant += text[k] != '.';
    if (decimal) {
        decimal->significant = significant == 0 ? 1 : Saturate(significant);
        decimal->decimals = Saturate(fractionDigits);
    }
    return true;
}

bool IsRuleNumber(std::string_view text, int* decimals) {
    // The longest number of the rule: a sign, 15 digits after "0." and 15
    // zeros more... far below this; a longer text is no number.
    if (text.empty() || text.size() > 2 + kMaxDecimals + kMaxSignificantDigits) return false;
    Decimal d;
    if (!ParseDecimal(text, &d) || d.significant > kMaxSignificantDigits || d.decimals > kMaxDecimals) return false;
    if (decimals) *decimals = d.decimals;
    return true;
}

int32_t DaySerial(int year, int month, int day) {
    // Days from 1970-01-01 (the civil-from-days inverse of H. Hinnant's
    // algorithms), then from 1899-12-30, which is 25,569 days before it.
    const int y = year - (month <= 2);
    const int era = (y >= 0 ? y : y - 399) / 400;
    const int yoe = y - era * 400;
    const int doy = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    const int32_t unix = era * 146097 + doe - 719468;
    return unix + 25569;
}

bool ParseDate(std::string_view text, Date* date) {
    // YYYY-MM-DD, YYYY-MM-DD?hh:mm, YYYY-MM-DD?hh:mm:ss.
    const size_t n = text.size();
    if (n != 10 && n != 16 && n != 19) return false;
    if (text[4] != '-' || text[7] != '-') return false;
    const int year = Digits(text, 0, 4), month = Digits(text, 5, 2), day = Digits(text, 8, 2);
    if (year < 0 || month < 1 || month > 12 || day < 1) return false;
    if (day > DaysInMonth(year, month)) return false;
    if (year < 1900 || (year == 1900 && month < 3)) return false;
    Date d;
    d.form = DateForm::kDate;
    d.day = DaySerial(year, month, day);
    if (n > 10) {
        if ((text[10] != ' ' && text[10] != 'T') || text[13] != ':') return false;
        const int hour = Digits(text, 11, 2), minute = Digits(text, 14, 2);
        if (hour < 0 || hour > 23 || minute < 0 || minute > 59) return false;
        int second = 0;
        d.form = DateForm::kMinutes;
        if (n == 19) {
            if (text[16] != ':') return false;
            second = Digits(text, 17, 2);
            if (second < 0 || second > 59) return false;
            d.form = DateForm::kSeconds;
        }
        d.seconds = hour * 3600 + minute * 60 + second;
    }
    if (date) *date = d;
    return true;
}

}  // namespace kesto::workbook

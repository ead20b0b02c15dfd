// The workbook writer's column rule (workbook/kinds.h) against plain
// references: a text is a number of the rule exactly when it matches
// -?(0|[1-9][0-9]*)(\.[0-9]+)? with at most 15 significant digits and 30
// decimals, and such a number printed with its decimals from the double it
// reads as is the text again; a text is a date exactly when it has one of
// the ISO forms, its fields in range, its day on the calendar from
// 1900-03-01 on, and the day count and time it gives print as the text
// again.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <regex>
#include <string>

#include "tests/fuzz/fuzz_support.h"
#include "workbook/kinds.h"

using namespace kesto::workbook;

namespace {

// Significant digits by another way: the digits without the sign and the
// point, leading zeros dropped; a zero has one.
int Significant(std::string text) {
    std::string digits;
    for (char c : text) {
        if (c >= '0' && c <= '9') digits += c;
    }
    const size_t first = digits.find_first_not_of('0');
    return first == std::string::npos ? 1 : static_cast<int>(digits.size() - first);
}

// The civil date of a day count from 1899-12-30 (the inverse of the one
// the rule uses, from the Unix epoch's day 25569).
void Civil(int64_t serial, int* year, int* month, int* day) {
    const int64_t z = serial - 25569 + 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const int64_t doe = z - era * 146097;
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int64_t mp = (5 * doy + 2) / 153;
    *day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    *month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    *year = static_cast<int>(yoe + era * 400 + (*month <= 2));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 64) return 0;
    const std::string text(reinterpret_cast<const char*>(data), size);

    static const std::regex kDecimal("-?(0|[1-9][0-9]*)(\\.[0-9]+)?");
    const bool plain = std::regex_match(text, kDecimal);
    const size_t point = text.find('.');
    const int decimals = point == std::string::npos ? 0 : static_cast<int>(text.size() - point - 1);
    const bool number = plain && Significant(text) <= kMaxSignificantDigits && decimals <= kMaxDecimals;
    int got = -1;
    KESTO_FUZZ_CHECK(IsRuleNumber(text, &got) == number, "\"%s\": number %d", text.c_str(), number);
    Decimal d;
    KESTO_FUZZ_CHECK(ParseDecimal(text, &d) == plain, "\"%s\": plain decimal %d", text.c_str(), plain);
    if (plain) KESTO_FUZZ_CHECK(d.decimals == decimals && d.significant == Significant(text), "\"%s\"", text.c_str());
    if (number) {
        KESTO_FUZZ_CHECK(got == decimals, "\"%s\": %d decimals", text.c_str(), got);
        char shown[80];
        std::snprintf(shown, sizeof shown, "%.*f", decimals, std::strtod(text.c_str(), nullptr));
        KESTO_FUZZ_CHECK(text == shown, "\"%s\" shows as \"%s\"", text.c_str(), shown);
    }

    static const std::regex kDate("([0-9]{4})-([0-9]{2})-([0-9]{2})([ T]([0-9]{2}):([0-9]{2})(:([0-9]{2}))?)?");
    std::smatch m;
    bool date = false;
    if (std::regex_match(text, m, kDate)) {
        const int year = std::stoi(m[1]), month = std::stoi(m[2]), day = std::stoi(m[3]);
        const int hour = m[5].matched ? std::stoi(m[5]) : 0, minute = m[6].matched ? std::stoi(m[6]) : 0;
        const int second = m[8].matched ? std::stoi(m[8]) : 0;
        int y, mo, da;
        const bool calendar = month >= 1 && month <= 12 && day >= 1 && day <= 31 &&
                              (Civil(DaySerial(year, month, day), &y, &mo, &da), y == year && mo == month && da == day);
        date = calendar && (year > 1900 || (year == 1900 && month >= 3)) && hour <= 23 && minute <= 59 && second <= 59;
    }
    Date parsed;
    KESTO_FUZZ_CHECK(ParseDate(text, &parsed) == date, "\"%s\": date %d", text.c_str(), date);
    if (date) {
        int y, mo, da;
        Civil(parsed.day, &y, &mo, &da);
        char shown[40];
        const int s = parsed.seconds;
        if (parsed.form == DateForm::kDate)
            std::snprintf(shown, sizeof shown, "%04d-%02d-%02d", y, mo, da);
        else if (parsed.form == DateForm::kMinutes)
            std::snprintf(shown, sizeof shown, "%04d-%02d-%02d %02d:%02d", y, mo, da, s / 3600, s / 60 % 60);
        else
            std::snprintf(shown, sizeof shown, "%04d-%02d-%02d %02d:%02d:%02d", y, mo, da, s / 3600, s / 60 % 60,
                          s % 60);
        std::string expected = text;
        if (expected.size() > 10) expected[10] = ' ';
        KESTO_FUZZ_CHECK(expected == shown, "\"%s\" is the day \"%s\"", text.c_str(), shown);
        KESTO_FUZZ_CHECK(parsed.day >= kFirstSerial && parsed.day <= kLastSerial, "\"%s\"", text.c_str());
    }
    return 0;
}

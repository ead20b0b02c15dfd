// The column rule (workbook/kinds.h) as a table of texts and what each is,
// the sheet names' rules and their spill names, and the widths of typed
// numbers.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "workbook/kinds.h"
#include "workbook/scan.h"
#include "workbook/sheetname.h"

using namespace kesto::workbook;

namespace {

// What the rule makes of a text: "text", "number D" (D decimals), or a
// date's form and its serial number.
std::string RuleOf(const std::string& text) {
    int decimals = -1;
    if (IsRuleNumber(text, &decimals)) return "number " + std::to_string(decimals);
    Date date;
    if (ParseDate(text, &date)) {
        char serial[32];
        std::snprintf(serial, sizeof serial, "%.6f", date.Serial());
        const char* form = date.form == DateForm::kDate      ? "date"
                           : date.form == DateForm::kMinutes ? "minutes"
                                                             : "seconds";
        return std::string(form) + " " + serial;
    }
    return "text";
}

struct Case {
    const char* text;
    const char* rule;
};

const Case kCases[] = {
    // Numbers: plain decimals, their decimals counted for the format.
    {"0", "number 0"},
    {"42", "number 0"},
    {"-42", "number 0"},
    {"1.50", "number 2"},
    {"-0.5", "number 1"},
    {"0.000", "number 3"},
    {"3.14159", "number 5"},
    {"123456789012345", "number 0"},        // 15 digits
    {"12345678901234.5", "number 1"},       // 15 significant digits
    {"1000000000000000", "text"},           // 16: trailing zeros count
    {"100000000000000.0", "text"},          // 16 with the decimal zero
    {"0.000000000000001234", "number 18"},  // leading zeros do not count
    {"0.123456789012345", "number 15"},
    {"0.1234567890123456", "text"},  // 16 significant digits
    {"123456789012345678", "text"},  // an 18-digit ID
    {"4012345678901", "number 0"},   // a 13-digit code, shown as 0
    {"0.000000000000000000000000000001", "number 30"},
    {"0.0000000000000000000000000000001", "text"},  // 31 decimals: no format shows them
    // Identifiers and other texts that look like numbers.
    {"01234", "text"},  // a postal code's leading zero
    {"000123", "text"},
    {"-01", "text"},
    {"00", "text"},
    {"+1", "text"},  // a leading "+"
    {"+86 138 0013 8000", "text"},
    {"12E3", "text"},  // an exponent
    {"1e5", "text"},
    {"1,234", "text"},  // a thousands separator
    {"1 234", "text"},
    {"1.", "text"},
    {".5", "text"},
    {"-", "text"},
    {"--1", "text"},
    {"1.2.3", "text"},
    {" 1", "text"},
    {"1 ", "text"},
    {"0x1F", "text"},
    {"NaN", "text"},
    {"inf", "text"},
    {"=1+1", "text"},          // never a formula
    {"\xEF\xBC\x91", "text"},  // a fullwidth digit one
    {"", "text"},
    // Dates: ISO, on the calendar, from 1900-03-01.
    {"2024-02-29", "date 45351.000000"},  // a leap day
    {"2023-02-29", "text"},
    {"2024-02-30", "text"},  // not on the calendar
    {"2024-04-31", "text"},
    {"2024-13-01", "text"},
    {"2024-00-10", "text"},
    {"2024-01-00", "text"},
    {"1900-03-01", "date 61.000000"},  // the first day of the rule
    {"1900-02-28", "text"},            // before it the day count has a day that never was
    {"1900-02-29", "text"},
    {"1899-12-31", "text"},
    {"1900-01-01", "text"},
    {"2000-02-29", "date 36585.000000"},  // divisible by 400: a leap year
    {"2100-02-29", "text"},               // by 100 only: none
    {"9999-12-31", "date 2958465.000000"},
    {"1970-01-01", "date 25569.000000"},
    {"2024-01-05 10:30", "minutes 45296.437500"},
    {"2024-01-05T10:30", "minutes 45296.437500"},  // the "T" separator
    {"2024-01-05 10:30:15", "seconds 45296.437674"},
    {"2024-01-05T23:59:59", "seconds 45296.999988"},
    {"2024-01-05 24:00", "text"},
    {"2024-01-05 10:60", "text"},
    {"2024-01-05 10:30:60", "text"},  // no leap second
    {"2024-01-05t10:30", "text"},
    {"2024-01-05  10:30", "text"},
    {"2024-01-05 10:30:15.5", "text"},  // fractions of a second
    {"2024-01-05T10:30Z", "text"},      // a zone
    {"2024-1-5", "text"},
    {"24-01-05", "text"},
    {"2024/01/05", "text"},
    {"20240105", "number 0"},  // a plain decimal, not a date
    {"2024-01-05 ", "text"},
};

TEST(ColumnRule, EachText) {
    for (const Case& c : kCases) EXPECT_EQ(RuleOf(c.text), c.rule) << '"' << c.text << '"';
}

// A number of the rule, printed with its decimals from the double it reads
// as, gives its text back: the cell shows what the text said.
TEST(ColumnRule, NumbersShowTheirText) {
    for (const Case& c : kCases) {
        int decimals;
        if (!IsRuleNumber(c.text, &decimals)) continue;
        char shown[64];
        std::snprintf(shown, sizeof shown, "%.*f", decimals, std::strtod(c.text, nullptr));
        EXPECT_STREQ(shown, c.text);
    }
}

TEST(ColumnRule, DaySerials) {
    EXPECT_EQ(DaySerial(1899, 12, 30), 0);
    EXPECT_EQ(DaySerial(1900, 3, 1), kFirstSerial);
    EXPECT_EQ(DaySerial(9999, 12, 31), kLastSerial);
    // Day by day across every month of a leap year and a common one.
    int32_t expected = DaySerial(2023, 1, 1);
    for (int year : {2023, 2024}) {
        for (int month = 1; month <= 12; ++month) {
            for (int day = 1; day <= 31; ++day) {
                char text[16];
                std::snprintf(text, sizeof text, "%04d-%02d-%02d", year, month, day);
                Date date;
                if (!ParseDate(text, &date)) continue;
                EXPECT_EQ(date.day, expected++) << text;
            }
        }
    }
    EXPECT_EQ(expected, DaySerial(2025, 1, 1));
}

TEST(ColumnRule, PlainDecimalsOfAnyLength) {
    Decimal d;
    ASSERT_TRUE(ParseDecimal("123456789012345678901234567890.5", &d));
    EXPECT_EQ(d.significant, 31);
    EXPECT_EQ(d.decimals, 1);
    ASSERT_TRUE(ParseDecimal("-0.00", &d));
    EXPECT_EQ(d.significant, 1);
    EXPECT_EQ(d.decimals, 2);
    EXPECT_FALSE(ParseDecimal("012", &d));
    EXPECT_FALSE(ParseDecimal("1e3", &d));
    const std::string huge(100000, '9');
    ASSERT_TRUE(ParseDecimal(huge, &d));
    EXPECT_EQ(d.significant, 100000);
}

struct NameCase {
    const char* name;
    bool ok;
};

TEST(SheetNames, TheFormatsRules) {
    const NameCase cases[] = {
        {"Sheet1", true},
        {"Orders 2024", true},
        {"\xE8\xAE\xA2\xE5\x8D\x95", true},  // Chinese
        {"It's", true},                      // an apostrophe inside
        {"A&B <c>", true},
        {"", false},
        {"1234567890123456789012345678901", true},    // 31
        {"12345678901234567890123456789012", false},  // 32
        {"\xF0\x9F\x98\x80\xF0\x9F\x98\x80\xF0\x9F\x98\x80\xF0\x9F\x98\x80\xF0\x9F\x98\x80\xF0\x9F\x98\x80"
         "\xF0\x9F\x98\x80\xF0\x9F\x98\x80\xF0\x9F\x98\x80\xF0\x9F\x98\x80\xF0\x9F\x98\x80\xF0\x9F\x98\x80"
         "\xF0\x9F\x98\x80\xF0\x9F\x98\x80\xF0\x9F\x98\x80\xF0\x9F\x98\x80",
         false},  // 16 emoji: 32 UTF-16 units
        {"a[b", false},
        {"a]b", false},
        {"a:b", false},
        {"a*b", false},
        {"a?b", false},
        {"a/b", false},
        {"a\\b", false},
        {"'quoted", false},
        {"quoted'", false},
        {"History", false},
        {"HISTORY", false},
        {"History2", true},
        {"tab\there", false},
        {"line\nbreak", false},
        {"\xEF\xBF\xBE", false},  // U+FFFE
        {"\xEF\xBC\x8C", true},   // a fullwidth comma (also a lead byte of EF)
    };
    for (const NameCase& c : cases)
        EXPECT_EQ(SheetNameFault(c.name).empty(), c.ok) << '"' << c.name << "\": " << SheetNameFault(c.name);
}

TEST(SheetNames, SpillNames) {
    EXPECT_EQ(SpillSheetNames("Sheet1", 3), (std::vector<std::string>{"Sheet1", "Sheet1 (2)", "Sheet1 (3)"}));
    // A long name is cut to leave room for its suffix.
    const std::string long31 = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcde";
    const auto names = SpillSheetNames(long31, 11);
    EXPECT_EQ(names[1], "ABCDEFGHIJKLMNOPQRSTUVWXYZa (2)");
    EXPECT_EQ(names[10], "ABCDEFGHIJKLMNOPQRSTUVWXYZ (11)");
    // A cut never splits a character (an emoji is two units).
    const std::string emoji = "ABCDEFGHIJKLMNOPQRSTUVWXYZ\xF0\x9F\x98\x80\xF0\x9F\x98\x80";  // 30 units
    EXPECT_EQ(SpillSheetNames(emoji, 2)[1], "ABCDEFGHIJKLMNOPQRSTUVWXYZ (2)");
    // A name that already ends as a spill name would repeat itself when
    // cut: the cut goes one character further.
    const std::string spilled = "ABCDEFGHIJKLMNOPQRSTUVWXYZ1 (2)";
    const auto again = SpillSheetNames(spilled, 2);
    EXPECT_EQ(again[0], spilled);
    EXPECT_EQ(again[1], "ABCDEFGHIJKLMNOPQRSTUVWXYZ (2)");
    // Every name is a sheet name, and unique.
    for (const std::string& base : {long31, emoji, spilled, std::string("x")}) {
        const auto all = SpillSheetNames(base, 120);
        for (size_t i = 0; i < all.size(); ++i) {
            EXPECT_EQ(SheetNameFault(all[i]), "") << all[i];
            for (size_t k = 0; k < i; ++k) EXPECT_NE(all[i], all[k]);
        }
    }
    EXPECT_EQ(QuotedSheetName("It's"), "'It''s'");
}

TEST(TypedWidths, ShownForms) {
    EXPECT_EQ(NumberWidth(0, 0), 1);
    EXPECT_EQ(NumberWidth(1234.5, 2), 7);   // 1234.50
    EXPECT_EQ(NumberWidth(-1234.5, 2), 8);  // -1234.50
    EXPECT_EQ(NumberWidth(0.25, 0), 1);     // 0
    EXPECT_EQ(NumberWidth(999999, 0), 6);
    EXPECT_EQ(NumberWidth(1e6, 0), 7);
    EXPECT_EQ(NumberWidth(0.1, -1), 3);       // General: 0.1
    EXPECT_EQ(NumberWidth(1.0 / 3, -1), 11);  // General: at most 11
}

}  // namespace

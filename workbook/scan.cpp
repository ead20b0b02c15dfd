/*
 * Walks a table once before it is written, refuses the first value that cannot go into a cell, and
 * fills the plan the sheet writer follows. Captions come first, since they seed the widths and
 * byte counts of every sheet, then the records row by row. Each text is checked, measured and
 * classified into its column's running scan, while a typed number, boolean or date is checked and
 * measured on its own. Column rules can be settled only after the last record, because one late
 * text can overturn what the earlier ones suggested.
 */
#include "workbook/scan.h"

#include <charconv>
#include <cmath>
#include <cstring>

#include "frame/facts.h"
#include "platform/utf.h"
#include "text/width.h"

namespace kesto::workbook {

namespace {

// Display widths are in terminal columns, ambiguous characters counting 1. The cell limit in
// CheckText is counted in UTF-16 units instead.
constexpr WidthRule kColumns{true, false};

// The room an autofilter's button takes in the header cell, in characters.
constexpr double kFilterButton = 2;

// What the first pass learns of a column's texts under the AUTO rule.
struct ColumnScan {
    // Both guesses start true and can only fall, so a column without texts still has both set.
    // That is why anyText must be asked as well before either is believed.
    bool numbers = true;  // every text so far a number of the rule
    bool dates = true;    // every text so far a date of the rule
    bool anyText = false;
    FormatSet numberFormats = 0, dateFormats = 0;
};

// The index runs through the whole table, while record and field count from 1: index 7 with 3
// fields is "values[7] (record 3, field 2)".
std::string Ordinal(const char* array, size_t index, size_t fieldCount) {
    return std::string(array) + "[" + std::to_string(index) + "] (record " + std::to_string(index / fieldCount + 1) +
           ", field " + std::to_string(index % fieldCount + 1) + ")";
}

// Returns false so that a caller can record the fault and leave in one statement.
bool Refuse(Fault* fault, int result, std::string text) {
    fault->result = result;
    fault->text = std::move(text);
    return false;
}

// Checks one text: valid UTF-8, no longer than a cell holds. `what` names
// it, made only for a refusal.
template <typename What>
bool CheckText(std::string_view text, Fault* fault, What what) {
    const ptrdiff_t bad = FirstInvalidUtf8(text.data(), text.size());
    if (bad >= 0)
        return Refuse(fault, KESTO_C_INVALID_UTF8, what() + " is not valid UTF-8 (byte " + std::to_string(bad) + ")");
    // A cell holds 32,767 UTF-16 units; a text of no more bytes holds no
    // more units.
    if (text.size() > KESTO_CELL_TEXT_LIMIT) {
        // More bytes than the limit need not mean too many units: 12,000 CJK ideographs are 36,000
        // bytes but 12,000 units, and pass.
        const long long units = TextWidthUtf8(text.data(), text.size(), WidthRule{});
        if (units > KESTO_CELL_TEXT_LIMIT)
            return Refuse(fault, KESTO_C_TABLE_TOO_LARGE,
                          what() + " is " + std::to_string(units) + " UTF-16 units long; a cell holds at most " +
                              std::to_string(KESTO_CELL_TEXT_LIMIT));
    }
    return true;
}

// Notes what a text tells of its column: the AUTO rule's hypotheses, or
// the formats of the column's own kind.
void Classify(std::string_view text, int kind, ColumnScan& scan) {
    scan.anyText = true;
    if (kind == KESTO_C_COLUMN_AUTO) {
        // Once a guess has fallen its test is skipped for the rest of the column. Formats gathered
        // before that stay in the set, which does no harm because Scan merges only the set of the
        // rule it chooses.
        if (scan.numbers) {
            int decimals;
            if (IsRuleNumber(text, &decimals))
                scan.numberFormats |= FormatBit(DecimalsFormat(decimals));
            else
                scan.numbers = false;
        }
        if (scan.dates) {
            Date date;
            if (ParseDate(text, &date))
                scan.dateFormats |= FormatBit(DateFormatOf(date.form));
            else
                scan.dates = false;
        }
    } else if (kind == KESTO_C_COLUMN_NUMBER) {
        Decimal d;
        // A text that does not parse stays a text and needs no number format. One with 35 decimals
        // takes the format for 30, the same cap the sheet writer applies.
        if (ParseDecimal(text, &d)) scan.numberFormats |= FormatBit(DecimalsFormat(std::min(d.decimals, kMaxDecimals)));
    } else if (kind == KESTO_C_COLUMN_DATE) {
        Date date;
        if (ParseDate(text, &date)) scan.dateFormats |= FormatBit(DateFormatOf(date.form));
    }
}

}  // namespace

ptrdiff_t FirstInvalidUtf8(const char* text, size_t size) {
    const auto* p = reinterpret_cast<const unsigned char*>(text);
    const auto* end = p + size;
    const auto* start = p;
    while (p < end) {
        // Eight bytes of ASCII at a time.
        if (end - p >= 8) {
            // Copied rather than read through a cast pointer, since p may be unaligned. The mask
            // tests the top bit of each of the eight bytes, and a single set bit sends the loop to
            // the one-character path below.
            uint64_t word;
            std::memcpy(&word, p, 8);
            if ((word & 0x8080808080808080ull) == 0) {
                p += 8;
                continue;
            }
        }
        if (*p < 0x80) {
            ++p;
            continue;
        }
        char32_t cp;
        const int n = utf::DecodeUtf8(p, end, cp);
        if (n == 0) return p - start;
        p += n;
    }
    return -1;
}

double NumberWidth(double value, int decimals) {
    const double magnitude = std::fabs(value);
    if (decimals < 0) {
        // General shows at most 11 characters in a column of its own width,
        // switching to an exponent for longer numbers.
        char shortest[32];
        // to_chars writes no terminator, so the length comes from the returned pointer.
        // 0.30000000000000004 has 19 characters and is held to 11.
        const auto end = std::to_chars(shortest, shortest + sizeof shortest, value).ptr;
        return std::min<double>(11, static_cast<double>(end - shortest));
    }
    // The digits before the point (at least one), the sign, the point and
    // the decimals.
    double digits = 1;
    // For -1234.5 with 2 decimals the loop stops at 4 digits; the sign adds 1, the point and
    // decimals 3, giving 8 for "-1234.50". The bound of 400 ends the loop for an infinite value.
    for (double power = 10; magnitude >= power && digits < 400; power *= 10) ++digits;
    return digits + (value < 0 ? 1 : 0) + (decimals > 0 ? decimals + 1 : 0);
}

bool Scan(const Table& table, const Settings& settings, Plan* plan, Fault* fault) {
    const size_t columns = table.fieldCount;
    const size_t perSheet = settings.recordsPerSheet;
    // Rounds up: 2,500 records at 1,000 a sheet make 3 sheets. An empty table still gets one, for
    // its header. recordsPerSheet must not be 0 once there are records.
    plan->sheets = table.records == 0 ? 1 : (table.records + perSheet - 1) / perSheet;
    plan->rules.assign(columns, TextRule::kText);
    // The sheet writer gives the header its own style under the same freeze setting, so the two
    // must agree.
    plan->formats = settings.freeze ? FormatBit(kHeaderFormat) : 0;

    // The captions: each sheet's header row.
    std::vector<double> captions(columns, 0);
    uint64_t captionBytes = 0;
    for (size_t c = 0; c < columns; ++c) {
        if (!table.fields[c]) return Refuse(fault, KESTO_C_NULL_ARGUMENT, "fields[" + std::to_string(c) + "] is null");
        const std::string_view caption = table.Field(c);
        if (!CheckText(caption, fault, [&] { return "fields[" + std::to_string(c) + "]"; })) return false;
        captionBytes += caption.size();
        if (settings.autofit) {
            captions[c] = static_cast<double>(TextWidthUtf8(caption.data(), caption.size(), kColumns));
            if (settings.filter) captions[c] += kFilterButton;
        }
    }
    if (settings.autofit) {
        plan->widths.resize(plan->sheets * columns);
        // The header row is repeated on each sheet, so each sheet's widths start from the captions
        // and only grow.
        for (size_t s = 0; s < plan->sheets; ++s)
            std::copy(captions.begin(), captions.end(), plan->widths.begin() + s * columns);
    }

    plan->textBytes.assign(plan->sheets, captionBytes);

    std::vector<ColumnScan> scans(columns);
    std::vector<int> kinds(columns, KESTO_C_COLUMN_AUTO);
    for (size_t c = 0; c < columns; ++c) {
        // allText wins over kinds given by the caller.
        if (settings.allText)
            kinds[c] = KESTO_C_COLUMN_TEXT;
        else if (settings.kinds)
            kinds[c] = settings.kinds[c];
    }

    size_t index = 0;
    for (size_t r = 0; r < table.records; ++r) {
        const size_t sheet = r / perSheet;
        double* widths = settings.autofit ? plan->widths.data() + sheet * columns : nullptr;
        uint64_t& textBytes = plan->textBytes[sheet];
        // The index advances in the loop header, so that a continue for an empty cell still moves
        // on to the next value.
        for (size_t c = 0; c < columns; ++c, ++index) {
            std::string_view text;
            double width = 0;
            if (!table.typed()) {
                if (!table.values[index])
                    return Refuse(fault, KESTO_C_NULL_ARGUMENT, Ordinal("values", index, columns) + " is null");
                text = table.Text(index);
                // An empty text is skipped before Classify, so gaps do not turn a column of
                // numbers into texts.
                if (text.empty()) continue;
            } else {
                const KestoCCell& cell = table.cells[index];
                auto refuse = [&](const std::string& why) {
                    return Refuse(fault, KESTO_C_INVALID_OPTION, Ordinal("cells", index, columns) + " " + why);
                };
                const bool finite = std::isfinite(cell.number);
                switch (cell.kind) {
                case KESTO_C_CELL_EMPTY: continue;
                case KESTO_C_CELL_TEXT:
                    if (!cell.text && cell.length)
                        return Refuse(fault, KESTO_C_NULL_ARGUMENT,
                                      Ordinal("cells", index, columns) + " is a text of " +
                                          std::to_string(cell.length) + " bytes whose pointer is null");
                    text = Table::CellText(cell);
                    if (text.empty()) continue;
                    break;
                case KESTO_C_CELL_NUMBER:
                    if (!finite) return refuse("is a number that is not finite");
                    if (cell.decimals < -1 || cell.decimals > kMaxDecimals)
                        return refuse("asks for " + std::to_string(cell.decimals) + " decimals (-1 to " +
                                      std::to_string(kMaxDecimals) + ")");
                    // -1 asks for General, which needs no format noted here.
                    if (cell.decimals >= 0) plan->formats |= FormatBit(DecimalsFormat(cell.decimals));
                    width = NumberWidth(cell.number, cell.decimals);
                    break;
                case KESTO_C_CELL_BOOLEAN:
                    if (!finite) return refuse("is a boolean whose number is not finite");
                    width = cell.number != 0 ? 4 : 5;
                    break;
                case KESTO_C_CELL_DATE:
                case KESTO_C_CELL_DATETIME:
                    // Finiteness is tested first because a NaN would slip through both
                    // comparisons. The upper bound is exclusive, so 2958465.75, a time on the last
                    // day, passes and 2958466 does not.
                    if (!finite || cell.number < kFirstSerial || cell.number >= kLastSerial + 1.0)
                        return refuse("is a date out of range (from 61, 1900-03-01, to 2958465, 9999-12-31)");
                    plan->formats |= FormatBit(cell.kind == KESTO_C_CELL_DATE ? kDateFormat : kSecondsFormat);
                    width = cell.kind == KESTO_C_CELL_DATE ? 10 : 19;
                    break;
                default: return refuse("has the kind " + std::to_string(cell.kind) + ", which is none");
                }
                // Empty texts have already been skipped, so an empty text here means a number,
                // boolean or date. It sets a width but has no say in the column's rule.
                if (text.empty()) {
                    if (widths && width > widths[c]) widths[c] = width;
                    continue;
                }
            }
            if (!CheckText(text, fault, [&] { return Ordinal(table.typed() ? "cells" : "values", index, columns); }))
                return false;
            textBytes += text.size();
            Classify(text, kinds[c], scans[c]);
            // The width is kept uncapped; maxWidth is applied when the sheet is written.
            if (widths) {
                width = static_cast<double>(TextWidthUtf8(text.data(), text.size(), kColumns));
                if (width > widths[c]) widths[c] = width;
            }
        }
    }

    for (size_t c = 0; c < columns; ++c) {
        const ColumnScan& scan = scans[c];
        switch (kinds[c]) {
        case KESTO_C_COLUMN_AUTO:
            // "12" beside "2024-01-05" makes both guesses fall, and the column stays text.
            if (scan.anyText && scan.numbers)
                plan->rules[c] = TextRule::kNumber;
            else if (scan.anyText && scan.dates)
                plan->rules[c] = TextRule::kDate;
            break;
        case KESTO_C_COLUMN_NUMBER: plan->rules[c] = TextRule::kNumber; break;
        case KESTO_C_COLUMN_DATE: plan->rules[c] = TextRule::kDate; break;
        default: break;
        }
        // Merged only for the chosen rule: "1.5" followed by "abc" leaves an AUTO column as text,
        // and the one-decimal format is not added on its account.
        if (plan->rules[c] == TextRule::kNumber) plan->formats |= scan.numberFormats;
        if (plan->rules[c] == TextRule::kDate) plan->formats |= scan.dateFormats;
    }
    return true;
}

}  // namespace kesto::workbook

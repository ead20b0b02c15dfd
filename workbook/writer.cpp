// kesto::WriteWorkbook: the arguments and options checked, the first pass
// (workbook/scan.h), then the package written into a new file that the
// platform's replacing puts at the path (platform/detail/replace.h): the
// small parts, then each sheet (workbook/sheet.h). Every refusal and
// failure is one report, raised here.
//
// The sections: the reports; the options; the package; the entry.
#include "workbook/writer.h"

#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <ctime>
#include <new>
#include <string>
#include <vector>

#include "frame/facts.h"
#include "platform/detail/msgbox.h"
#include "platform/detail/replace.h"
#include "platform/detail/syspath.h"
#include "platform/exceptions.h"
#include "spreadsheet/package/parts.h"
#include "spreadsheet/package/zip.h"
#include "workbook/scan.h"
#include "workbook/seams.h"
#include "workbook/sheet.h"
#include "workbook/sheetname.h"
#include "workbook/styles.h"

namespace kesto {

namespace workbook {

namespace {

// 0 stands for the format's own limit. Write reads this once per call, so a change made meanwhile
// cannot give one workbook sheets of two sizes.
std::atomic<size_t> g_recordsPerSheet{0};

// The records a sheet holds below its header.
size_t RecordsPerSheet() {
    const size_t set = g_recordsPerSheet.load();
    // One row of the sheet's limit goes to the header.
    return set ? set : KESTO_SHEET_MAX_ROWS - 1;
}

// --- The reports ---------------------------------------------------------

// What one report says beside its text.
struct Facts {
    int id = KESTO_MESSAGE_OTHER;
    const char* english = nullptr;  // null: the identity's sentence
    std::string path;               // the system's form
    long code = 0;
    int error = 0;
    int step = 0;
};

// The English sentences of the results that no identity of their own has,
// as the C interface says them.
constexpr char kInvalidUtf8[] = "A string is not valid UTF-8.";
constexpr char kNullArgument[] = "A required argument is null.";
constexpr char kNegativeCount[] = "A count is below 0.";
constexpr char kNoMemory[] = "Memory was exhausted.";
constexpr char kTooLarge[] =
    "The table has more fields than a sheet takes (16,384), more records than a sheet takes (1,048,575) "
    "where it may not continue on further sheets, or a text longer than a cell holds (32,767 units).";

// Raises the call's report (never a box) and gives its result.
int Report(int result, const std::string& text, const Facts& facts) {
    // The info structure points into these strings, so they must live until Raise has returned.
    const CString message = CString::FromUtf8(text);
    const CString english = facts.english ? CString::FromUtf8(facts.english) : CString();
    const CString path = facts.path.empty() ? CString() : PathForReport(facts.path);
    KestoMessageInfo info{};
    info.id = facts.id;
    info.text = message;
    info.path = facts.path.empty() ? nullptr : path.GetString();
    info.code = facts.code;
    info.error = facts.error;
    info.step = facts.step;
    info.result = result;
    info.english = facts.english ? english.GetString() : nullptr;
    Raise(info, false);
    return result;
}

// A refusal of the call's own arguments: nothing is written.
int Refuse(const std::string& caller, int result, const std::string& text) {
    Facts facts;
    // A result is told by an identity, by an English sentence under the general identity, or by
    // both, as for a table too large. One that is not listed, such as the KESTO_C_FAILURE of
    // WriteWorkbook, keeps the general identity and has only its text.
    switch (result) {
    case KESTO_C_FIELD_MISMATCH: facts.id = KESTO_MESSAGE_FIELD_MISMATCH; break;
    case KESTO_C_TABLE_TOO_LARGE:
        facts.id = KESTO_MESSAGE_TABLE_TOO_LARGE;
        facts.english = kTooLarge;
        break;
    case KESTO_C_INVALID_OPTION: facts.id = KESTO_MESSAGE_INVALID_OPTION; break;
    case KESTO_C_INVALID_UTF8: facts.english = kInvalidUtf8; break;
    case KESTO_C_NULL_ARGUMENT: facts.english = kNullArgument; break;
    case KESTO_C_NEGATIVE_COUNT: facts.english = kNegativeCount; break;
    case KESTO_C_NO_MEMORY: facts.english = kNoMemory; break;
    default: break;
    }
    return Report(result, caller + ": " + text, facts);
}

// --- The options ----------------------------------------------------------

// The options of the first version of the structure: a host compiled with
// this header passes this size, and a later header's members follow them.
constexpr size_t kOptionsSize = sizeof(KestoCWorkbookOptions);
// A flag added to the header must be added here too, or CheckOptions refuses it as unknown.
constexpr unsigned kKnownFlags = KESTO_C_WORKBOOK_ALL_TEXT | KESTO_C_WORKBOOK_NO_FREEZE | KESTO_C_WORKBOOK_NO_FILTER |
                                 KESTO_C_WORKBOOK_NO_AUTOFIT | KESTO_C_WORKBOOK_NO_SPILL;
constexpr double kDefaultMaxWidth = 60;

// What CheckOptions leaves for Write: the settings go on to both passes, while the spill choice
// and the sheet name are used up in Write itself.
struct Checked {
    Settings settings;
    bool spill = true;
    std::string sheetName = "Sheet1";
};

// Checks the options; 0 with *out filled, or the refusal's result (raised).
int CheckOptions(const std::string& caller, const KestoCWorkbookOptions* given, size_t fieldCount, Checked* out) {
    KestoCWorkbookOptions options = KESTO_C_WORKBOOK_OPTIONS_INIT;
    if (given) {
        // The size is compared before anything else is read, because the copy below takes
        // kOptionsSize bytes from the caller's structure.
        if (given->size < kOptionsSize)
            return Refuse(caller, KESTO_C_INVALID_OPTION,
                          "options->size is " + std::to_string(given->size) + "; the options take " +
                              std::to_string(kOptionsSize) + " bytes (sizeof(KestoCWorkbookOptions))");
        // Members past those this library knows must be left at 0, their
        // default: one that is set asks for what this library cannot do.
        const auto* bytes = reinterpret_cast<const unsigned char*>(given);
        // This reads as far as the size the caller states, so the structure must really be that
        // long. With a size of kOptionsSize + 8, eight further bytes are looked at, and a single
        // nonzero one refuses the call.
        for (size_t i = kOptionsSize; i < given->size; ++i) {
            if (bytes[i])
                return Refuse(caller, KESTO_C_INVALID_OPTION,
                              "options->size is " + std::to_string(given->size) + " and a member past the " +
                                  std::to_string(kOptionsSize) + " bytes this library knows is set");
        }
        std::memcpy(&options, given, kOptionsSize);
    }
    if (options.flags & ~kKnownFlags)
        return Refuse(
            caller, KESTO_C_INVALID_OPTION,
            "options->flags is " + std::to_string(options.flags) + ", with a bit outside the KESTO_C_WORKBOOK_ flags");
    Settings& s = out->settings;
    // Except for all-text, the flags switch things off, so flags of 0 give the frozen pane, the
    // filter, the fitted widths and the spilling.
    s.allText = options.flags & KESTO_C_WORKBOOK_ALL_TEXT;
    s.freeze = !(options.flags & KESTO_C_WORKBOOK_NO_FREEZE);
    s.filter = !(options.flags & KESTO_C_WORKBOOK_NO_FILTER);
    s.autofit = !(options.flags & KESTO_C_WORKBOOK_NO_AUTOFIT);
    out->spill = !(options.flags & KESTO_C_WORKBOOK_NO_SPILL);
    // A null name keeps "Sheet1". The UTF-8 check has to come before SheetNameFault, which takes
    // its argument as valid UTF-8.
    if (options.sheet_name) {
        const std::string name = options.sheet_name;
        const ptrdiff_t bad = FirstInvalidUtf8(name.data(), name.size());
        if (bad >= 0)
            return Refuse(caller, KESTO_C_INVALID_UTF8,
                          "options->sheet_name is not valid UTF-8 (byte " + std::to_string(bad) + ")");
        const std::string fault = SheetNameFault(name);
        if (!fault.empty())
            return Refuse(caller, KESTO_C_INVALID_OPTION,
                          "options->sheet_name \"" + name + "\" is no sheet name: " + fault);
        out->sheetName = name;
    }
    // The array must have an entry for each field. When all cells are to be texts it is not even
    // looked at, so a wrong kind in it goes unreported then.
    if (options.column_kinds && !s.allText) {
        for (size_t c = 0; c < fieldCount; ++c) {
            const int kind = options.column_kinds[c];
            if (kind < KESTO_C_COLUMN_AUTO || kind > KESTO_C_COLUMN_DATE)
                return Refuse(caller, KESTO_C_INVALID_OPTION,
                              "options->column_kinds[" + std::to_string(c) + "] is " + std::to_string(kind) +
                                  ", which is no KestoCColumnKind");
        }
        s.kinds = options.column_kinds;
    }
    const double width = options.max_column_width;
    // The condition is written as a negated range so that a NaN, for which both comparisons are
    // false, is refused as well.
    if (!(width >= 0 && width <= KESTO_COLUMN_WIDTH_LIMIT))
        return Refuse(caller, KESTO_C_INVALID_OPTION,
                      "options->max_column_width is " + std::to_string(width) + "; a column is 0 to " +
                          std::to_string(KESTO_COLUMN_WIDTH_LIMIT) +
                          " characters wide (0: " + std::to_string(static_cast<int>(kDefaultMaxWidth)) + ")");
    // A width of 0 asks for the default, so 0 becomes 60 and 12.5 stays 12.5.
    s.maxWidth = width > 0 ? width : kDefaultMaxWidth;
    return 0;
}

// --- The package ----------------------------------------------------------

// Everything the package is written from.
struct Book {
    // The table, settings and plan are references: they must outlive the book, as the locals of
    // Write do. There must be a name for each of the plan's sheets, since WritePackage indexes the
    // names by sheet.
    const Table& table;
    const Settings& settings;
    const Plan& plan;
    std::vector<std::string> names;
    Progress progress;
};

// Writes the parts one after another and stops at the first that fails, leaving the reason in the
// zip writer for the caller to fetch. The workbook part lists the sheets ahead of their own parts,
// so their names and filter ranges are worked out before anything is written.
bool WritePackage(Book& book, spreadsheet::ZipWriter& zip) {
    using namespace spreadsheet;
    const Table& table = book.table;
    const Plan& plan = book.plan;
    const size_t sheets = plan.sheets;
    const size_t perSheet = book.settings.recordsPerSheet;
    std::vector<SheetEntry> entries;
    for (size_t s = 0; s < sheets; ++s) {
        const size_t first = s * perSheet;
        // The row count includes the header, and the inner minimum keeps the subtraction from
        // going below 0. With 2,500,000 records at 1,048,575 a sheet, the third sheet starts at
        // record 2,097,150 and has 402,850 records, thus 402,851 rows.
        const size_t rows = std::min(table.records - std::min(table.records, first), perSheet) + 1;
        entries.push_back({book.names[s], book.settings.filter ? FilterRange(table.fieldCount, rows) : std::string()});
    }
    // One object gives both styles.xml and the indexes handed to WriteSheet, so the two agree. The
    // plan's set must hold every format a cell will ask for, as IndexOf does not check.
    const Styles styles(plan.formats);
    auto part = [&](const std::string& name, const std::string& xml) {
        // The chain ends at the first failure, so a part that could not be begun is neither
        // written to nor ended.
        return zip.Begin(name, false) && zip.Write(xml) && zip.End();
    };
    if (!(part("[Content_Types].xml", ContentTypesXml(sheets)) && part("_rels/.rels", PackageRelationshipsXml()) &&
          part("docProps/app.xml", AppPropertiesXml(book.names)) &&
          part("docProps/core.xml", CorePropertiesXml(std::time(nullptr))) &&
          part("xl/workbook.xml", WorkbookXml(entries)) &&
          part("xl/_rels/workbook.xml.rels", WorkbookRelationshipsXml(sheets)) && part("xl/styles.xml", styles.Xml()) &&
          part("xl/theme/theme1.xml", ThemeXml())))
        return false;
    for (size_t s = 0; s < sheets; ++s) {
        SheetRange range;
        range.index = s;
        // Both ends are held to the record count, so the last sheet takes what is left, and a
        // table without records gives an empty range.
        range.first = std::min(table.records, s * perSheet);
        range.end = std::min(table.records, range.first + perSheet);
        const std::string name = "xl/worksheets/sheet" + std::to_string(s + 1) + ".xml";
        if (!(zip.Begin(name, SheetMayBeLarge(plan, range, table.fieldCount)) &&
              WriteSheet(table, book.settings, plan, styles, range, zip, book.progress) && zip.End()))
            return false;
    }
    // Gives the last count where Progress::Records has not done so. 70,000 records were told of
    // only on passing 65,536 and are told here in full; exactly 65,536 were told already; an empty
    // table gets its single call here. This comes before Finish and before the file is put at its
    // path, so a full count does not yet mean success.
    if (book.progress.callback && (table.records == 0 || book.progress.written % Progress::kStep != 0))
        book.progress.callback(book.progress.written, book.progress.total, book.progress.context);
    return zip.Finish();
}

// --- The entry ------------------------------------------------------------

int Write(const char* path, const WorkbookTable& in, const KestoCWorkbookOptions* options, WorkbookProgress progress,
          void* context) {
    // Refuses what it can from the arguments alone, then lets Scan go through the values, and only
    // then has a file made. A refusal on the way leaves whatever is at the path as it was.
    const std::string caller = in.caller ? in.caller : "WriteWorkbook";
    // Counts first, then pointers, as the C interface checks its arrays.
    if (in.fieldCount < 0)
        return Refuse(caller, KESTO_C_NEGATIVE_COUNT, "the count of fields is " + std::to_string(in.fieldCount));
    if (in.valueCount < 0)
        return Refuse(
            caller, KESTO_C_NEGATIVE_COUNT,
            std::string("the count of ") + (in.cells && !in.values ? "cells" : "values") + " is " + std::to_string(in.valueCount));
    if (!path) return Refuse(caller, KESTO_C_NULL_ARGUMENT, "the path is null");
    if (!in.fields && in.fieldCount > 0)
        return Refuse(caller, KESTO_C_NULL_ARGUMENT, "fields is null, its count " + std::to_string(in.fieldCount));
    if (!in.values && !in.cells && in.valueCount > 0)
        return Refuse(caller, KESTO_C_NULL_ARGUMENT,
                      "the table's values are null, their count " + std::to_string(in.valueCount));

    const size_t fieldCount = static_cast<size_t>(in.fieldCount);
    Checked checked;
    // A nonzero result has been reported already, so it is passed on without a second report.
    if (const int refused = CheckOptions(caller, options, fieldCount, &checked)) return refused;

    // This must stay ahead of the remainder and the division below, which would otherwise divide
    // by 0.
    if (fieldCount == 0) return Refuse(caller, KESTO_C_FIELD_MISMATCH, "the table has no field");
    const size_t valueCount = static_cast<size_t>(in.valueCount);
    // 7 values with 3 fields leave a remainder of 1 and are refused, while 6 make two records. No
    // values at all is a table of no records and passes.
    if (valueCount % fieldCount != 0)
        return Refuse(caller, KESTO_C_FIELD_MISMATCH,
                      std::to_string(valueCount) + " values are no whole number of records of " +
                          std::to_string(fieldCount) + " fields");
    if (fieldCount > KESTO_SHEET_MAX_COLUMNS)
        return Refuse(caller, KESTO_C_TABLE_TOO_LARGE,
                      "the table has " + std::to_string(fieldCount) + " fields; a sheet takes at most " +
                          std::to_string(KESTO_SHEET_MAX_COLUMNS));
    Table table;
    table.fields = in.fields;
    table.fieldLengths = in.fieldLengths;
    table.fieldCount = fieldCount;
    // When the caller gives both forms, the texts win and the cells are dropped, in step with
    // Table::typed, which looks only at the values. With neither, the count is 0 by the check
    // above, so there is no record to read.
    table.values = in.values;
    table.valueLengths = in.values ? in.valueLengths : nullptr;
    table.cells = in.values ? nullptr : in.cells;
    table.records = valueCount / fieldCount;
    checked.settings.recordsPerSheet = RecordsPerSheet();
    // Compared before the scan, so a table too long for its one sheet is refused without a look at
    // its values.
    if (!checked.spill && table.records > checked.settings.recordsPerSheet)
        return Refuse(caller, KESTO_C_TABLE_TOO_LARGE,
                      "the table has " + std::to_string(table.records) + " records; a sheet takes at most " +
                          std::to_string(checked.settings.recordsPerSheet) +
                          " below its header, and KESTO_C_WORKBOOK_NO_SPILL keeps the table on one sheet");

    std::string target = path;
    // Without utf8Path the bytes are taken as the system's form already and go on unchanged.
    if (in.utf8Path) {
        const ptrdiff_t bad = FirstInvalidUtf8(target.data(), target.size());
        if (bad >= 0)
            return Refuse(caller, KESTO_C_INVALID_UTF8,
                          "the path is not valid UTF-8 (byte " + std::to_string(bad) + ")");
        if (!SystemPathFromUtf8(path, &target)) {
            // The path is given only in the text here: Facts::path takes the system's form, and
            // this path has none.
            Facts facts;
            facts.id = KESTO_MESSAGE_WORKBOOK_NOT_WRITTEN;
            facts.code = ERROR_INVALID_NAME;
            facts.step = KESTO_SAVE_STEP_NONE;
            return Report(KESTO_C_NOT_SAVED,
                          caller + ": the workbook was not written: " + path +
                              ": the path has a character that the file system's encoding cannot hold",
                          facts);
        }
    }

    Plan plan;
    Fault fault;
    // The scan settles the number of sheets and the formats in use, both of which are needed
    // before the first part is written.
    if (!Scan(table, checked.settings, &plan, &fault)) return Refuse(caller, fault.result, fault.text);

    Book book{table, checked.settings, plan, SpillSheetNames(checked.sheetName, plan.sheets), Progress{}};
    book.progress.callback = progress;
    book.progress.context = context;
    book.progress.total = table.records;

    // Set inside the callback and read after the replacing, so that exhausted memory gets its own
    // result and is not taken for an ordinary failure to save.
    bool outOfMemory = false;
    // Called with the descriptor of the new file. Memory exceptions are caught in here and turned
    // into a false return, so they do not pass through ReplaceFileWith; exceptions of other types
    // do, and end in WriteWorkbook.
    const ReplaceWriter write = [&](int fd, std::string* error) {
        try {
            spreadsheet::ZipWriter zip(fd);
            if (WritePackage(book, zip)) return true;
            *error = zip.error().empty() ? "the workbook file cannot be written" : zip.error();
            // The zip writer's helper thread may have made the failed call:
            // its errno is given here, on the caller's.
            errno = zip.errorNumber();
            return false;
        } catch (const CMemoryException&) {
        } catch (const std::bad_alloc&) {
        }
        // Both empty handlers above come out here, success and ordinary failure having returned
        // already.
        outOfMemory = true;
        *error = "out of memory";
        // Set after the message, as in the ordinary failure, because assigning the string may
        // itself change errno.
        errno = ENOMEM;
        return false;
    };
    ReplaceFailure failure;
    const Replaced replaced = ReplaceFileWith(target, write, &failure);
    if (replaced == Replaced::kReplaced) return KESTO_C_SUCCESS;
    const std::string shown = PathForReport(target).ToUtf8();
    if (outOfMemory)
        return Refuse(caller, KESTO_C_NO_MEMORY, "the workbook was not written: " + shown + ": out of memory");
    Facts facts;
    // Both identities go with the same result, KESTO_C_NOT_SAVED, so a host that wants to tell a
    // target in use from other failures has to look at the report's id.
    facts.id = replaced == Replaced::kInUse ? KESTO_MESSAGE_TARGET_IN_USE : KESTO_MESSAGE_WORKBOOK_NOT_WRITTEN;
    facts.path = target;
    facts.code = failure.code;
    facts.error = failure.error;
    facts.step = failure.step;
    return Report(KESTO_C_NOT_SAVED, caller + ": the workbook was not written: " + shown + ": " + failure.reason,
                  facts);
}

}  // namespace

// Gives back the former setting so that a test can restore it; 0 returns to the format's limit.
size_t SetRecordsPerSheetForTests(size_t records) { return g_recordsPerSheet.exchange(records); }

}  // namespace workbook

// The outermost layer, which lets no exception from the writing reach the caller. It turns them
// into results, while refusals and failures that Write has reported itself pass through unchanged.
int WriteWorkbook(const char* path, const WorkbookTable& table, const KestoCWorkbookOptions* options,
                  WorkbookProgress progress, void* context) {
    ResetReport();
    // Kept as a plain pointer, since making a string here could throw outside the try.
    const char* caller = table.caller ? table.caller : "WriteWorkbook";
    int result = KESTO_C_NO_MEMORY;
    const char* what = "out of memory";
    try {
        return workbook::Write(path, table, options, progress, context);
    } catch (const CMemoryException&) {
    } catch (const std::bad_alloc&) {
    } catch (...) {
        // The two memory handlers leave the values set above; only an exception of another type
        // changes the result and its words.
        result = KESTO_C_FAILURE;
        what = "an unknown failure";
    }
    // Even the report may not be made: then the result alone says it.
    try {
        // Making the report allocates strings, so it can fail for the same lack of memory that led
        // here.
        return workbook::Refuse(caller, result, what);
    } catch (...) {
        return result;
    }
}

}  // namespace kesto

// The kesto tool's table reader on arbitrary bytes: it either gives a table
// or refuses with a usage error (never another exception, never a crash),
// and a table it gives, written back out as CSV with every field quoted,
// reads in again as the same table.
#include <cstdint>
#include <string>

#include "cli/command.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

using kesto::cli::ParseTable;
using kesto::cli::Table;
using kesto::cli::UsageError;

std::string Quoted(const CString& text) {
    std::string out = "\"";
    for (char c : text.ToUtf8()) {
        if (c == '"') out += '"';
        out += c;
    }
    return out + "\"";
}

void ExpectSame(const CStringArray& read, const CStringArray& again, const char* what) {
    KESTO_FUZZ_CHECK(read.GetSize() == again.GetSize(), "%s: %lld against %lld", what,
                     static_cast<long long>(read.GetSize()), static_cast<long long>(again.GetSize()));
    for (INT_PTR i = 0; i < read.GetSize(); ++i) {
        KESTO_FUZZ_CHECK(read.GetAt(i).str() == again.GetAt(i).str(), "%s %lld: \"%s\" read back as \"%s\"", what,
                         static_cast<long long>(i), kesto::fuzz::Show(read.GetAt(i)).c_str(),
                         kesto::fuzz::Show(again.GetAt(i)).c_str());
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The first byte chooses --flat and the line ends of the copy.
    if (size == 0) return 0;
    const bool flat = data[0] & 1;
    const char* end = data[0] & 2 ? "\r\n" : "\n";
    const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);

    Table table;
    try {
        table = ParseTable(bytes, "input.csv", flat);
    } catch (const UsageError& e) {
        KESTO_FUZZ_CHECK(e.what()[0] != '\0', "a refusal without a message");
        return 0;
    }
    const INT_PTR columns = table.fields.GetSize();
    KESTO_FUZZ_CHECK(columns >= 1, "a table without captions");
    if (!flat) {
        KESTO_FUZZ_CHECK(table.values.GetSize() % columns == 0, "%lld values for %lld captions",
                         static_cast<long long>(table.values.GetSize()), static_cast<long long>(columns));
    }

    // The copy: the caption record, then one record per row (with --flat one
    // value per record, which gives the same value list).
    std::string copy;
    for (INT_PTR i = 0; i < columns; ++i) copy += (i ? "," : "") + Quoted(table.fields.GetAt(i));
    copy += end;
    const INT_PTR perRecord = flat ? 1 : columns;
    for (INT_PTR i = 0; i < table.values.GetSize(); ++i) {
        copy += Quoted(table.values.GetAt(i));
        copy += (i + 1) % perRecord == 0 ? end : ",";
    }
    Table again;
    try {
        again = ParseTable(copy, "copy.csv", flat);
    } catch (const UsageError& e) {
        KESTO_FUZZ_CHECK(false, "the copy is refused: %s", e.what());
    }
    ExpectSame(table.fields, again.fields, "caption");
    ExpectSame(table.values, again.values, "value");
    return 0;
}

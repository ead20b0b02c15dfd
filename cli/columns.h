// The column kinds that kesto xlsx --types gives: "COL=KIND,...", each
// COL a caption or a column's number, read in two steps so that a wrong
// kind is refused before the table is read, and a wrong column once its
// captions are known.
#pragma once

#include <string>
#include <vector>

#include "cli/csv.h"

namespace kesto::cli {

// One entry of --types: the column as given (the argument's bytes) and its
// kind, a KestoCColumnKind.
struct KindEntry {
    std::string column;
    int kind;
};

// The entries of the --types arguments, each "COL=KIND" or a comma-separated
// list of them, in order. KIND is auto, text, number or date, in any case;
// COL is everything before the last "=" of its entry. UsageError "--types:
// ..." for an empty entry, one without "=" or without a column, and a kind
// that is none of the four.
std::vector<KindEntry> ParseKinds(const std::vector<std::string>& arguments);

// One KestoCColumnKind per column of `fields`: the kind of each column that
// an entry names, auto for the others. A COL that is the caption of a
// column names it (the captions first, so that with --no-header "2" is the
// second column either way); else a whole number from 1 to the count of
// columns names that column. UsageError "--types: ..." for a COL that names
// no column, a caption that several columns have, and a column given two
// different kinds.
std::vector<int> ResolveKinds(const std::vector<KindEntry>& entries, const Utf8Texts& fields);

}  // namespace kesto::cli

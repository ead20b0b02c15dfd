/*
 * Gives each combination of number format and borders a small index and renders the list as the
 * styles part. A cell's style and its column's fallback format go through Lookup, which caches by
 * that pair, to Intern, which merges equal results. The index handed out is the entry's position
 * in formats_, and Xml writes the entries in that same order, so entries may be appended but not
 * moved or removed. Xml therefore has to run after the last index has been handed out.
 */
#include "spreadsheet/package/styles.h"

#include <cstdio>

#include "spreadsheet/package/escape.h"

namespace kesto::spreadsheet {

namespace {

// Leaves numberFormat out: a cell with its own format 3 and one that falls back to 3 from its
// column carry different Style values yet must share an index.
bool SameBorders(const Style& a, const Style& b) {
    return a.top == b.top && a.left == b.left && a.bottom == b.bottom && a.right == b.right;
}

const char* LineName(uint8_t line) {
    static const char* const kNames[] = {
        "",           "thin",    "medium",           "dashed",        "dotted",
        "thick",      "double",  "hair",             "mediumDashed",  "dashDot",
        "mediumDashDot", "dashDotDot", "mediumDashDotDot", "slantDashDot",
    };
    return line < sizeof kNames / sizeof kNames[0] ? kNames[line] : "thin";
}

void AppendEdge(std::string& out, const char* side, const Edge& edge) {
    out += '<';
    out += side;
    if (!edge.line) {
        out += "/>";
        return;
    }
    out += " style=\"";
    out += LineName(edge.line);
    out += "\">";
    if (edge.colour == kAutomaticColour) {
        out += "<color auto=\"1\"/>";
    } else {
        char rgb[32];
        // The mask keeps the value to the six digits that follow the opaque alpha FF: 0x1A2B
        // becomes FF001A2B.
        std::snprintf(rgb, sizeof rgb, "<color rgb=\"FF%06X\"/>", edge.colour & 0xFFFFFFu);
        out += rgb;
    }
    out += "</";
    out += side;
    out += '>';
}

}  // namespace

StyleTable::StyleTable(const Sheet& sheet) : sheet_(sheet) { formats_.push_back(Format{-1, Style{}}); }

int32_t StyleTable::ColumnFormat(int32_t column) const {
    // 0 is a valid format index, so only a negative value means that the column has none.
    int32_t own = sheet_.ColumnAt(column).numberFormat;
    return own >= 0 ? own : sheet_.sheetFormat();
}

uint32_t StyleTable::Intern(const Format& format) {
    for (size_t i = 0; i < formats_.size(); ++i) {
        if (formats_[i].numberFormat == format.numberFormat && SameBorders(formats_[i].borders, format.borders))
            return static_cast<uint32_t>(i);
    }
    formats_.push_back(format);
    return static_cast<uint32_t>(formats_.size() - 1);
}

uint32_t StyleTable::Lookup(uint16_t style, int32_t columnFormat) {
    // The inner cast stops -1 from sign-extending over the style bits: style 2 with -1 gives
    // 0x2FFFFFFFF. The top 16 bits stay zero, so no key equals UINT64_MAX, the starting value of
    // lastKey_.
    uint64_t key = static_cast<uint64_t>(style) << 32 | static_cast<uint32_t>(columnFormat);
    auto found = byCell_.find(key);
    if (found != byCell_.end()) return found->second;
    const Style& s = sheet_.styles()[style];
    // The cell's own format wins over the column's. Several keys can thus end at one index.
    Format format{s.numberFormat >= 0 ? s.numberFormat : columnFormat, s};
    uint32_t index = Intern(format);
    byCell_.emplace(key, index);
    return index;
}

uint32_t StyleTable::ForColumn(int32_t numberFormat) { return Intern(Format{numberFormat, Style{}}); }

std::string StyleTable::Xml() const {
    // Number formats: each the workbook's own, from 164 on, in the order
    // the formats use them ("General" too, which reads as the built-in 0).
    std::vector<int32_t> numberFormatIds(formats_.size(), 0);
    std::vector<int32_t> own;  // sheet format indexes, in id order
    for (size_t i = 0; i < formats_.size(); ++i) {
        int32_t f = formats_[i].numberFormat;
        // The id stays 0, the built-in General.
        if (f < 0) continue;
        size_t k = 0;
        while (k < own.size() && own[k] != f) ++k;
        if (k == own.size()) own.push_back(f);
        // Formats -1, 5, 2, 5 give own = {5, 2} and the ids 0, 164, 165, 164.
        numberFormatIds[i] = static_cast<int32_t>(164 + k);
    }
    // Borders: the empty one first, then each distinct set in order of use.
    std::vector<Style> borders(1);
    std::vector<size_t> borderIds(formats_.size(), 0);
    for (size_t i = 0; i < formats_.size(); ++i) {
        if (!formats_[i].borders.HasBorder()) continue;
        // The search starts past the empty set, which borderless formats keep as id 0.
        size_t k = 1;
        while (k < borders.size() && !SameBorders(borders[k], formats_[i].borders)) ++k;
        if (k == borders.size()) borders.push_back(formats_[i].borders);
        borderIds[i] = k;
    }

    std::string x = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
                    "<styleSheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">";
    if (!own.empty()) {
        x += "<numFmts count=\"" + std::to_string(own.size()) + "\">";
        for (size_t k = 0; k < own.size(); ++k) {
            x += "<numFmt numFmtId=\"" + std::to_string(164 + k) + "\" formatCode=\"";
            // Format codes often hold quoted text, which would end the attribute unescaped.
            AppendAttribute(x, sheet_.formats()[own[k]]);
            x += "\"/>";
        }
        x += "</numFmts>";
    }
    // Spreadsheet readers reserve the first two fills for "none" and "gray125", so both are listed
    // though each format uses fill 0.
    x += "<fonts count=\"1\"><font><sz val=\"11\"/><color theme=\"1\"/><name val=\"Calibri\"/><family val=\"2\"/>"
         "<scheme val=\"minor\"/></font></fonts>"
         "<fills count=\"2\"><fill><patternFill patternType=\"none\"/></fill>"
         "<fill><patternFill patternType=\"gray125\"/></fill></fills>";
    x += "<borders count=\"" + std::to_string(borders.size()) + "\">";
    for (const Style& b : borders) {
        x += "<border>";
        // The schema fixes this order of the edges, with the diagonal last.
        AppendEdge(x, "left", b.left);
        AppendEdge(x, "right", b.right);
        AppendEdge(x, "top", b.top);
        AppendEdge(x, "bottom", b.bottom);
        x += "<diagonal/></border>";
    }
    x += "</borders><cellStyleXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\"/>"
         "</cellStyleXfs>";
    x += "<cellXfs count=\"" + std::to_string(formats_.size()) + "\">";
    // An entry's place here is the number that the sheet's cells and columns refer to.
    for (size_t i = 0; i < formats_.size(); ++i) {
        x += "<xf numFmtId=\"" + std::to_string(numberFormatIds[i]) + "\" fontId=\"0\" fillId=\"0\" borderId=\"" +
             std::to_string(borderIds[i]) + "\" xfId=\"0\"";
        if (numberFormatIds[i]) x += " applyNumberFormat=\"1\"";
        if (borderIds[i]) x += " applyBorder=\"1\"";
        x += "/>";
    }
    x += "</cellXfs><cellStyles count=\"1\"><cellStyle name=\"Normal\" xfId=\"0\" builtinId=\"0\"/></cellStyles>"
         "<dxfs count=\"0\"/><tableStyles count=\"0\" defaultTableStyle=\"TableStyleMedium9\" "
         "defaultPivotStyle=\"PivotStyleLight16\"/></styleSheet>";
    return x;
}

}  // namespace kesto::spreadsheet

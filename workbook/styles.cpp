/*
 * Turns the set of formats that a workbook's cells use into the small numbers those cells carry,
 * and into the stylesheet the numbers point at. The constructor and Xml walk the formats in the
 * same ascending order and pass over the same absent bits, so the entry at place n of cellXfs is
 * the format that IndexOf numbers n. A change to one loop therefore needs the same change in the
 * other.
 */
#include "workbook/styles.h"

namespace kesto::workbook {

namespace {

// The format code of a number or date format, and its id: the built-in
// ids of "0" and "0.00", the workbook's own from 164 on for the others.
std::string FormatCode(int format) {
    switch (format) {
    case kDateFormat: return "yyyy-mm-dd";
    case kMinutesFormat: return "yyyy-mm-dd hh:mm";
    case kSecondsFormat: return "yyyy-mm-dd hh:mm:ss";
    default: break;
    }
    // The distance from kDecimalsFormat is the count of decimals: kDecimalsFormat + 3 gives
    // "0.000".
    const int decimals = format - kDecimalsFormat;
    return decimals == 0 ? "0" : "0." + std::string(static_cast<size_t>(decimals), '0');
}

// A result of 0 means that the format needs an id of its own. Xml asks only after it has dealt
// with the plain and header formats, which use id 0 themselves.
int BuiltInId(int format) {
    if (format == DecimalsFormat(0)) return 1;
    if (format == DecimalsFormat(2)) return 2;
    return 0;
}

// Both fonts share this tail, which closes the element without opening it, so that Xml can put the
// bold mark in front for the second.
constexpr char kFont[] =
    "<sz val=\"11\"/><color theme=\"1\"/><name val=\"Calibri\"/><family val=\"2\"/>"
    "<scheme val=\"minor\"/></font>";

}  // namespace

// The plain format joins the set even if no cell uses it, which keeps index 0 for it. With the
// header and the seconds form in use, the indexes are plain 0, header 1, seconds 2.
Styles::Styles(FormatSet used) : used_(used | FormatBit(kPlainFormat)) {
    uint32_t next = 0;
    for (int f = 0; f < kFormatCount; ++f) {
        if (used_ & FormatBit(f)) index_[f] = next++;
    }
}

std::string Styles::Xml() const {
    std::string own, xfs;
    int ownCount = 0, xfCount = 0;
    int nextId = 164;
    for (int f = 0; f < kFormatCount; ++f) {
        if (!(used_ & FormatBit(f))) continue;
        ++xfCount;
        if (f == kPlainFormat) {
            xfs += "<xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\"/>";
            continue;
        }
        if (f == kHeaderFormat) {
            xfs += "<xf numFmtId=\"0\" fontId=\"1\" fillId=\"0\" borderId=\"0\" xfId=\"0\" applyFont=\"1\"/>";
            continue;
        }
        int id = BuiltInId(f);
        if (id == 0) {
            id = nextId++;
            ++ownCount;
            own += "<numFmt numFmtId=\"" + std::to_string(id) + "\" formatCode=\"" + FormatCode(f) + "\"/>";
        }
        xfs += "<xf numFmtId=\"" + std::to_string(id) +
               "\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\" applyNumberFormat=\"1\"/>";
    }
    std::string x =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
        "<styleSheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">";
    if (ownCount) x += "<numFmts count=\"" + std::to_string(ownCount) + "\">" + own + "</numFmts>";
    x += std::string("<fonts count=\"2\"><font>") + kFont + "<font><b/>" + kFont + "</fonts>";
    x += "<fills count=\"2\"><fill><patternFill patternType=\"none\"/></fill>"
         "<fill><patternFill patternType=\"gray125\"/></fill></fills>"
         "<borders count=\"1\"><border><left/><right/><top/><bottom/><diagonal/></border></borders>"
         "<cellStyleXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\"/></cellStyleXfs>";
    x += "<cellXfs count=\"" + std::to_string(xfCount) + "\">" + xfs + "</cellXfs>";
    x += "<cellStyles count=\"1\"><cellStyle name=\"Normal\" xfId=\"0\" builtinId=\"0\"/></cellStyles>"
         "<dxfs count=\"0\"/><tableStyles count=\"0\" defaultTableStyle=\"TableStyleMedium9\" "
         "defaultPivotStyle=\"PivotStyleLight16\"/></styleSheet>";
    return x;
}

}  // namespace kesto::workbook

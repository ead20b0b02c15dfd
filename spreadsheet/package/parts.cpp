/*
 * Builds the small XML parts of the workbook package as whole strings in memory: content types,
 * relationships, workbook, theme and document properties. The functions keep no shared state and
 * may be called in any order, but their output must agree, because a reader goes from the package
 * relationships to the workbook, and from there by relationship id to the sheets, the theme and
 * the styles. That agreement rests on the sheet count and on numbering sheets from 1 in list
 * order. WritePackage passes the returned strings to the zip writer, while the worksheet and
 * styles.xml are made elsewhere. Sheet names are escaped through AppendAttribute.
 */
#include "spreadsheet/package/parts.h"

#include <chrono>
#include <cstdio>

#include "spreadsheet/package/escape.h"

namespace kesto::spreadsheet {

namespace {

// Every function here that assembles its XML at run time starts from a std::string of this. The
// explicit std::string is needed because two character arrays cannot be added with +, while the
// literals that follow one another are joined at compile time. The declaration promises UTF-8, so
// the names passed in must be UTF-8 already.
constexpr char kDeclaration[] = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";

// The default theme (colours and fonts), which the fonts of styles.xml
// refer to.
constexpr char kTheme[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<a:theme xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" name=\"Office Theme\">"
    "<a:themeElements><a:clrScheme name=\"Office\"><a:dk1><a:sysClr val=\"windowText\" lastClr=\"000000\"/>"
    "</a:dk1><a:lt1><a:sysClr val=\"window\" lastClr=\"FFFFFF\"/></a:lt1><a:dk2><a:srgbClr val=\"1F497D\"/>"
    "</a:dk2><a:lt2><a:srgbClr val=\"EEECE1\"/></a:lt2><a:accent1><a:srgbClr val=\"4F81BD\"/></a:accent1>"
    "<a:accent2><a:srgbClr val=\"C0504D\"/></a:accent2><a:accent3><a:srgbClr val=\"9BBB59\"/></a:accent3>"
    "<a:accent4><a:srgbClr val=\"8064A2\"/></a:accent4><a:accent5><a:srgbClr val=\"4BACC6\"/></a:accent5>"
    "<a:accent6><a:srgbClr val=\"F79646\"/></a:accent6><a:hlink><a:srgbClr val=\"0000FF\"/></a:hlink>"
    "<a:folHlink><a:srgbClr val=\"800080\"/></a:folHlink></a:clrScheme><a:fontScheme name=\"Office\">"
    "<a:majorFont><a:latin typeface=\"Cambria\"/><a:ea typeface=\"\"/><a:cs typeface=\"\"/>"
    "<a:font script=\"Jpan\" typeface=\"ＭＳ Ｐゴシック\"/><a:font script=\"Hang\" typeface=\"맑은 고딕\"/>"
    "<a:font script=\"Hans\" typeface=\"宋体\"/><a:font script=\"Hant\" typeface=\"新細明體\"/>"
    "<a:font script=\"Arab\" typeface=\"Times New Roman\"/><a:font script=\"Hebr\" typeface=\"Times New Roman\"/>"
    "<a:font script=\"Thai\" typeface=\"Tahoma\"/><a:font script=\"Ethi\" typeface=\"Nyala\"/>"
    "<a:font script=\"Beng\" typeface=\"Vrinda\"/><a:font script=\"Gujr\" typeface=\"Shruti\"/>"
    "<a:font script=\"Khmr\" typeface=\"MoolBoran\"/><a:font script=\"Knda\" typeface=\"Tunga\"/>"
    "<a:font script=\"Guru\" typeface=\"Raavi\"/><a:font script=\"Cans\" typeface=\"Euphemia\"/>"
    "<a:font script=\"Cher\" typeface=\"Plantagenet Cherokee\"/>"
    "<a:font script=\"Yiii\" typeface=\"Microsoft Yi Baiti\"/>"
    "<a:font script=\"Tibt\" typeface=\"Microsoft Himalaya\"/><a:font script=\"Thaa\" typeface=\"MV Boli\"/>"
    "<a:font script=\"Deva\" typeface=\"Mangal\"/><a:font script=\"Telu\" typeface=\"Gautami\"/>"
    "<a:font script=\"Taml\" typeface=\"Latha\"/><a:font script=\"Syrc\" typeface=\"Estrangelo Edessa\"/>"
    "<a:font script=\"Orya\" typeface=\"Kalinga\"/><a:font script=\"Mlym\" typeface=\"Kartika\"/>"
    "<a:font script=\"Laoo\" typeface=\"DokChampa\"/><a:font script=\"Sinh\" typeface=\"Iskoola Pota\"/>"
    "<a:font script=\"Mong\" typeface=\"Mongolian Baiti\"/><a:font script=\"Viet\" typeface=\"Times New Roman\"/>"
    "<a:font script=\"Uigh\" typeface=\"Microsoft Uighur\"/></a:majorFont><a:minorFont>"
    "<a:latin typeface=\"Calibri\"/><a:ea typeface=\"\"/><a:cs typeface=\"\"/>"
    "<a:font script=\"Jpan\" typeface=\"ＭＳ Ｐゴシック\"/><a:font script=\"Hang\" typeface=\"맑은 고딕\"/>"
    "<a:font script=\"Hans\" typeface=\"宋体\"/><a:font script=\"Hant\" typeface=\"新細明體\"/>"
    "<a:font script=\"Arab\" typeface=\"Arial\"/><a:font script=\"Hebr\" typeface=\"Arial\"/>"
    "<a:font script=\"Thai\" typeface=\"Tahoma\"/><a:font script=\"Ethi\" typeface=\"Nyala\"/>"
    "<a:font script=\"Beng\" typeface=\"Vrinda\"/><a:font script=\"Gujr\" typeface=\"Shruti\"/>"
    "<a:font script=\"Khmr\" typeface=\"DaunPenh\"/><a:font script=\"Knda\" typeface=\"Tunga\"/>"
    "<a:font script=\"Guru\" typeface=\"Raavi\"/><a:font script=\"Cans\" typeface=\"Euphemia\"/>"
    "<a:font script=\"Cher\" typeface=\"Plantagenet Cherokee\"/>"
    "<a:font script=\"Yiii\" typeface=\"Microsoft Yi Baiti\"/>"
    "<a:font script=\"Tibt\" typeface=\"Microsoft Himalaya\"/><a:font script=\"Thaa\" typeface=\"MV Boli\"/>"
    "<a:font script=\"Deva\" typeface=\"Mangal\"/><a:font script=\"Telu\" typeface=\"Gautami\"/>"
    "<a:font script=\"Taml\" typeface=\"Latha\"/><a:font script=\"Syrc\" typeface=\"Estrangelo Edessa\"/>"
    "<a:font script=\"Orya\" typeface=\"Kalinga\"/><a:font script=\"Mlym\" typeface=\"Kartika\"/>"
    "<a:font script=\"Laoo\" typeface=\"DokChampa\"/><a:font script=\"Sinh\" typeface=\"Iskoola Pota\"/>"
    "<a:font script=\"Mong\" typeface=\"Mongolian Baiti\"/><a:font script=\"Viet\" typeface=\"Arial\"/>"
    "<a:font script=\"Uigh\" typeface=\"Microsoft Uighur\"/></a:minorFont></a:fontScheme>"
    "<a:fmtScheme name=\"Office\"><a:fillStyleLst><a:solidFill><a:schemeClr val=\"phClr\"/></a:solidFill>"
    "<a:gradFill rotWithShape=\"1\"><a:gsLst><a:gs pos=\"0\"><a:schemeClr val=\"phClr\"><a:tint val=\"50000\"/>"
    "<a:satMod val=\"300000\"/></a:schemeClr></a:gs><a:gs pos=\"35000\"><a:schemeClr val=\"phClr\">"
    "<a:tint val=\"37000\"/><a:satMod val=\"300000\"/></a:schemeClr></a:gs><a:gs pos=\"100000\">"
    "<a:schemeClr val=\"phClr\"><a:tint val=\"15000\"/><a:satMod val=\"350000\"/></a:schemeClr></a:gs>"
    "</a:gsLst><a:lin ang=\"16200000\" scaled=\"1\"/></a:gradFill><a:gradFill rotWithShape=\"1\"><a:gsLst>"
    "<a:gs pos=\"0\"><a:schemeClr val=\"phClr\"><a:shade val=\"51000\"/><a:satMod val=\"130000\"/></a:schemeClr>"
    "</a:gs><a:gs pos=\"80000\"><a:schemeClr val=\"phClr\"><a:shade val=\"93000\"/><a:satMod val=\"130000\"/>"
    "</a:schemeClr></a:gs><a:gs pos=\"100000\"><a:schemeClr val=\"phClr\"><a:shade val=\"94000\"/>"
    "<a:satMod val=\"135000\"/></a:schemeClr></a:gs></a:gsLst><a:lin ang=\"16200000\" scaled=\"0\"/>"
    "</a:gradFill></a:fillStyleLst><a:lnStyleLst><a:ln w=\"9525\" cap=\"flat\" cmpd=\"sng\" algn=\"ctr\">"
    "<a:solidFill><a:schemeClr val=\"phClr\"><a:shade val=\"95000\"/><a:satMod val=\"105000\"/></a:schemeClr>"
    "</a:solidFill><a:prstDash val=\"solid\"/></a:ln><a:ln w=\"25400\" cap=\"flat\" cmpd=\"sng\" algn=\"ctr\">"
    "<a:solidFill><a:schemeClr val=\"phClr\"/></a:solidFill><a:prstDash val=\"solid\"/></a:ln>"
    "<a:ln w=\"38100\" cap=\"flat\" cmpd=\"sng\" algn=\"ctr\"><a:solidFill><a:schemeClr val=\"phClr\"/>"
    "</a:solidFill><a:prstDash val=\"solid\"/></a:ln></a:lnStyleLst><a:effectStyleLst><a:effectStyle>"
    "<a:effectLst><a:outerShdw blurRad=\"40000\" dist=\"20000\" dir=\"5400000\" rotWithShape=\"0\">"
    "<a:srgbClr val=\"000000\"><a:alpha val=\"38000\"/></a:srgbClr></a:outerShdw></a:effectLst>"
    "</a:effectStyle><a:effectStyle><a:effectLst>"
    "<a:outerShdw blurRad=\"40000\" dist=\"23000\" dir=\"5400000\" rotWithShape=\"0\"><a:srgbClr val=\"000000\">"
    "<a:alpha val=\"35000\"/></a:srgbClr></a:outerShdw></a:effectLst></a:effectStyle><a:effectStyle>"
    "<a:effectLst><a:outerShdw blurRad=\"40000\" dist=\"23000\" dir=\"5400000\" rotWithShape=\"0\">"
    "<a:srgbClr val=\"000000\"><a:alpha val=\"35000\"/></a:srgbClr></a:outerShdw></a:effectLst><a:scene3d>"
    "<a:camera prst=\"orthographicFront\"><a:rot lat=\"0\" lon=\"0\" rev=\"0\"/></a:camera>"
    "<a:lightRig rig=\"threePt\" dir=\"t\"><a:rot lat=\"0\" lon=\"0\" rev=\"1200000\"/></a:lightRig></a:scene3d>"
    "<a:sp3d><a:bevelT w=\"63500\" h=\"25400\"/></a:sp3d></a:effectStyle></a:effectStyleLst>"
    "<a:bgFillStyleLst><a:solidFill><a:schemeClr val=\"phClr\"/></a:solidFill><a:gradFill rotWithShape=\"1\">"
    "<a:gsLst><a:gs pos=\"0\"><a:schemeClr val=\"phClr\"><a:tint val=\"40000\"/><a:satMod val=\"350000\"/>"
    "</a:schemeClr></a:gs><a:gs pos=\"40000\"><a:schemeClr val=\"phClr\"><a:tint val=\"45000\"/>"
    "<a:shade val=\"99000\"/><a:satMod val=\"350000\"/></a:schemeClr></a:gs><a:gs pos=\"100000\">"
    "<a:schemeClr val=\"phClr\"><a:shade val=\"20000\"/><a:satMod val=\"255000\"/></a:schemeClr></a:gs>"
    "</a:gsLst><a:path path=\"circle\"><a:fillToRect l=\"50000\" t=\"-80000\" r=\"50000\" b=\"180000\"/></a:path>"
    "</a:gradFill><a:gradFill rotWithShape=\"1\"><a:gsLst><a:gs pos=\"0\"><a:schemeClr val=\"phClr\">"
    "<a:tint val=\"80000\"/><a:satMod val=\"300000\"/></a:schemeClr></a:gs><a:gs pos=\"100000\">"
    "<a:schemeClr val=\"phClr\"><a:shade val=\"30000\"/><a:satMod val=\"200000\"/></a:schemeClr></a:gs>"
    "</a:gsLst><a:path path=\"circle\"><a:fillToRect l=\"50000\" t=\"50000\" r=\"50000\" b=\"50000\"/></a:path>"
    "</a:gradFill></a:bgFillStyleLst></a:fmtScheme></a:themeElements><a:objectDefaults/>"
    "<a:extraClrSchemeLst/></a:theme>\n";

}  // namespace

// The list of content types by part name. The names begin with "/" here, while WritePackage gives
// the zip entries the same names without it. A part added to the package needs its own Override:
// without one, a name ending in .xml falls under the Default and is taken for plain
// application/xml.
std::string ContentTypesXml(size_t sheets) {
    std::string x = std::string(kDeclaration) +
                    "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
                    "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
                    "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
                    "<Override PartName=\"/docProps/app.xml\" "
                    "ContentType=\"application/vnd.openxmlformats-officedocument.extended-properties+xml\"/>"
                    "<Override PartName=\"/docProps/core.xml\" "
                    "ContentType=\"application/vnd.openxmlformats-package.core-properties+xml\"/>"
                    "<Override PartName=\"/xl/styles.xml\" "
                    "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml\"/>"
                    "<Override PartName=\"/xl/theme/theme1.xml\" "
                    "ContentType=\"application/vnd.openxmlformats-officedocument.theme+xml\"/>"
                    "<Override PartName=\"/xl/workbook.xml\" "
                    "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/>";
    // One Override a sheet, numbered from 1: for 2 sheets, sheet1.xml and sheet2.xml. The count
    // must match the worksheet parts that really go into the package, and the names must match the
    // targets in WorkbookRelationshipsXml.
    for (size_t i = 1; i <= sheets; ++i) {
        x += "<Override PartName=\"/xl/worksheets/sheet" + std::to_string(i) +
             ".xml\" ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/>";
    }
    return x + "</Types>";
}

// The package's entry point: a reader finds the workbook by the officeDocument type, not by its
// path. The targets are relative to the package root. These ids need to be unique only within this
// relationships part, so they do not clash with the rId1, rId2 and so on of the workbook's own
// relationships.
std::string PackageRelationshipsXml() {
    return std::string(kDeclaration) +
           "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
           "<Relationship Id=\"rId1\" "
           "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" "
           "Target=\"xl/workbook.xml\"/>"
           "<Relationship Id=\"rId2\" "
           "Type=\"http://schemas.openxmlformats.org/package/2006/relationships/metadata/core-properties\" "
           "Target=\"docProps/core.xml\"/>"
           "<Relationship Id=\"rId3\" "
           "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/extended-properties\" "
           "Target=\"docProps/app.xml\"/></Relationships>";
}

// The ids that WorkbookXml refers to. Its targets are relative to the folder of the workbook part,
// so "worksheets/sheet1.xml" means xl/worksheets/sheet1.xml in the package. The count given here
// must be the size of the list given to WorkbookXml, or an r:id there would lead to the wrong part
// or to none.
std::string WorkbookRelationshipsXml(size_t sheets) {
    std::string x = std::string(kDeclaration) +
                    "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">";
    // Sheets take the ids first, from rId1, so that the id of a sheet is simply its position in
    // the list plus one and WorkbookXml can work it out without a table.
    for (size_t i = 1; i <= sheets; ++i) {
        x += "<Relationship Id=\"rId" + std::to_string(i) +
             "\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet\" "
             "Target=\"worksheets/sheet" + std::to_string(i) + ".xml\"/>";
    }
    // Theme and styles come after the last sheet, which keeps their ids clear of the sheets'
    // whatever the count: one sheet gives rId1 for the sheet, rId2 for the theme and rId3 for the
    // styles; three sheets give rId4 and rId5 for the last two. Nothing in WorkbookXml names these
    // ids, since a reader finds both parts by their relationship type.
    x += "<Relationship Id=\"rId" + std::to_string(sheets + 1) +
         "\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/theme\" "
         "Target=\"theme/theme1.xml\"/>"
         "<Relationship Id=\"rId" + std::to_string(sheets + 2) +
         "\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles\" "
         "Target=\"styles.xml\"/></Relationships>";
    return x;
}

// The workbook part: the sheets in tab order, then the names their filters need. The schema fixes
// the order of the child elements (sheets, definedNames, calcPr), so a new element has to go in at
// its proper place and not just at the end.
std::string WorkbookXml(const std::vector<SheetEntry>& sheets) {
    std::string x = std::string(kDeclaration) +
                    "<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
                    "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
                    "<fileVersion appName=\"xl\" lastEdited=\"4\" lowestEdited=\"4\" rupBuild=\"4505\"/>"
                    "<workbookPr defaultThemeVersion=\"124226\"/><bookViews>"
                    "<workbookView xWindow=\"240\" yWindow=\"15\" windowWidth=\"16095\" windowHeight=\"9660\"/>"
                    "</bookViews><sheets>";
    // Collected while the sheets are listed, because the definedNames element has to wait until
    // the sheets element is closed and is written only if at least one sheet has a filter range.
    bool filters = false;
    for (size_t i = 0; i < sheets.size(); ++i) {
        x += "<sheet name=\"";
        AppendAttribute(x, sheets[i].name);
        // Both numbers count from 1. The r:id must be the one WorkbookRelationshipsXml gives the
        // same sheet: the second entry (i = 1) gets sheetId 2 and rId2, which leads to
        // worksheets/sheet2.xml.
        x += "\" sheetId=\"" + std::to_string(i + 1) + "\" r:id=\"rId" + std::to_string(i + 1) + "\"/>";
        filters = filters || !sheets[i].filterRange.empty();
    }
    x += "</sheets>";
    if (filters) {
        // A reader finds a sheet's filter by this name: the sheet's own
        // (localSheetId), hidden, as the spreadsheet program writes it.
        x += "<definedNames>";
        for (size_t i = 0; i < sheets.size(); ++i) {
            if (sheets[i].filterRange.empty()) continue;
            // Unlike sheetId, localSheetId is the sheet's position counted from 0, so the filter
            // of the second sheet has localSheetId 1 beside sheetId 2. Sheets without a filter are
            // skipped but still counted, which is why the index i is used and not a running number
            // of names.
            x += "<definedName name=\"_xlnm._FilterDatabase\" localSheetId=\"" + std::to_string(i) + "\" hidden=\"1\">";
            // A sheet name in a reference stands between apostrophes, with an apostrophe inside it
            // doubled. Quoting every name avoids deciding which ones need it. Going byte by byte
            // is right for UTF-8, where the apostrophe's byte never occurs within a longer
            // character.
            std::string quoted = "'";
            for (char c : sheets[i].name) {
                if (c == '\'') quoted += '\'';
                quoted += c;
            }
            // Quoted first, escaped for XML second, over the whole reference. A sheet A&B's with
            // the range $A$1:$C$9 becomes 'A&B''s'!$A$1:$C$9 and is written as
            // 'A&amp;B''s'!$A$1:$C$9. The range is put after the "!" as it stands, so it must come
            // without a sheet name. AppendAttribute serves for element content too, as its
            // entities and character references mean the same there.
            AppendAttribute(x, quoted + "'!" + sheets[i].filterRange);
            x += "</definedName>";
        }
        x += "</definedNames>";
    }
    // fullCalcOnLoad asks the reading program to calculate all formulas when it opens the
    // workbook, rather than rely on results stored in the file.
    x += "<calcPr calcId=\"124519\" fullCalcOnLoad=\"1\"/></workbook>";
    return x;
}

// The form WritePackage uses, for a list of one: the sheet gets sheetId 1 and rId1, in step with
// the relationships for one sheet.
std::string WorkbookXml(const std::string& sheetName) { return WorkbookXml(std::vector<SheetEntry>{{sheetName, ""}}); }

// sizeof counts the literal's closing null, which must not end up in the XML, hence the minus one.
// It counts bytes and not characters, so the font names outside ASCII are covered; their bytes
// must be UTF-8 in the compiled literal to match the declaration.
std::string ThemeXml() { return std::string(kTheme, sizeof kTheme - 1); }

// The document's properties with the time of writing, given as seconds since 1970 in UTC.
std::string CorePropertiesXml(std::time_t created) {
    // The calendar of std::chrono: no state shared between threads that
    // save at once, and the same on every platform (Windows has no gmtime_r).
    using namespace std::chrono;
    const sys_seconds at{seconds{created}};
    // floor rounds towards the earlier day, also before 1970, so the seconds left over always lie
    // between 0 and 86399. A plain cast would round towards zero and leave them negative for such
    // times.
    const sys_days day = floor<days>(at);
    const year_month_day date{day};
    const int second = static_cast<int>((at - day).count());
    char when[32];
    // For 90061 the day is 1970-01-02 and 3661 seconds remain: 3661 / 3600 is 1 hour, 3661 / 60 %
    // 60 is 1 minute and 3661 % 60 is 1 second, giving 1970-01-02T01:01:01Z. That is 20 characters
    // and the closing null, well within the buffer. The casts match the arguments to %d and %u,
    // which snprintf cannot convert by itself.
    std::snprintf(when, sizeof when, "%04d-%02u-%02uT%02d:%02d:%02dZ", static_cast<int>(date.year()),
                  static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()), second / 3600,
                  second / 60 % 60, second % 60);
    // The same moment stands as created and as modified, since the package is written anew in one
    // go. The xsi:type attribute tells a reader the date format, and the Z in the text marks it as
    // UTC.
    return std::string(kDeclaration) +
           "<cp:coreProperties "
           "xmlns:cp=\"http://schemas.openxmlformats.org/package/2006/metadata/core-properties\" "
           "xmlns:dc=\"http://purl.org/dc/elements/1.1/\" xmlns:dcterms=\"http://purl.org/dc/terms/\" "
           "xmlns:dcmitype=\"http://purl.org/dc/dcmitype/\" "
           "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">"
           "<dc:creator></dc:creator><cp:lastModifiedBy></cp:lastModifiedBy>"
           "<dcterms:created xsi:type=\"dcterms:W3CDTF\">" + when + "</dcterms:created>"
           "<dcterms:modified xsi:type=\"dcterms:W3CDTF\">" + when + "</dcterms:modified></cp:coreProperties>";
}

std::string AppPropertiesXml(const std::vector<std::string>& sheetNames) {
    // Used twice below: as the number of worksheets in HeadingPairs and as the size of the
    // TitlesOfParts vector. Both must equal the number of names the loop writes, so all three come
    // from the same list.
    const std::string count = std::to_string(sheetNames.size());
    std::string x = std::string(kDeclaration) +
                    "<Properties xmlns=\"http://schemas.openxmlformats.org/officeDocument/2006/extended-properties\" "
                    "xmlns:vt=\"http://schemas.openxmlformats.org/officeDocument/2006/docPropsVTypes\">"
                    "<Application>Microsoft Excel</Application><DocSecurity>0</DocSecurity>"
                    "<ScaleCrop>false</ScaleCrop><HeadingPairs><vt:vector size=\"2\" baseType=\"variant\">"
                    "<vt:variant><vt:lpstr>Worksheets</vt:lpstr></vt:variant><vt:variant><vt:i4>" + count + "</vt:i4>"
                    "</vt:variant></vt:vector></HeadingPairs><TitlesOfParts>"
                    "<vt:vector size=\"" + count + "\" baseType=\"lpstr\">";
    // The names should come in the order of the workbook's sheets. They are element content here,
    // where a quote or tab written by AppendAttribute as an entity or reference reads back as the
    // same character.
    for (const std::string& name : sheetNames) {
        x += "<vt:lpstr>";
        AppendAttribute(x, name);
        x += "</vt:lpstr>";
    }
    x += "</vt:vector></TitlesOfParts><Company></Company><LinksUpToDate>false</LinksUpToDate>"
         "<SharedDoc>false</SharedDoc><HyperlinksChanged>false</HyperlinksChanged><AppVersion>12.0000</AppVersion>"
         "</Properties>";
    return x;
}

std::string AppPropertiesXml(const std::string& sheetName) {
    // The vector type is spelled out because a bare {sheetName} would also match the std::string
    // parameter of this very function.
    return AppPropertiesXml(std::vector<std::string>{sheetName});
}

}  // namespace kesto::spreadsheet

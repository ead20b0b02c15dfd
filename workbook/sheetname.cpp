#include "workbook/sheetname.h"

#include <algorithm>

#include "platform/utf.h"

namespace kesto::workbook {

namespace {

// The UTF-16 length of each character of `name` (valid UTF-8), in order,
// with the byte where each starts.
struct Character {
    size_t at;
    size_t units;
};

std::vector<Character> Characters(const std::string& name) {
    std::vector<Character> out;
    const auto* p = reinterpret_cast<const unsigned char*>(name.data());
    const auto* end = p + name.size();
    for (const auto* q = p; q < end;) {
        char32_t cp = 0;
        int n = utf::DecodeUtf8(q, end, cp);
        if (n == 0) n = 1;  // not reached for valid UTF-8
        out.push_back({static_cast<size_t>(q - p), cp >= 0x10000 ? 2u : 1u});
        q += n;
    }
    return out;
}

size_t Units(const std::vector<Character>& characters) {
    size_t units = 0;
    for (const Character& c : characters) units += c.units;
    return units;
}

// ASCII letters folded: the names compared below differ only in digits,
// spaces and parentheses where they differ at all.
std::string Folded(std::string name) {
    for (char& c : name) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return name;
}

}  // namespace

std::string SheetNameFault(const std::string& name) {
    if (name.empty()) return "it is empty";
    const std::vector<Character> characters = Characters(name);
    const size_t units = Units(characters);
    if (units > kMaxSheetName)
        return "it is " + std::to_string(units) + " characters long; a sheet name has at most " +
               std::to_string(kMaxSheetName);
    for (const Character& c : characters) {
        const unsigned char lead = static_cast<unsigned char>(name[c.at]);
        if (lead < 0x20 || lead == 0x7F) return "it holds a control character";
        switch (lead) {
        case '[':
        case ']':
        case ':':
        case '*':
        case '?':
        case '/':
        case '\\': return std::string("it holds \"") + static_cast<char>(lead) + "\", which a sheet name may not";
        default: break;
        }
        // U+FFFE and U+FFFF, which XML cannot hold.
        if (lead == 0xEF && name.compare(c.at, 2, "\xEF\xBF") == 0 && c.at + 2 < name.size() &&
            (static_cast<unsigned char>(name[c.at + 2]) & 0xFE) == 0xBE)
            return "it holds a character that a workbook cannot hold";
    }
    if (name.front() == '\'' || name.back() == '\'') return "it begins or ends with an apostrophe";
    if (Folded(name) == "history") return "\"History\" is a name the spreadsheet program keeps for itself";
    return std::string();
}

std::vector<std::string> SpillSheetNames(const std::string& first, size_t count) {
    std::vector<std::string> names;
    std::vector<std::string> folded;
    if (count == 0) return names;
    names.push_back(first);
    folded.push_back(Folded(first));
    const std::vector<Character> characters = Characters(first);
    for (size_t k = 2; k <= count; ++k) {
        const std::string suffix = " (" + std::to_string(k) + ")";
        // The longest start of the name that leaves room for the suffix;
        // shorter ones while the result would repeat an earlier name.
        size_t keep = characters.size();
        size_t units = Units(characters);
        for (;;) {
            while (keep > 0 && units + suffix.size() > kMaxSheetName) units -= characters[--keep].units;
            std::string base = first.substr(0, keep < characters.size() ? characters[keep].at : first.size());
            // A cut that ends in spaces would double the suffix's.
            while (!base.empty() && base.back() == ' ' && keep < characters.size()) base.pop_back();
            std::string name = base + suffix;
            std::string key = Folded(name);
            if (std::find(folded.begin(), folded.end(), key) == folded.end() || keep == 0) {
                names.push_back(std::move(name));
                folded.push_back(std::move(key));
                break;
            }
            units -= characters[--keep].units;
        }
    }
    return names;
}

std::string QuotedSheetName(const std::string& name) {
    std::string out = "'";
    for (char c : name) {
        if (c == '\'') out += '\'';
        out += c;
    }
    return out + "'";
}

}  // namespace kesto::workbook

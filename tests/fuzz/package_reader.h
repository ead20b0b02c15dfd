// A small reader of the workbook package for the fuzz targets, written from
// the formats' rules and sharing nothing with the writer: the zip container
// (central directory, stored or deflated parts, each CRC checked), the cell
// texts of a sheet (XML entities, the format's _xHHHH_ escapes) and the
// cells of the first sheet.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <string_view>
#include <utility>

#include "platform/types.h"

namespace kesto::fuzz {

using Text = std::basic_string<WCHAR>;

inline uint32_t Le(std::string_view b, size_t at, int n) {
    uint32_t v = 0;
    for (int k = n - 1; k >= 0; --k) v = v << 8 | static_cast<unsigned char>(b[at + k]);
    return v;
}

// The parts of a zip file by name; false with `error` set when it is not a
// whole, sound zip file.
inline bool ReadZip(std::string_view zip, std::map<std::string, std::string>& parts, std::string& error) {
    if (zip.size() < 22) return error = "shorter than an end record", false;
    size_t end = zip.size() - 22;
    while (Le(zip, end, 4) != 0x06054b50) {
        if (end == 0 || zip.size() - end > 22 + 65535) return error = "no end record", false;
        --end;
    }
    const uint32_t count = Le(zip, end + 10, 2), dirSize = Le(zip, end + 12, 4), dirAt = Le(zip, end + 16, 4);
    if (static_cast<uint64_t>(dirAt) + dirSize > end) return error = "the directory runs past its end", false;
    size_t at = dirAt;
    for (uint32_t i = 0; i < count; ++i) {
        if (at + 46 > end || Le(zip, at, 4) != 0x02014b50) return error = "a bad directory entry", false;
        const uint32_t method = Le(zip, at + 10, 2), crc = Le(zip, at + 16, 4), packed = Le(zip, at + 20, 4),
                       size = Le(zip, at + 24, 4), nameLength = Le(zip, at + 28, 2), extra = Le(zip, at + 30, 2),
                       comment = Le(zip, at + 32, 2), local = Le(zip, at + 42, 4);
        if (at + 46 + nameLength > end) return error = "a name runs past the directory", false;
        const std::string name(zip.substr(at + 46, nameLength));
        at += 46 + nameLength + extra + comment;
        if (local + 30 > zip.size() || Le(zip, local, 4) != 0x04034b50)
            return error = name + ": no local header", false;
        const size_t data = local + 30 + Le(zip, local + 26, 2) + Le(zip, local + 28, 2);
        if (data + packed > zip.size()) return error = name + ": its data runs past the file", false;
        std::string out(size, '\0');
        if (method == 0) {
            if (packed != size) return error = name + ": stored with two sizes", false;
            out.assign(zip.substr(data, size));
        } else if (method == 8) {
            z_stream z{};
            if (inflateInit2(&z, -15) != Z_OK) return error = "inflateInit2", false;
            z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(zip.data() + data));
            z.avail_in = packed;
            z.next_out = reinterpret_cast<Bytef*>(out.data());
            z.avail_out = size;
            const int status = inflate(&z, Z_FINISH);
            const bool whole = status == Z_STREAM_END && z.total_out == size && z.avail_in == 0;
            inflateEnd(&z);
            if (!whole) return error = name + ": its deflate stream is not whole", false;
        } else {
            return error = name + ": method " + std::to_string(method), false;
        }
        if (crc32(0, reinterpret_cast<const Bytef*>(out.data()), static_cast<uInt>(out.size())) != crc)
            return error = name + ": wrong CRC", false;
        if (!parts.emplace(name, std::move(out)).second) return error = name + ": twice", false;
    }
    return true;
}

// Whether XML 1.0 allows the character.
inline bool XmlChar(char32_t c) {
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
           (c >= 0x10000 && c <= 0x10FFFF);
}

// The text of an element's content as a reader of the format gets it: the
// XML (strict UTF-8, legal characters, the five entities and character
// references, no markup), then each _xHHHH_ as the unit HHHH, left to
// right. False with `error` set when the XML is not sound.
inline bool DecodeCellText(std::string_view xml, Text& text, std::string& error) {
    std::u32string chars;
    for (size_t i = 0; i < xml.size();) {
        const unsigned char c = xml[i];
        char32_t cp;
        if (c == '<' || c == '>') return error = "markup in a text", false;
        if (c == '&') {
            const size_t semi = xml.find(';', i);
            if (semi == std::string_view::npos) return error = "an & without ;", false;
            const std::string_view name = xml.substr(i + 1, semi - i - 1);
            if (name == "amp")
                cp = '&';
            else if (name == "lt")
                cp = '<';
            else if (name == "gt")
                cp = '>';
            else if (name == "quot")
                cp = '"';
            else if (name == "apos")
                cp = '\'';
            else if (name.size() > 1 && name[0] == '#') {
                const bool hex = name[1] == 'x';
                cp = static_cast<char32_t>(std::stoul(std::string(name.substr(hex ? 2 : 1)), nullptr, hex ? 16 : 10));
            } else {
                return error = "the entity &" + std::string(name) + ";", false;
            }
            i = semi + 1;
        } else if (c < 0x80) {
            cp = c;
            ++i;
        } else {
            const int n = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 ? 2 : 0;
            if (n == 0 || c > 0xF4 || i + n > xml.size()) return error = "bad UTF-8", false;
            cp = c & (0xFF >> (n + 1));
            for (int k = 1; k < n; ++k) {
                const unsigned char d = xml[i + k];
                if ((d & 0xC0) != 0x80) return error = "bad UTF-8", false;
                cp = cp << 6 | (d & 0x3F);
            }
            if ((n == 3 && cp < 0x800) || (n == 4 && (cp < 0x10000 || cp > 0x10FFFF)) || (cp >= 0xD800 && cp <= 0xDFFF))
                return error = "bad UTF-8", false;
            i += n;
        }
        if (!XmlChar(cp)) return error = "a character XML does not allow: " + std::to_string(cp), false;
        chars += cp;
    }
    auto hex = [](char32_t c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); };
    text.clear();
    for (size_t i = 0; i < chars.size();) {
        if (chars[i] == '_' && i + 6 < chars.size() && chars[i + 1] == 'x' && hex(chars[i + 2]) && hex(chars[i + 3]) &&
            hex(chars[i + 4]) && hex(chars[i + 5]) && chars[i + 6] == '_') {
            std::string digits(chars.begin() + i + 2, chars.begin() + i + 6);
            text += static_cast<WCHAR>(std::stoul(digits, nullptr, 16));
            i += 7;
            continue;
        }
        const char32_t cp = chars[i++];
        if (cp >= 0x10000) {
            text += static_cast<WCHAR>(0xD800 + ((cp - 0x10000) >> 10));
            text += static_cast<WCHAR>(0xDC00 + ((cp - 0x10000) & 0x3FF));
        } else {
            text += static_cast<WCHAR>(cp);
        }
    }
    return true;
}

// The value of the attribute `name` in the start tag `tag`, or "" without one.
inline std::string Attribute(std::string_view tag, const std::string& name) {
    const std::string key = " " + name + "=\"";
    const size_t at = tag.find(key);
    if (at == std::string_view::npos) return {};
    const size_t from = at + key.size();
    return std::string(tag.substr(from, tag.find('"', from) - from));
}

// The texts of a sheet's cells by (row, column), from 1; an empty inline
// text is kept as an empty text, a cell without a value is left out. False
// with `error` set for what this reader does not understand.
inline bool ReadCells(std::string_view sheet, std::map<std::pair<int, int>, Text>& cells, std::string& error) {
    for (size_t at = sheet.find("<c "); at != std::string_view::npos; at = sheet.find("<c ", at + 1)) {
        const size_t close = sheet.find('>', at);
        if (close == std::string_view::npos) return error = "a cell tag is not closed", false;
        const std::string_view tag = sheet.substr(at, close - at + 1);
        const std::string ref = Attribute(tag, "r");
        int column = 0, row = 0;
        size_t k = 0;
        for (; k < ref.size() && ref[k] >= 'A' && ref[k] <= 'Z'; ++k) column = column * 26 + (ref[k] - 'A' + 1);
        for (; k < ref.size() && ref[k] >= '0' && ref[k] <= '9'; ++k) row = row * 10 + (ref[k] - '0');
        if (column == 0 || row == 0 || k != ref.size()) return error = "the cell reference " + ref, false;
        if (tag.size() >= 2 && tag[tag.size() - 2] == '/') continue;  // no value
        const size_t end = sheet.find("</c>", close);
        const std::string_view body = sheet.substr(close + 1, end - close - 1);
        if (Attribute(tag, "t") != "inlineStr") return error = "a cell of type " + Attribute(tag, "t"), false;
        if (body.substr(0, 6) != "<is><t" || body.substr(body.size() - 9) != "</t></is>")
            return error = "an inline text of another form", false;
        const size_t tEnd = body.find('>', 4);  // the end of the <t> tag
        const std::string_view tTag = body.substr(4, tEnd - 4 + 1);
        const std::string_view content = body.substr(tEnd + 1, body.size() - 9 - tEnd - 1);
        Text text;
        if (!DecodeCellText(content, text, error)) return error = ref + ": " + error, false;
        // White space at either end survives a reader only where the text
        // says it is to be kept.
        auto blank = [](WCHAR c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
        if (!content.empty() && (blank(content.front()) || blank(content.back())) &&
            Attribute(tTag, "xml:space") != "preserve")
            return error = ref + ": white space at an end, not kept", false;
        if (!cells.emplace(std::make_pair(row, column), text).second) return error = ref + " twice", false;
    }
    return true;
}

}  // namespace kesto::fuzz

// Texts in the form the package's XML takes.
#pragma once

#include <cstddef>
#include <string>

#include "frame/facts.h"
#include "platform/cstring.h"

namespace kesto::spreadsheet {

// The longest text a cell holds, in UTF-16 code units (of the text itself:
// the escapes below never count).
constexpr size_t kMaxTextLength = KESTO_CELL_TEXT_LIMIT;

// The XML content of a cell text: UTF-8, with "&", "<" and ">" as entities,
// and each unit that XML cannot carry as it is (U+0000 to U+001F other than
// tab and line feed, U+FFFE, U+FFFF, a lone surrogate) as the format's
// escape _xHHHH_. A "_" that a reader would take for the start of such an
// escape ("_xHHHH" followed by "_", or by a unit written as an escape) is
// written as the escape of "_" itself, so that every text reads back as it
// went in. Returns false, leaving `out` empty, when the text is longer than
// kMaxTextLength.
bool EncodeCellText(const WCHAR* text, size_t length, std::string& out);

// The most bytes a text of `length` units takes in that form (an escape is
// the longest: 7 bytes a unit).
constexpr size_t EncodedCapacity(size_t length) { return length * 7; }
// The same into `out`, which has room for EncodedCapacity(length) bytes;
// returns the bytes written, or SIZE_MAX when the text is too long.
size_t EncodeCellText(const WCHAR* text, size_t length, char* out);

// The same form for a text given as valid UTF-8 (`size` bytes, the workbook
// writer's): from text[*at] on, as much as fits before `end` while at
// least kMaxStepBytes bytes are left there; moves *at past what it encoded
// and returns the end of what it wrote. A U+0000 in the text is written as
// its escape too.
constexpr size_t kMaxStepBytes = 7;
char* EncodeCellTextUtf8(const char* text, size_t size, size_t* at, char* out, const char* end);

// Appends `text` (UTF-8) for an XML attribute value: "&", "<", ">" and '"'
// as entities, tab, line feed and carriage return as character references.
void AppendAttribute(std::string& out, const std::string& text);

}  // namespace kesto::spreadsheet

// The tool's inputs read whole: a file, or standard input for "-".
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace kesto::cli {

// The bytes of one input, held until it goes out of scope.
class InputBytes {
public:
    InputBytes() = default;
    std::string_view view() const { return {data_.get(), size_}; }
    // The bytes to change in place (a reader that unescapes where they
    // stand).
    char* data() { return data_.get(); }
    size_t size() const { return size_; }

private:
    friend InputBytes ReadInput(const std::string& path, bool dashIsStdin);
    friend InputBytes DecodeInput(InputBytes bytes, const std::string& encoding, const std::string& name);
    std::unique_ptr<char[]> data_;
    size_t size_ = 0;
};

// Reads the file at `path` at once (one read of its size for a regular
// file); with `dashIsStdin`, "-" reads standard input to its end. Raises
// UsageError "cannot read PATH: REASON" for anything that cannot be read:
// a missing file, a folder, no permission, a failed read.
InputBytes ReadInput(const std::string& path, bool dashIsStdin);

// The text of an input as UTF-8, for the readers. `encoding` names the
// encoding of `bytes` as iconv knows it; "" stands for UTF-8, unless the
// bytes start with a UTF-16 or UTF-32 byte-order mark, which then names
// it. UTF-8 passes through as it is (the readers check it as they convert
// it); any other encoding is converted with iconv first, so that the
// readers see UTF-8 alone. Raises UsageError "NAME: line N: the text is
// not valid ENCODING" for bytes the encoding does not hold, and
// "--encoding: ..." for a name iconv does not know.
InputBytes DecodeInput(InputBytes bytes, const std::string& encoding, const std::string& name);

// "UTF-16LE" or "UTF-16BE" when the start of `bytes` looks like text in
// that encoding without a byte-order mark (most pairs of bytes a character
// of ASCII and a NUL byte), else null.
const char* LikelyUtf16(std::string_view bytes);

// The name an input goes by in messages: its path, or "standard input".
std::string InputName(const std::string& path, bool dashIsStdin);

}  // namespace kesto::cli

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

private:
    friend InputBytes ReadInput(const std::string& path, bool dashIsStdin);
    std::unique_ptr<char[]> data_;
    size_t size_ = 0;
};

// Reads the file at `path` at once (one read of its size for a regular
// file); with `dashIsStdin`, "-" reads standard input to its end. Raises
// UsageError "cannot read PATH: REASON" for anything that cannot be read:
// a missing file, a folder, no permission, a failed read.
InputBytes ReadInput(const std::string& path, bool dashIsStdin);

// The name an input goes by in messages: its path, or "standard input".
std::string InputName(const std::string& path, bool dashIsStdin);

}  // namespace kesto::cli

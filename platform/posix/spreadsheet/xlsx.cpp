#include "platform/posix/spreadsheet/xlsx.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <xlsxwriter.h>

#include <cerrno>
#include <cstring>
#include <unordered_map>

namespace kesto::spreadsheet {

static_assert(int{Line::kThin} == int{LXW_BORDER_THIN} && int{Line::kHair} == int{LXW_BORDER_HAIR} &&
              int{Line::kSlantDashDot} == int{LXW_BORDER_SLANT_DASH_DOT});

namespace {

// The library's own colour value: 0 means "none set", so black has a code
// of its own.
lxw_color_t LibraryColour(uint32_t rgb) { return rgb == 0 ? static_cast<lxw_color_t>(LXW_COLOR_BLACK) : rgb; }

// Makes (and keeps) one format for each combination of number format and
// border style the cells use.
class Formats {
public:
    Formats(lxw_workbook* workbook, const Sheet& sheet) : workbook_(workbook), sheet_(sheet) {}

    // The format for number format `numberFormat` (-1: none) and `style`'s
    // borders; null for plain cells.
    lxw_format* Get(int32_t numberFormat, uint16_t styleIndex, const Style& style) {
        bool borders = style.HasBorder();
        if (numberFormat < 0 && !borders) return nullptr;
        uint64_t key = static_cast<uint64_t>(static_cast<uint32_t>(numberFormat + 1)) << 32 |
                       (borders ? styleIndex : 0u);
        if (key == lastKey_) return last_;
        auto found = made_.find(key);
        lxw_format* format;
        if (found != made_.end()) {
            format = found->second;
        } else {
            format = workbook_add_format(workbook_);
            if (numberFormat >= 0) format_set_num_format(format, sheet_.formats()[numberFormat].c_str());
            if (borders) {
                SetEdge(format, style.top, &format_set_top, &format_set_top_color);
                SetEdge(format, style.left, &format_set_left, &format_set_left_color);
                SetEdge(format, style.bottom, &format_set_bottom, &format_set_bottom_color);
                SetEdge(format, style.right, &format_set_right, &format_set_right_color);
            }
            made_.emplace(key, format);
        }
        lastKey_ = key;
        last_ = format;
        return format;
    }

private:
    static void SetEdge(lxw_format* format, const Edge& edge, void (*line)(lxw_format*, uint8_t),
                        void (*colour)(lxw_format*, lxw_color_t)) {
        if (!edge.line) return;
        line(format, edge.line);
        if (edge.colour != kAutomaticColour) colour(format, LibraryColour(edge.colour));
    }

    lxw_workbook* workbook_;
    const Sheet& sheet_;
    std::unordered_map<uint64_t, lxw_format*> made_;
    uint64_t lastKey_ = UINT64_MAX;
    lxw_format* last_ = nullptr;
};

std::string Describe(lxw_error error) { return lxw_strerror(error); }

// Column widths and formats, in runs of equal columns.
lxw_error WriteColumns(lxw_worksheet* worksheet, const Sheet& sheet, Formats& formats) {
    if (!sheet.HasColumnSettings() && sheet.sheetFormat() < 0) return LXW_NO_ERROR;
    static const Style kPlain;
    auto same = [&](int32_t a, int32_t b) {
        const Column& x = sheet.ColumnAt(a);
        const Column& y = sheet.ColumnAt(b);
        return x.width == y.width && x.hidden == y.hidden && x.numberFormat == y.numberFormat;
    };
    for (int32_t first = 0; first < kMaxColumns;) {
        int32_t last = first;
        while (last + 1 < kMaxColumns && same(first, last + 1)) ++last;
        const Column& column = sheet.ColumnAt(first);
        int32_t numberFormat = column.numberFormat >= 0 ? column.numberFormat : sheet.sheetFormat();
        bool plain = column.width == kDefaultColumnWidth && !column.hidden && numberFormat < 0;
        if (!plain) {
            lxw_row_col_options options{};
            options.hidden = column.hidden ? 1 : 0;
            lxw_error error = worksheet_set_column_opt(worksheet, static_cast<lxw_col_t>(first),
                                                       static_cast<lxw_col_t>(last), column.width,
                                                       formats.Get(numberFormat, 0, kPlain), &options);
            if (error) return error;
        }
        first = last + 1;
    }
    return LXW_NO_ERROR;
}

lxw_error WriteCells(lxw_worksheet* worksheet, const Sheet& sheet, Formats& formats) {
    const auto& rows = sheet.rows();
    for (size_t r = 0; r < rows.size(); ++r) {
        for (const Cell& cell : rows[r]) {
            const Style& style = sheet.StyleOf(cell);
            int32_t numberFormat = style.numberFormat;
            if (numberFormat < 0) numberFormat = sheet.ColumnAt(cell.column).numberFormat;
            if (numberFormat < 0) numberFormat = sheet.sheetFormat();
            lxw_format* format = formats.Get(numberFormat, cell.style, style);
            const char* text = sheet.Text(cell);
            lxw_error error = LXW_NO_ERROR;
            if (text) {
                error = worksheet_write_string(worksheet, static_cast<lxw_row_t>(r), cell.column, text, format);
            } else if (format && (style.HasBorder() || style.numberFormat >= 0)) {
                // A cell with formatting of its own but no text.
                error = worksheet_write_blank(worksheet, static_cast<lxw_row_t>(r), cell.column, format);
            }
            if (error) return error;
        }
    }
    return LXW_NO_ERROR;
}

// Whether another open holds the file exclusively (as this library's own
// files do): then it is not replaced.
bool HeldByAnother(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) return false;
    bool held = ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(fd);
    return held;
}

}  // namespace

std::string SaveXlsx(const std::vector<std::shared_ptr<Sheet>>& sheets, const std::string& path) {
    if (path.empty()) return "the file name is empty";
    if (HeldByAnother(path)) return "the file is being used by another program";
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return "a folder of that name exists";

    // A fresh name in the target's folder, so that the rename stays on one
    // file system and replaces the target in one step.
    size_t slash = path.find_last_of('/');
    std::string folder = slash == std::string::npos ? "" : path.substr(0, slash + 1);
    std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    std::string temp = folder + "." + base + ".XXXXXX";
    int fd = ::mkstemp(temp.data());
    if (fd < 0) return std::string("cannot write in the folder: ") + std::strerror(errno);
    ::close(fd);

    lxw_workbook_options options{};
    // Rows go to the file one by one: the sheet data is not held twice.
    options.constant_memory = LXW_TRUE;
    lxw_workbook* workbook = workbook_new_opt(temp.c_str(), &options);
    if (!workbook) {
        ::unlink(temp.c_str());
        return "cannot start the workbook file";
    }
    lxw_error error = LXW_NO_ERROR;
    std::vector<std::unique_ptr<Formats>> formats;
    for (const auto& sheet : sheets) {
        lxw_worksheet* worksheet = workbook_add_worksheet(workbook, sheet->name().ToUtf8().c_str());
        if (!worksheet) {
            error = LXW_ERROR_PARAMETER_VALIDATION;
            break;
        }
        formats.push_back(std::make_unique<Formats>(workbook, *sheet));
        error = WriteColumns(worksheet, *sheet, *formats.back());
        if (!error) error = WriteCells(worksheet, *sheet, *formats.back());
        if (error) break;
    }
    // Closing writes the file, and frees the workbook in any case.
    lxw_error closed = workbook_close(workbook);
    if (!error) error = closed;
    if (error) {
        ::unlink(temp.c_str());
        return "the workbook file cannot be written: " + Describe(error);
    }
    // The new file takes the old one's permissions where there was one.
    if (::stat(path.c_str(), &st) == 0) ::chmod(temp.c_str(), st.st_mode & 07777);
    else {
        mode_t mask = ::umask(0);
        ::umask(mask);
        ::chmod(temp.c_str(), 0666 & ~mask);
    }
    if (::rename(temp.c_str(), path.c_str()) != 0) {
        std::string reason = std::strerror(errno);
        ::unlink(temp.c_str());
        return "the workbook file cannot be put in place: " + reason;
    }
    return std::string();
}

}  // namespace kesto::spreadsheet

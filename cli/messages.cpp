#include "cli/messages.h"

#include <langinfo.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <clocale>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "cli/command.h"
#include "cli/encoding.h"
#include "cli/output.h"
#include "frame/facts.h"
#include "platform/filename.h"
#include "platform/msgbox.h"

namespace kesto::cli {

namespace {

locale_t g_terminal = static_cast<locale_t>(nullptr);

// The library's facts, named as the tool uses them.
constexpr long long kWidthLimit = KESTO_LAYOUT_WIDTH_LIMIT;
constexpr long long kMaxColumns = KESTO_WORKBOOK_MAX_COLUMNS;
constexpr long long kMaxRecords = KESTO_WORKBOOK_MAX_RECORDS;
constexpr int kMaxCellText = KESTO_CELL_TEXT_LIMIT;
#define KESTO_IMAGE_NAME(name, id) name,
const char* const kImages[KESTO_REPORT_IMAGE_COUNT] = {KESTO_REPORT_IMAGES(KESTO_IMAGE_NAME)};
#undef KESTO_IMAGE_NAME

// Whether `native` names one of the report's images (the library puts them
// at the page's folder, a separator and the image's name).
bool NamesAnImage(const std::string& native) {
    const size_t slash = native.find_last_of('/');
    const std::string name = slash == std::string::npos ? native : native.substr(slash + 1);
    for (const char* image : kImages) {
        if (name == image) return true;
    }
    return false;
}

// What lies at `native` when it is no regular file, or "".
std::string KindAt(const std::string& native) {
    struct stat st {};
    if (stat(native.c_str(), &st) != 0) return "";
    if (S_ISDIR(st.st_mode)) return "a folder";
    if (S_ISFIFO(st.st_mode)) return "a FIFO";
    if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode)) return "a device";
    if (S_ISSOCK(st.st_mode)) return "a socket";
    return "";
}

// What the symbolic link `native` holds, or "" when it is none.
std::string LinkText(const std::string& native) {
    char target[4096];
    const ssize_t n = readlink(native.c_str(), target, sizeof target);
    return n > 0 ? std::string(target, static_cast<size_t>(n)) : std::string();
}

// The file that the symbolic link `native` names, as a path from here; ""
// when it is no link.
std::string LinkTarget(const std::string& native) {
    const std::string target = LinkText(native);
    if (target.empty() || target[0] == '/' || native.find('/') == std::string::npos) return target;
    return native.substr(0, native.find_last_of('/') + 1) + target;
}

// " (a symbolic link to T)" when `native` is one, else "".
std::string LinkNote(const std::string& native) {
    const std::string target = LinkText(native);
    return target.empty() ? "" : " (a symbolic link to " + target + ")";
}

// What the errno of a failed write, flush or creation in `folder` means.
std::string SpaceCause(int error, const std::string& folder) {
    switch (error) {
    case ENOSPC: {
        struct statvfs fs {};
        if (statvfs(folder.c_str(), &fs) == 0 && fs.f_files > 0 && fs.f_favail == 0 && fs.f_bavail > 0)
            return "the file system holding " + folder + " has no free inodes left, so no new file can be made there";
        return "the disk holding " + folder + " is full";
    }
    case EDQUOT: return "the disk quota on the file system holding " + folder + " is used up";
    case EFBIG: return "the file would grow past the largest file allowed: the file-size limit (ulimit -f) or the file system's";
    case EIO: return "an input/output error occurred on the disk holding " + folder;
    default: return "";
    }
}

std::string Quoted(const CString& text) { return "\"" + ForTerminal(text) + "\""; }

void WriteLine(std::string line) {
    line += '\n';
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
}

}  // namespace

void ChooseTerminalEncoding() {
    const std::string codeset = nl_langinfo(CODESET);
    const bool ascii = codeset == "ANSI_X3.4-1968" || codeset == "ASCII" || codeset == "US-ASCII";
    if (ascii) g_terminal = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
    if (!g_terminal) g_terminal = newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(nullptr));
}

std::string ForTerminal(const CString& text) {
    if (!g_terminal) return text.ToLocale();
    locale_t previous = uselocale(g_terminal);
    std::string bytes = text.ToLocale();
    uselocale(previous);
    return bytes;
}

std::string Grouped(long long value) {
    std::string digits = std::to_string(value < 0 ? -value : value);
    for (int at = static_cast<int>(digits.size()) - 3; at > 0; at -= 3) digits.insert(static_cast<size_t>(at), ",");
    return value < 0 ? "-" + digits : digits;
}

void WarnUnwritable(const CString* title, const Table& table, bool frame) {
    // What the reader learnt spares a pass over the table: every locale
    // writes ASCII as itself, and a UTF-8 locale every character but a lone
    // surrogate.
    static const CStringArray none;
    const bool allHeld = table.ascii || (table.wellFormed && Codeset() == "UTF-8");
    const Unwritable found = allHeld ? FindUnwritable(title, none, none)
                                     : FindUnwritable(title, table.fields, table.values);
    LocaleCharset charset;
    // The frame's corners, tees, lines and crossing.
    bool frameLost = false;
    if (frame) {
        for (char32_t cp : {0x250C, 0x252C, 0x2510, 0x251C, 0x253C, 0x2524, 0x2514, 0x2534, 0x2518, 0x2500, 0x2502})
            frameLost = frameLost || !charset.Holds(cp);
    }
    if (found.count == 0 && !frameLost) return;
    const std::string encoding = "the encoding of the locale " + std::string(std::setlocale(LC_CTYPE, nullptr)) +
                                 " (" + Codeset() + ")";
    std::string line = "kesto: warning: ";
    if (found.count) {
        char code[16];
        std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(found.first));
        std::string where;
        if (found.record == -2) where = "the title";
        else if (found.record == -1) where = "the caption of column " + std::to_string(found.column + 1);
        else where = "record " + Grouped(found.record + 1) + ", column " + std::to_string(found.column + 1);
        line += Grouped(found.count) + (found.count == 1 ? " character cannot" : " characters cannot") +
                " be written in " + encoding + " and became \"?\"; the first, " + code + ", is in " + where;
        if (frameLost) line += "; so did the frame's characters";
    } else {
        line += "the frame's characters cannot be written in " + encoding + " and became \"?\"";
    }
    if (Codeset() != "UTF-8") line += " (a locale whose encoding holds them, e.g. --locale C.UTF-8, keeps them)";
    WriteLine(line);
}

MessageExplainer::MessageExplainer(ExportFacts facts) : facts_(std::move(facts)) {
    previous_ = KestoSetMessageHandlerEx(&MessageExplainer::Handle, this);
}

MessageExplainer::~MessageExplainer() {
    KestoSetMessageHandlerEx(previous_, nullptr);
}

int MessageExplainer::Handle(const KestoMessageInfo* info, void* context) {
    auto* self = static_cast<MessageExplainer*>(context);
    if (info->id == KESTO_MESSAGE_AUTOMATION_FAILED || info->id == KESTO_MESSAGE_WRITE_FAILED) {
        // No box: kept for the explanation of the result.
        self->reports_.push_back(Report{info->id, CString(info->text), CString(info->path), info->code, info->error,
                                        info->step});
        return IDOK;
    }
    // As the library's default handler writes it: one line, caption first.
    std::string line = ForTerminal(CString(info->caption));
    if (!line.empty()) line += ": ";
    std::string body = ForTerminal(CString(info->text));
    std::replace(body.begin(), body.end(), '\n', ' ');
    std::replace(body.begin(), body.end(), '\r', ' ');
    WriteLine(line + body);
    ++self->count_;
    const std::string meaning = self->Explain(*info);
    if (!meaning.empty()) WriteLine("kesto: " + meaning);
    return IDOK;
}

std::string MessageExplainer::Explain(const KestoMessageInfo& info) {
    const INT_PTR columns = facts_.fields ? facts_.fields->GetSize() : 0;
    const INT_PTR values = facts_.values ? facts_.values->GetSize() : 0;
    switch (info.id) {
    case KESTO_MESSAGE_TOO_WIDE: return TooWide();
    case KESTO_MESSAGE_FIELD_MISMATCH:
        return "the workbook takes whole records only: " + Grouped(values) + " values do not make records of " +
               Grouped(columns) + " fields (" + Grouped(columns ? values % columns : values) +
               " left over); the workbook was not written";
    case KESTO_MESSAGE_TABLE_TOO_LARGE: {
        const long long records = columns ? values / columns : 0;
        std::string over;
        if (columns > kMaxColumns) over = Grouped(columns) + " columns are more than " + Grouped(kMaxColumns);
        if (records > kMaxRecords)
            over += (over.empty() ? "" : ", and ") + Grouped(records) + " records are more than " + Grouped(kMaxRecords);
        return "the table has " + Grouped(columns) + " columns and " + Grouped(records) +
               " records, but a workbook takes at most " + Grouped(kMaxColumns) + " columns and " +
               Grouped(kMaxRecords) + " records (" + over + "); the workbook was not written";
    }
    case KESTO_MESSAGE_NO_COM: return "COM could not be initialised on this thread; the workbook was not written";
    case KESTO_MESSAGE_NO_SERVER:
        return std::string("the spreadsheet server \"") + KESTO_WORKBOOK_SERVER +
               "\" could not be started; the workbook was not written";
    case KESTO_MESSAGE_TARGET_IN_USE: {
        notSaved_ = true;
        std::string why = WhyNotWritable(facts_.native);
        if (why.empty()) why = "another program holds the file open";
        return "the workbook was not saved to " + facts_.out + ": " + why;
    }
    case KESTO_MESSAGE_OPEN_FAILED: return TargetNotWritten(info);
    default: return "";
    }
}

std::string MessageExplainer::TooWide() const {
    if (!facts_.fields || !facts_.values) return "the table is too wide to lay out";
    const CStringArray& fields = *facts_.fields;
    const CStringArray& values = *facts_.values;
    const INT_PTR columns = fields.GetSize();
    std::vector<long long> widths(static_cast<size_t>(columns));
    std::vector<long long> longest(static_cast<size_t>(columns));
    const INT_PTR records = columns ? values.GetSize() / columns : 0;
    for (INT_PTR i = 0; i < columns; ++i) {
        long long n = fields[i].GetLength();
        for (INT_PTR r = 0; r < records; ++r) n = std::max<long long>(n, values[r * columns + i].GetLength());
        longest[static_cast<size_t>(i)] = n;
        if (facts_.widths) {
            widths[static_cast<size_t>(i)] = (*facts_.widths)[static_cast<size_t>(i)];
        } else {
            widths[static_cast<size_t>(i)] = (n + 4) % 2 ? n + 5 : n + 4;
        }
    }
    long long total = 0, line = 0;
    size_t widest = 0;
    for (size_t i = 0; i < widths.size(); ++i) {
        total += widths[i] + 2;
        line += std::max(widths[i], 0LL) + 2;
        if (widths[i] > widths[widest]) widest = i;
    }
    std::string what;
    if (total >= kWidthLimit) {
        what = (columns == 1 ? std::string("its column takes ") : "its " + Grouped(columns) + " columns take ") +
               Grouped(total) +
               " characters a line (each column's width plus 2)";
    } else {
        what = "its lines would be " + Grouped(line) + " characters long (widths below 0 counting as 0)";
    }
    std::string hint;
    if (facts_.widths) {
        hint = "; give smaller --widths";
    } else if (columns) {
        hint = "; the widest column is " + Quoted(fields[static_cast<INT_PTR>(widest)]) + ", whose longest text has " +
               Grouped(longest[widest]) + " characters";
    }
    return "the table is too wide to lay out: " + what + ", and a line must stay below " + Grouped(kWidthLimit) +
           " characters" + hint + "; nothing was written";
}

std::string MessageExplainer::TargetNotWritten(const KestoMessageInfo& info) const {
    const std::string native = facts_.native;
    std::string opened;
    if (info.path) kesto::FileNameFromPath(info.path, opened);
    // Why the open failed, by its error code, with what the tool can see.
    auto cause = [&](const std::string& file) {
        const std::string folder = FolderOf(file);
        switch (info.code) {
        case ERROR_SHARING_VIOLATION: return std::string();
        case ERROR_DISK_FULL: return SpaceCause(ENOSPC, folder);
        case ERROR_DISK_QUOTA_EXCEEDED: return SpaceCause(EDQUOT, folder);
        case ERROR_FILE_TOO_LARGE: return SpaceCause(EFBIG, folder);
        case ERROR_INVALID_NAME:
            return "its name has a character that the environment's encoding (" + kesto::EnvironmentCodeset() +
                   ") cannot hold";
        default: {
            // A dangling link: what stands in the way is at the file it names.
            const std::string linked = LinkTarget(file);
            if (!linked.empty()) {
                const std::string why = WhyNotWritable(linked);
                if (!why.empty()) return file + LinkNote(file) + " names a file that cannot be made: " + why;
            }
            return WhyNotWritable(file);
        }
        }
    };
    if (facts_.command == "html" && NamesAnImage(opened)) {
        // Not the page itself: one of the images that go beside it.
        const std::string folder = FolderOf(opened);
        std::string why = info.code == ERROR_SHARING_VIOLATION ? "another program holds one of them open" : cause(opened);
        return "the report " + facts_.out + " was not written: its images cannot be created in the folder " + folder +
               (why.empty() ? "" : " (" + why + ")");
    }
    if (facts_.out.empty()) return "";
    std::string why = info.code == ERROR_SHARING_VIOLATION ? "another program (or another export) is writing it"
                                                           : cause(native);
    const std::string what = facts_.command == "html" ? "the report " : "the text file ";
    return what + facts_.out + " was not written" + (why.empty() ? "" : ": " + why);
}

const MessageExplainer::Report* MessageExplainer::SaveReport() const {
    const Report* report = nullptr;
    for (const Report& r : reports_) {
        if (r.id == KESTO_MESSAGE_AUTOMATION_FAILED) report = &r;
    }
    return report;
}

std::string MessageExplainer::SaveFailure() const {
    const Report* report = SaveReport();
    if (!report || !report->step) return "";
    const std::string& native = facts_.native;
    const std::string folder = FolderOf(native);
    const int error = report->error;
    const std::string because = error ? std::string(" (") + std::strerror(error) + ")" : "";
    const std::string space = SpaceCause(error, folder);
    switch (report->step) {
    case KESTO_SAVE_STEP_LINK:
        return "the symbolic link " + native + " cannot be followed" + because;
    case KESTO_SAVE_STEP_FOLDER: {
        const std::string linked = LinkTarget(native);
        // A dangling link: the file it names would go into a folder that
        // cannot be opened.
        const std::string file = linked.empty() ? native : linked;
        std::string why = WhyNotWritable(file);
        if (why.empty()) why = "the folder " + FolderOf(file) + " cannot be opened" + because;
        if (linked.empty()) return why;
        return native + LinkNote(native) + " names a file that cannot be made: " + why;
    }
    case KESTO_SAVE_STEP_TARGET:
        if (error == EWOULDBLOCK) return "another program holds " + native + " open";
        return native + LinkNote(native) + " cannot be opened" + because;
    case KESTO_SAVE_STEP_NOT_REGULAR: {
        const std::string kind = KindAt(native);
        return native + LinkNote(native) + " is " + (kind.empty() ? "no regular file" : kind) +
               ", and only a regular file is replaced by a workbook";
    }
    case KESTO_SAVE_STEP_READ_ONLY:
        if (error == EROFS) return native + " is on a read-only file system";
        return native + LinkNote(native) + " is read-only, and a read-only file is never replaced";
    case KESTO_SAVE_STEP_CREATE:
        if (!space.empty()) return space;
        if (error == EROFS) return "the folder " + folder + " is on a read-only file system";
        if (error == EACCES || error == EPERM) return "the folder " + folder + " is not writable";
        return "no new file can be made in the folder " + folder + because;
    case KESTO_SAVE_STEP_PERMISSIONS:
        return "the new file cannot be given the permissions of " + native + because;
    case KESTO_SAVE_STEP_WRITE:
    case KESTO_SAVE_STEP_FLUSH:
    case KESTO_SAVE_STEP_CLOSE:
        if (!space.empty()) return space;
        return "the new file cannot be " +
               std::string(report->step == KESTO_SAVE_STEP_WRITE ? "written"
                           : report->step == KESTO_SAVE_STEP_FLUSH ? "flushed to the disk"
                                                                   : "closed") +
               because;
    case KESTO_SAVE_STEP_PLACE:
        if (!space.empty()) return space;
        return "the new file cannot be put at " + native + because;
    case KESTO_SAVE_STEP_CHANGED: return "another program replaced or removed " + native + " meanwhile";
    case KESTO_SAVE_STEP_FOLDER_FLUSH:
        return native + " is saved, but its folder could not be flushed to disk" + because + "; a crash may lose it";
    default: return "";
    }
}

std::string MessageExplainer::ExplainFailure(int result) const {
    const std::string native = facts_.native;
    if (facts_.command == "excel") {
        std::string why;
        const INT_PTR columns = facts_.fields ? facts_.fields->GetSize() : 0;
        for (size_t i = 0; facts_.widths && i < facts_.widths->size() && why.empty(); ++i) {
            const int w = (*facts_.widths)[i];
            if (w < -1) {
                why = "the width " + std::to_string(w) + " of column " + std::to_string(i + 1) +
                      " is below 0 (a workbook's widths are 0 to " + std::to_string(KESTO_COLUMN_WIDTH_LIMIT) +
                      "; -1 leaves a column out)";
            }
        }
        if (why.empty() && facts_.fields && facts_.values && columns) {
            const CStringArray& fields = *facts_.fields;
            const CStringArray& values = *facts_.values;
            const INT_PTR records = values.GetSize() / columns;
            auto shown = [&](INT_PTR i) { return !facts_.widths || (*facts_.widths)[static_cast<size_t>(i)] != -1; };
            for (INT_PTR i = 0; i < columns && why.empty(); ++i) {
                if (shown(i) && fields[i].GetLength() > kMaxCellText)
                    why = "the caption of column " + std::to_string(i + 1) + " has " + Grouped(fields[i].GetLength()) +
                          " characters, and a cell holds at most " + Grouped(kMaxCellText);
            }
            for (INT_PTR k = 0; k < records * columns && why.empty(); ++k) {
                if (shown(k % columns) && values[k].GetLength() > kMaxCellText)
                    why = "the text in record " + Grouped(k / columns + 1) + ", column " +
                          std::to_string(k % columns + 1) + " has " + Grouped(values[k].GetLength()) +
                          " characters, and a cell holds at most " + Grouped(kMaxCellText);
            }
        }
        // The server's own cause of a failed save, then what the tool sees.
        if (why.empty()) why = SaveFailure();
        if (why.empty()) why = WhyNotWritable(native);
        if (why.empty()) {
            why = "the spreadsheet server refused a call";
            for (const Report& r : reports_)
                if (r.id == KESTO_MESSAGE_AUTOMATION_FAILED && !r.text.IsEmpty()) why += ": " + ForTerminal(r.text);
        }
        const bool inPlace = SaveReport() && SaveReport()->step == KESTO_SAVE_STEP_FOLDER_FLUSH;
        return "the workbook export failed with result " + std::to_string(result) + ": " + why +
               (inPlace ? "" : "; nothing was saved to " + facts_.out);
    }
    const std::string folder = FolderOf(native);
    if (facts_.command == "html") {
        // An image that could not be written whole says why.
        std::string why;
        for (const Report& r : reports_) {
            if (r.id != KESTO_MESSAGE_WRITE_FAILED) continue;
            std::string image;
            kesto::FileNameFromPath(r.path, image);
            if (r.code == ERROR_DISK_FULL) why = SpaceCause(ENOSPC, folder);
            else if (r.code == ERROR_DISK_QUOTA_EXCEEDED) why = SpaceCause(EDQUOT, folder);
            else if (r.code == ERROR_FILE_TOO_LARGE) why = SpaceCause(EFBIG, folder);
            if (why.empty()) why = image + " cannot be written (" + ForTerminal(r.text) + ")";
        }
        if (why.empty()) why = WhyNotWritable(folder + "/" + kImages[0]);
        return "the report " + facts_.out + " was not written: its images could not be written into the folder " +
               folder + " (" + (why.empty() ? "no cause could be found" : why) + ")";
    }
    std::string why = WhyNotWritable(native);
    return "the text file " + facts_.out + " was not written" + (why.empty() ? "" : ": " + why);
}

}  // namespace kesto::cli

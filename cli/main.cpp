// kesto: exports a CSV table through the library's four functions, or writes
// it as a workbook with its workbook writer.
#include <algorithm>
#include <clocale>
#include <csignal>
#include <cstring>
#include <iostream>
#include <sstream>

#include "cli/command.h"
#include "cli/messages.h"
#include "cli/output.h"
#include "platform/exceptions.h"

namespace {

// The first argument that is not an option names the subcommand (the
// tool's own options take no value); the name of one that does not exist,
// or null.
const char* UnknownSubcommand(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (argv[i][0] == '-') continue;
        for (const auto& command : kesto::cli::Commands()) {
            if (std::strcmp(command.name, argv[i]) == 0) return nullptr;
        }
        return argv[i];
    }
    return nullptr;
}

std::string SubcommandNames() {
    std::string names;
    for (const auto& command : kesto::cli::Commands()) names += (names.empty() ? "" : ", ") + std::string(command.name);
    return names;
}

// Writes `text` to standard error, each of its lines with its control
// characters escaped (a value or a path that the line quotes).
void Say(const std::string& text) {
    std::string out;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        const bool full = end != std::string::npos;
        if (!full) end = text.size();
        out += kesto::cli::EscapedControls(text.substr(start, end - start));
        if (full) out += '\n';
        start = end + 1;
    }
    std::cerr << out;
}

}  // namespace

int main(int argc, char** argv) {
    // Arguments are read, and messages written, in the environment's
    // encoding.
    std::setlocale(LC_ALL, "");
    kesto::cli::ChooseTerminalEncoding();
    // A file-size limit (ulimit -f) fails the write with EFBIG, which the
    // tool reports, instead of killing it halfway through a file.
    std::signal(SIGXFSZ, SIG_IGN);

    CLI::App app{"Exports a table read from a CSV file: framed text, a text file, an HTML report or a workbook.",
                 "kesto"};
    app.set_version_flag("-V,--version", "kesto 1.0.0.1 (KestoRudezoDoro18)");
    app.require_subcommand(1);

    auto& commands = kesto::cli::Commands();
    std::sort(commands.begin(), commands.end(), [](const auto& a, const auto& b) { return a.rank < b.rank; });
    std::function<int()> run;
    for (auto& command : commands) {
        CLI::App* sub = app.add_subcommand(command.name, command.description);
        auto runner = command.setup(*sub);
        sub->callback([&run, runner] { run = runner; });
    }

    if (const char* unknown = UnknownSubcommand(argc, argv)) {
        Say("kesto: there is no subcommand '" + std::string(unknown) + "' (the subcommands are " + SubcommandNames() +
            "; kesto --help tells more)\n");
        return kesto::cli::kUsage;
    }
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        std::ostringstream err;
        int code = app.exit(e, std::cout, err);
        Say(err.str());
        return code == 0 ? 0 : kesto::cli::kUsage;
    }
    try {
        return run ? run() : kesto::cli::kUsage;
    } catch (const kesto::cli::UsageError& e) {
        Say(std::string("kesto: ") + e.what() + "\n");
        return kesto::cli::kUsage;
    } catch (const kesto::cli::OutputError& e) {
        Say(std::string("kesto: ") + e.what() + "\n");
        return kesto::cli::kExportFailed;
    } catch (const CException& e) {
        WCHAR message[1024];
        e.GetErrorMessage(message, 1024);
        Say("kesto: " + kesto::cli::ForTerminal(CString(message)) + "\n");
        return kesto::cli::kExportFailed;
    } catch (const std::bad_alloc&) {
        Say("kesto: out of memory\n");
        return kesto::cli::kExportFailed;
    } catch (const std::exception& e) {
        Say(std::string("kesto: ") + e.what() + "\n");
        return kesto::cli::kExportFailed;
    }
}

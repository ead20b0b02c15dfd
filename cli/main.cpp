// kesto: exports a CSV table through the library's four functions.
#include <algorithm>
#include <clocale>
#include <iostream>

#include "cli/command.h"

int main(int argc, char** argv) {
    // Arguments are read in the environment's encoding.
    std::setlocale(LC_ALL, "");

    CLI::App app{"Exports a table read from a UTF-8 CSV file: framed text, a text file, an HTML report or a workbook.",
                 "kesto"};
    app.set_version_flag("--version", "kesto 1.0.0.1 (KestoRudezoDoro18)");
    app.require_subcommand(1);

    auto& commands = kesto::cli::Commands();
    std::sort(commands.begin(), commands.end(), [](const auto& a, const auto& b) { return a.rank < b.rank; });
    std::function<int()> run;
    for (auto& command : commands) {
        CLI::App* sub = app.add_subcommand(command.name, command.description);
        auto runner = command.setup(*sub);
        sub->callback([&run, runner] { run = runner; });
    }

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        int code = app.exit(e);
        return code == 0 ? 0 : kesto::cli::kUsage;
    }
    try {
        return run ? run() : kesto::cli::kUsage;
    } catch (const kesto::cli::UsageError& e) {
        std::cerr << "kesto: " << e.what() << "\n";
        return kesto::cli::kUsage;
    }
}

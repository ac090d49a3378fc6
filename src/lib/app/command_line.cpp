/*
 * Turns the program's arguments into one CommandLine value, and builds the texts for help and
 * version from the configuration. parseCommandLine walks the arguments once from left to right:
 * the first help, version or refusal ends the walk, and otherwise the files gathered on the way
 * are returned with the default action, Run. Nothing here prints, exits or looks at the disk.
 */
#include "app/command_line.hpp"

namespace sheetcleave {
namespace {

CommandLine only(CommandLine::Action action) {
    CommandLine line;
    line.action = action;
    return line;
}

CommandLine refuse(std::string_view program, const std::string& problem) {
    CommandLine line = only(CommandLine::Action::Refuse);
    line.problem = std::string(program) + ": " + problem + " (see '" + std::string(program) + " --help')";
    return line;
}

}  // namespace

CommandLine parseCommandLine(std::span<const std::string_view> arguments, std::string_view program) {
    CommandLine line;
    // Once set it stays set: in "-- -a.pdf --help" both later arguments are files, and so is a
    // second "--".
    bool optionsEnded = false;
    for (const std::string_view argument : arguments) {
        if (!optionsEnded && argument.starts_with('-')) {
            if (argument == "--") {
                optionsEnded = true;
            } else if (argument == "--help" || argument == "-h") {
                // Returns a fresh value, so files read before it are dropped: "a.pdf --help" gives
                // Help with no files.
                return only(CommandLine::Action::Help);
            } else if (argument == "--version") {
                return only(CommandLine::Action::Version);
            } else {
                // Also "-": the program reads no file from standard input.
                // Only the option's name goes into the line, which stays one
                // line even when the argument holds a line break.
                std::string name(argument.substr(0, argument.find_first_of("=\n\r")));
                // Here "--size=3" is reported as '--size'; without a "=" or line break the whole
                // argument is the name.
                return refuse(program, "unknown option '" + name + "'");
            }
        } else if (argument.empty()) {
            // One empty argument refuses the whole line, even when other files were given.
            return refuse(program, "the file's name is empty");
        } else {
            line.files.emplace_back(argument);
        }
    }
    return line;
}

std::string usageText(const AppConfig& config) {
    const std::string program(config.productName);
    return "Usage: " + program + " [FILE...]\n" +
           "Opens the window \"" + std::string(config.window.title) +
           "\", which crops PDF files from A3 to A4 size.\n"
           "Each FILE, a PDF file's path or file:// address, is loaded in it as if chosen there,\n"
           "several as one stack.\n"
           "When the program is running already, its window loads the FILEs in place of what it\n"
           "shows and comes to the front.\n"
           "\n"
           "  -h, --help     show this help and exit\n"
           "      --version  show the version and exit\n";
}

std::string versionText(const AppConfig& config) {
    return std::string(config.productName) + " " + std::string(config.version) + "\n";
}

}  // namespace sheetcleave

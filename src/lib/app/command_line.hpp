#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/configuration.hpp"

namespace sheetcleave {

// Exit status after a command line the program cannot follow, as other
// command-line programs give it.
inline constexpr int kExitUsage = 2;

// What the command line asks for. The program takes any number of files, each
// a path or a file:// address (file managers pass either); which of the two
// it is, and whether it exists, is left to the shell, which hands the files to
// the page as one stack and reports a file it cannot read there, in the
// window.
struct CommandLine {
    enum class Action {
        Run,      // open the window, with `files` loaded when given
        Help,     // print the usage on standard output and exit 0
        Version,  // print the program's name and version and exit 0
        Refuse,   // print `problem` on standard error and exit kExitUsage
    };
    Action action = Action::Run;
    std::vector<std::string> files;
    std::string problem;  // one line, without the line end
};

// Reads the arguments after the program's name. "--help"/"-h" and
// "--version" win over everything after them; "--" ends the options, so a
// file whose name starts with "-" can be given after it.
CommandLine parseCommandLine(std::span<const std::string_view> arguments, std::string_view program);

// The usage text printed for --help, ending with a line end.
std::string usageText(const AppConfig& config);

// The line printed for --version, ending with a line end.
std::string versionText(const AppConfig& config);

}  // namespace sheetcleave

/*
 * Checks the command line at two levels. The CommandLines cases call parseCommandLine directly and
 * compare the whole result; the Answers cases go through runProgram with a shell that fails the
 * test when it is built or run, and compare the exit status and both output streams. The last test
 * reads the usage text itself, which the Answers cases only compare with the function that makes
 * it.
 */
#include "app/command_line.hpp"

#include <gtest/gtest.h>

#include <sstream>
#include <vector>

#include "app/startup.hpp"

namespace sheetcleave {
namespace {

using Action = CommandLine::Action;

struct LineCase {
    const char* name;
    std::vector<std::string_view> arguments;
    Action action;
    // Empty for Help, Version and Refuse even when a file came first, as in HelpAfterAFile: the
    // early answers carry no files.
    std::vector<std::string> files;
    std::string problem;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// LineCase; a failure then shows the case's name instead of the struct's bytes.
void PrintTo(const LineCase& c, std::ostream* os) { *os << c.name; }

class CommandLines : public ::testing::TestWithParam<LineCase> {};

TEST_P(CommandLines, AreReadAsUsersExpect) {
    const auto& c = GetParam();
    const CommandLine line = parseCommandLine(c.arguments, "sheetcleave");
    EXPECT_EQ(line.action, c.action);
    EXPECT_EQ(line.files, c.files);
    EXPECT_EQ(line.problem, c.problem);
}

// The names become parts of test names, so each must be unique in its suite and hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, CommandLines,
    ::testing::Values(
        LineCase{"Nothing", {}, Action::Run, {}, ""},
        LineCase{"APath", {"scans/exam.pdf"}, Action::Run, {"scans/exam.pdf"}, ""},
        LineCase{"AFileAddress", {"file:///home/a/exam%20one.pdf"}, Action::Run, {"file:///home/a/exam%20one.pdf"}, ""},
        LineCase{"ANameStartingWithADashAfterTheEndOfOptions", {"--", "-exam.pdf"}, Action::Run, {"-exam.pdf"}, ""},
        LineCase{"HelpLong", {"--help"}, Action::Help, {}, ""},
        LineCase{"HelpShort", {"-h"}, Action::Help, {}, ""},
        LineCase{"HelpAfterAFile", {"exam.pdf", "--help"}, Action::Help, {}, ""},
        LineCase{"Version", {"--version"}, Action::Version, {}, ""},
        LineCase{"VersionAfterTheEndOfOptionsIsAFile", {"--", "--version"}, Action::Run, {"--version"}, ""},
        LineCase{"UnknownOption", {"--fullscreen"}, Action::Refuse, {},
                 "sheetcleave: unknown option '--fullscreen' (see 'sheetcleave --help')"},
        LineCase{"UnknownOptionWithAValueNamesOnlyTheOption", {"--display=:1"}, Action::Refuse, {},
                 "sheetcleave: unknown option '--display' (see 'sheetcleave --help')"},
        LineCase{"UnknownOptionWithALineBreakStaysOneLine", {"-x\nmore"}, Action::Refuse, {},
                 "sheetcleave: unknown option '-x' (see 'sheetcleave --help')"},
        LineCase{"StandardInput", {"-"}, Action::Refuse, {},
                 "sheetcleave: unknown option '-' (see 'sheetcleave --help')"},
        LineCase{"UnknownOptionBeforeHelp", {"--bogus", "--help"}, Action::Refuse, {},
                 "sheetcleave: unknown option '--bogus' (see 'sheetcleave --help')"},
        LineCase{"SeveralFilesInTheirOrder", {"b.pdf", "--", "a.pdf", "-c.pdf"}, Action::Run,
                 {"b.pdf", "a.pdf", "-c.pdf"}, ""},
        LineCase{"AnOptionAfterFiles", {"a.pdf", "b.pdf", "--bogus"}, Action::Refuse, {},
                 "sheetcleave: unknown option '--bogus' (see 'sheetcleave --help')"},
        LineCase{"AnEmptyName", {""}, Action::Refuse, {},
                 "sheetcleave: the file's name is empty (see 'sheetcleave --help')"}),
    [](const auto& row) { return std::string(row.param.name); });

// A shell that must not be touched: help, version and refusals need no desktop.
class UntouchedShell : public Shell {
public:
    // ADD_FAILURE records the failure without leaving the function, so success is still returned
    // and the stream comparisons run as well.
    Status build(const StartupContext&) override {
        ADD_FAILURE() << "the shell was built";
        return success();
    }
    Status run(const std::vector<std::string>&) override {
        ADD_FAILURE() << "the shell was run";
        return success();
    }
};

struct ProgramCase {
    const char* name;
    std::vector<std::string_view> arguments;
    // The cases give it as a plain number, so a changed kExitUsage shows up as a failure.
    int status;
    std::string output;
    std::string errors;
};

void PrintTo(const ProgramCase& c, std::ostream* os) { *os << c.name; }

class Answers : public ::testing::TestWithParam<ProgramCase> {};

// Both streams are compared in full, so text sent to the wrong one fails twice: once where it is
// missing and once where it is not expected.
TEST_P(Answers, ComeWithoutTheDesktop) {
    const auto& c = GetParam();
    UntouchedShell shell;
    std::ostringstream output, errors;
    EXPECT_EQ(runProgram(c.arguments, shell, output, errors, {}), c.status);
    EXPECT_EQ(output.str(), c.output);
    EXPECT_EQ(errors.str(), c.errors);
}

// The refusal expected here ends with a line end, which CommandLine::problem does not have;
// runProgram has to add it. The help and version texts already end with their own.
INSTANTIATE_TEST_SUITE_P(
    Cases, Answers,
    ::testing::Values(ProgramCase{"Help", {"--help"}, 0, usageText(kBuiltInConfiguration), ""},
                      ProgramCase{"Version", {"--version"}, 0, "sheetcleave " + std::string(kVersion) + "\n", ""},
                      ProgramCase{"UnknownOption", {"--nope"}, 2, "",
                                  "sheetcleave: unknown option '--nope' (see 'sheetcleave --help')\n"}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(Usage, NamesTheFileArgumentAndEveryOption) {
    const std::string usage = usageText(kBuiltInConfiguration);
    EXPECT_TRUE(usage.starts_with("Usage: sheetcleave [FILE...]\n"));
    // The last entry is no option: it makes sure the usage mentions that a file may be given as an
    // address.
    for (const char* option : {"--help", "-h", "--version", "file://"}) {
        EXPECT_NE(usage.find(option), std::string::npos) << option;
    }
}

}  // namespace
}  // namespace sheetcleave

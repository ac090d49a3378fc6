#include "app/startup.hpp"

#include <gtest/gtest.h>

#include <sstream>
#include <stdexcept>
#include <thread>
#include <vector>

#include "platform/thread.hpp"

namespace sheetcleave {
namespace {

// Records what start-up asks of the shell; fails where told to.
class FakeShell : public Shell {
public:
    Status build(const StartupContext& context) override {
        // Logged before the error is returned, so a call that fails still shows up in `calls`.
        calls.push_back("build");
        builtWith = context.config;
        if (buildError) return Error{*buildError};
        return success();
    }
    Status run(const std::vector<std::string>& files) override {
        calls.push_back("run");
        ranWith = files;
        if (runError) return Error{*runError};
        return success();
    }

    std::vector<std::string> calls;
    const AppConfig* builtWith = nullptr;
    std::vector<std::string> ranWith;
    // Empty means the step succeeds; a text makes it fail with that text.
    std::optional<std::string> buildError;
    std::optional<std::string> runError;
};

// Sets only the configuration, the one field FakeShell looks at; the assets stay null and the icon
// empty.
StartupContext plainContext() {
    StartupContext context;
    context.config = &kBuiltInConfiguration;
    return context;
}

// The options are kept as plain values and made into StartupOptions in the
// test: GCC 12 at -O3 reports a std::function copied out of a brace list as
// possibly uninitialized.
struct FailureCase {
    const char* name;
    StartupContext (*buildContext)();
    std::optional<std::string> buildError;
    std::optional<std::string> runError;
    std::string expectedLine;
    // Shows where start-up stopped: a failed build must leave "run" out of the list.
    std::vector<std::string> expectedCalls;
};

// GoogleTest finds this by argument-dependent lookup and prints the row's name instead of the
// bytes of the struct.
void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

class StartFailures : public ::testing::TestWithParam<FailureCase> {};

TEST_P(StartFailures, WriteOneLineAndExitWith101) {
    const auto& c = GetParam();
    FakeShell shell;
    shell.buildError = c.buildError;
    shell.runError = c.runError;
    std::ostringstream errors;

    const StartupOptions options{.buildContext = c.buildContext};
    EXPECT_EQ(runStartup(shell, errors, options), kExitStartFailed);
    EXPECT_EQ(errors.str(), c.expectedLine + "\n");
    EXPECT_EQ(shell.calls, c.expectedCalls);
}

// Thrown on the context thread; its text has to come back through buildOnContextThread to end the
// expected line.
StartupContext throwing() { throw std::runtime_error("icon table is empty"); }

// In each row the two optionals are the errors of build and run, and {} means none. In the last
// row "first\nsecond\r\n" becomes "first second" and two spaces, one for each line-break
// character.
INSTANTIATE_TEST_SUITE_P(
    Startup, StartFailures,
    ::testing::Values(
        FailureCase{"context_build_throws",
                    throwing,
                    {},
                    {},
                    "the generated start-up context failed during its creation: icon table is empty",
                    {}},
        FailureCase{"no_display",
                    plainContext,
                    "cannot open display :99",
                    {},
                    "error while running the application: cannot open display :99",
                    {"build"}},
        FailureCase{"window_cannot_be_created",
                    plainContext,
                    {},
                    "web view could not be created",
                    "Failed to setup app: web view could not be created",
                    {"build", "run"}},
        // The shell's text may span lines; the failure stays one line.
        FailureCase{"multi_line_detail_stays_one_line",
                    plainContext,
                    "first\nsecond\r\n",
                    {},
                    "error while running the application: first second  ",
                    {"build"}}),
    [](const auto& row) { return std::string(row.param.name); });

// A stack larger than the address space: the thread cannot start, and the
// line carries the system's own reason.
TEST(Startup, AThreadThatCannotStartIsReportedWithTheSystemsReason) {
    constexpr std::size_t kImpossibleStack = std::size_t{1} << 62;
    // The system's wording differs between platforms, so it is obtained by asking for the same
    // impossible stack directly and not written out here.
    const std::error_code reason = platform::runOnThreadWithStack("probe", kImpossibleStack, [] {});
    // Had the thread started, there would be no reason to compare with, so the test stops here.
    ASSERT_TRUE(reason);
    FakeShell shell;
    std::ostringstream errors;

    const StartupOptions options{.buildContext = plainContext, .contextStack = kImpossibleStack};
    EXPECT_EQ(runStartup(shell, errors, options), kExitStartFailed);
    EXPECT_EQ(errors.str(), "unable to create thread with 8MiB stack: " + reason.message() + "\n");
    EXPECT_TRUE(shell.calls.empty());
}

// The stack size and the thread's name are checked where the platform's
// thread is (platform/*/thread_*_test.cpp).
TEST(Startup, BuildsTheContextOnAThreadOfItsOwnThenRunsTheShell) {
    // A default-made id stands for no thread, which lets the check below tell that the builder ran
    // at all.
    std::thread::id builtOn;
    StartupOptions options{.buildContext = [&] {
        builtOn = std::this_thread::get_id();
        return plainContext();
    }};
    FakeShell shell;
    std::ostringstream errors;

    EXPECT_EQ(runStartup(shell, errors, options), kExitClosed);
    EXPECT_EQ(errors.str(), "");
    EXPECT_NE(builtOn, std::thread::id{});
    EXPECT_NE(builtOn, std::this_thread::get_id());
    EXPECT_EQ(options.contextStack, 8u * 1024 * 1024);
    EXPECT_EQ(shell.calls, (std::vector<std::string>{"build", "run"}));
    // Compares addresses: the shell must be given the built-in configuration itself.
    EXPECT_EQ(shell.builtWith, &kBuiltInConfiguration);
    EXPECT_TRUE(shell.ranWith.empty());
}

TEST(Startup, HandsTheCommandLinesFilesToTheShell) {
    FakeShell shell;
    std::ostringstream output, errors;
    const std::vector<std::string_view> arguments{"file:///tmp/exam.pdf", "b.pdf"};
    EXPECT_EQ(runProgram(arguments, shell, output, errors, {.buildContext = plainContext}), kExitClosed);
    // Joined so that one check covers both streams: a run that succeeds writes nothing.
    EXPECT_EQ(output.str() + errors.str(), "");
    EXPECT_EQ(shell.calls, (std::vector<std::string>{"build", "run"}));
    // A file address and a plain path arrive unchanged and in the order given.
    EXPECT_EQ(shell.ranWith, (std::vector<std::string>{"file:///tmp/exam.pdf", "b.pdf"}));
}

TEST(WindowIcon, IsThirtyTwoSquarePixelsOfRgba) {
    const WindowIcon icon = defaultWindowIcon();
    ASSERT_EQ(icon.rgba.size(), 4096u);
    // The corners of the picture are transparent, the middle of its left half is opaque.
    EXPECT_EQ(icon.rgba[3], 0);
    EXPECT_EQ(icon.rgba[(16 * 32 + 8) * 4 + 3], 255);
}

}  // namespace
}  // namespace sheetcleave

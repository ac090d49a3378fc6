#include "app/startup.hpp"

#include <gtest/gtest.h>
#include <pthread.h>

#include <sstream>
#include <stdexcept>
#include <vector>

namespace sheetcleave {
namespace {

// Records what start-up asks of the shell; fails where told to.
class FakeShell : public shell::Shell {
public:
    Status build(const StartupContext& context) override {
        calls.push_back("build");
        builtWith = context.config;
        if (buildError) return Error{*buildError};
        return success();
    }
    Status run() override {
        calls.push_back("run");
        if (runError) return Error{*runError};
        return success();
    }

    std::vector<std::string> calls;
    const AppConfig* builtWith = nullptr;
    std::optional<std::string> buildError;
    std::optional<std::string> runError;
};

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
    std::size_t contextStack;
    std::optional<std::string> buildError;
    std::optional<std::string> runError;
    std::string expectedLine;
    std::vector<std::string> expectedCalls;
};

void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

class StartFailures : public ::testing::TestWithParam<FailureCase> {};

TEST_P(StartFailures, WriteOneLineAndExitWith101) {
    const auto& c = GetParam();
    FakeShell shell;
    shell.buildError = c.buildError;
    shell.runError = c.runError;
    std::ostringstream errors;

    const StartupOptions options{.buildContext = c.buildContext, .contextStack = c.contextStack};
    EXPECT_EQ(runStartup(shell, errors, options), kExitStartFailed);
    EXPECT_EQ(errors.str(), c.expectedLine + "\n");
    EXPECT_EQ(shell.calls, c.expectedCalls);
}

StartupContext throwing() { throw std::runtime_error("icon table is empty"); }

INSTANTIATE_TEST_SUITE_P(
    Startup, StartFailures,
    ::testing::Values(
        // A stack larger than the address space: the thread cannot start.
        FailureCase{"thread_cannot_start",
                    plainContext,
                    std::size_t{1} << 62,
                    {},
                    {},
                    "unable to create thread with 8MiB stack: Resource temporarily unavailable",
                    {}},
        FailureCase{"context_build_throws",
                    throwing,
                    kContextThreadStack,
                    {},
                    {},
                    "the generated start-up context failed during its creation: icon table is empty",
                    {}},
        FailureCase{"no_display",
                    plainContext,
                    kContextThreadStack,
                    "cannot open display :99",
                    {},
                    "error while running the application: cannot open display :99",
                    {"build"}},
        FailureCase{"window_cannot_be_created",
                    plainContext,
                    kContextThreadStack,
                    {},
                    "web view could not be created",
                    "Failed to setup app: web view could not be created",
                    {"build", "run"}},
        // The shell's text may span lines; the failure stays one line.
        FailureCase{"multi_line_detail_stays_one_line",
                    plainContext,
                    kContextThreadStack,
                    "first\nsecond\r\n",
                    {},
                    "error while running the application: first second  ",
                    {"build"}}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(Startup, BuildsTheContextOnAnEightMebibyteThreadThenRunsTheShell) {
    std::size_t stackSize = 0;
    char threadName[16] = {};
    bool onMainThread = true;
    const pthread_t mainThread = pthread_self();
    StartupOptions options{.buildContext = [&] {
        pthread_attr_t attributes;
        pthread_getattr_np(pthread_self(), &attributes);
        pthread_attr_getstacksize(&attributes, &stackSize);
        pthread_attr_destroy(&attributes);
        pthread_getname_np(pthread_self(), threadName, sizeof threadName);
        onMainThread = pthread_equal(pthread_self(), mainThread) != 0;
        return plainContext();
    }};
    FakeShell shell;
    std::ostringstream errors;

    EXPECT_EQ(runStartup(shell, errors, options), kExitClosed);
    EXPECT_EQ(errors.str(), "");
    EXPECT_FALSE(onMainThread);
    EXPECT_GE(stackSize, kContextThreadStack);
    EXPECT_EQ(kContextThreadStack, 8u * 1024 * 1024);
    EXPECT_STREQ(threadName, "startup-ctx");
    EXPECT_EQ(shell.calls, (std::vector<std::string>{"build", "run"}));
    EXPECT_EQ(shell.builtWith, &kBuiltInConfiguration);
}

TEST(WindowIcon, IsThirtyTwoSquarePixelsOfRgba) {
    const WindowIcon icon = defaultWindowIcon();
    ASSERT_EQ(icon.rgba.size(), 4096u);
    // The corners of the picture are transparent, its middle is opaque.
    EXPECT_EQ(icon.rgba[3], 0);
    EXPECT_EQ(icon.rgba[(16 * 32 + 16) * 4 + 3], 255);
}

}  // namespace
}  // namespace sheetcleave

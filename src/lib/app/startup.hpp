#pragma once

#include <cstddef>
#include <functional>
#include <iosfwd>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/result.hpp"
#include "app/shell.hpp"
#include "app/startup_context.hpp"

namespace sheetcleave {

// Exit status of the process: the window was closed, or starting failed.
inline constexpr int kExitClosed = 0;
inline constexpr int kExitStartFailed = 101;

// The ways starting can fail, in the order start-up can meet them.
enum class StartStep {
    ContextThread,     // the context thread could not be started
    ContextBuild,      // building the StartupContext ended abnormally
    BuildApplication,  // the shell could not be built (no display, ...)
    Setup,             // the window or its web view could not be created
};

struct StartFailure {
    StartStep step;
    std::string detail;  // the system's or the shell's own error text
};

// The one line written to standard error for a failure, without the line end.
// Line breaks inside the detail become spaces, so a failure is always exactly
// one line.
std::string failureMessage(const StartFailure& failure);

// The context is built on a thread of its own with this stack size, as the
// context may be large; the main thread keeps its default stack.
inline constexpr std::size_t kContextThreadStack = 8 * 1024 * 1024;

// Runs `build` on a new thread named "startup-ctx" with a stack of
// `stackBytes` and waits for it. An exception escaping `build` counts as the
// thread ending abnormally. `stackBytes` is a parameter only so that tests can
// make the thread fail to start.
Result<StartupContext> buildOnContextThread(const std::function<StartupContext()>& build,
                                            std::size_t stackBytes = kContextThreadStack);

// How a run is put together; tests replace the pieces.
struct StartupOptions {
    std::function<StartupContext()> buildContext;
    std::size_t contextStack = kContextThreadStack;
    // The files to open in the window, from the command line.
    std::vector<std::string> files = {};
};

// The start-up order: build the context on the context thread, build the
// shell's application from it, then run it on this thread until the window is
// closed. Writes one line to `errors` on failure and gives the exit status.
int runStartup(Shell& shell, std::ostream& errors, const StartupOptions& options);

// The process as a whole: reads the command line (the arguments after the
// program's name), answers --help and --version on `output` and a command line
// it cannot follow on `errors` (exit status kExitUsage), all without touching
// the desktop, and otherwise starts as runStartup does, with the files given.
int runProgram(std::span<const std::string_view> arguments, Shell& shell, std::ostream& output,
               std::ostream& errors, StartupOptions options);

}  // namespace sheetcleave

#pragma once

#include <cstddef>
#include <functional>
#include <iosfwd>
#include <string>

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
};

// The start-up order: build the context on the context thread, build the
// shell's application from it, then run it on this thread until the window is
// closed. Writes one line to `errors` on failure and gives the exit status.
int runStartup(Shell& shell, std::ostream& errors, const StartupOptions& options);

}  // namespace sheetcleave

/*
 * Takes the process from its arguments to an exit status. runProgram answers or refuses the
 * command line, or passes its files on to runStartup, which has the context built on a separate
 * thread and then calls the shell's build and run on the calling thread. Failures travel as Result
 * values up to runStartup, where each becomes one line of text and the same exit status.
 */
#include "app/startup.hpp"

#include <exception>
#include <optional>
#include <ostream>
#include <system_error>

#include "app/command_line.hpp"
#include "platform/thread.hpp"

namespace sheetcleave {

std::string failureMessage(const StartFailure& failure) {
    std::string line;
    switch (failure.step) {
        case StartStep::ContextThread:
            line = "unable to create thread with 8MiB stack: " + failure.detail;
            break;
        case StartStep::ContextBuild:
            line = "the generated start-up context failed during its creation: " + failure.detail;
            break;
        case StartStep::BuildApplication:
            line = "error while running the application: " + failure.detail;
            break;
        case StartStep::Setup:
            line = "Failed to setup app: " + failure.detail;
            break;
    }
    // Replaced one for one after the detail is joined on, so "\r\n" turns into two spaces and the
    // length stays the same.
    for (char& c : line) {
        if (c == '\n' || c == '\r') c = ' ';
    }
    return line;
}

Result<StartupContext> buildOnContextThread(const std::function<StartupContext()>& build, std::size_t stackBytes) {
    std::optional<StartupContext> context;
    std::string failure;
    // An exception leaving a noexcept function ends the process, so both handlers are needed to
    // turn a throw into text. The captured locals stay valid because the call returns only after
    // the thread is done.
    const std::error_code notStarted = platform::runOnThreadWithStack("startup-ctx", stackBytes, [&]() noexcept {
        try {
            context = build();
        } catch (const std::exception& e) {
            failure = e.what();
        } catch (...) {
            failure = "unknown exception";
        }
    });
    // Checked first: when the thread never started, the context is empty too, but `failure` holds
    // no text to report.
    if (notStarted) return Error{notStarted.message()};
    if (!context) return Error{failure};
    return std::move(*context);
}

int runStartup(Shell& shell, std::ostream& errors, const StartupOptions& options) {
    auto fail = [&](StartStep step, const std::string& detail) {
        errors << failureMessage({step, detail}) << '\n' << std::flush;
        return kExitStartFailed;
    };

    // Thread start and thread failure are told apart by whether the job ran.
    bool started = false;
    // Sets the flag before building, so a builder that throws still counts as started and is
    // reported as ContextBuild rather than ContextThread.
    const std::function<StartupContext()> tracked = [&] {
        started = true;
        return options.buildContext();
    };
    auto context = buildOnContextThread(tracked, options.contextStack);
    if (!context) return fail(started ? StartStep::ContextBuild : StartStep::ContextThread, context.error().message);

    if (auto built = shell.build(context.value()); !built) {
        return fail(StartStep::BuildApplication, built.error().message);
    }
    if (auto ran = shell.run(options.files); !ran) return fail(StartStep::Setup, ran.error().message);
    return kExitClosed;
}

int runProgram(std::span<const std::string_view> arguments, Shell& shell, std::ostream& output,
               std::ostream& errors, StartupOptions options) {
    const AppConfig& config = kBuiltInConfiguration;
    CommandLine line = parseCommandLine(arguments, config.productName);
    switch (line.action) {
        case CommandLine::Action::Help:
            output << usageText(config) << std::flush;
            return kExitClosed;
        case CommandLine::Action::Version:
            output << versionText(config) << std::flush;
            return kExitClosed;
        case CommandLine::Action::Refuse:
            errors << line.problem << '\n' << std::flush;
            return kExitUsage;
        case CommandLine::Action::Run:
            break;
    }
    // Replaces whatever files the caller had put in the options; the command line decides.
    options.files = std::move(line.files);
    return runStartup(shell, errors, options);
}

}  // namespace sheetcleave

#include "app/startup.hpp"

#include <pthread.h>

#include <cstring>
#include <exception>
#include <optional>
#include <ostream>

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
    for (char& c : line) {
        if (c == '\n' || c == '\r') c = ' ';
    }
    return line;
}

namespace {

struct ContextJob {
    const std::function<StartupContext()>* build;
    std::optional<StartupContext> context;
    std::string failure;
};

void* runContextJob(void* argument) {
    auto* job = static_cast<ContextJob*>(argument);
    // The name shows in debuggers and /proc; at most 15 characters.
    pthread_setname_np(pthread_self(), "startup-ctx");
    try {
        job->context = (*job->build)();
    } catch (const std::exception& e) {
        job->failure = e.what();
    } catch (...) {
        job->failure = "unknown exception";
    }
    return nullptr;
}

}  // namespace

Result<StartupContext> buildOnContextThread(const std::function<StartupContext()>& build, std::size_t stackBytes) {
    // std::thread cannot set a stack size; pthread attributes can.
    pthread_attr_t attributes;
    if (int error = pthread_attr_init(&attributes); error != 0) return Error{std::strerror(error)};
    int error = pthread_attr_setstacksize(&attributes, stackBytes);
    ContextJob job{&build, std::nullopt, {}};
    pthread_t thread{};
    if (error == 0) error = pthread_create(&thread, &attributes, runContextJob, &job);
    pthread_attr_destroy(&attributes);
    if (error != 0) return Error{std::strerror(error)};
    pthread_join(thread, nullptr);
    if (!job.context) return Error{job.failure};
    return std::move(*job.context);
}

int runStartup(shell::Shell& shell, std::ostream& errors, const StartupOptions& options) {
    auto fail = [&](StartStep step, const std::string& detail) {
        errors << failureMessage({step, detail}) << '\n' << std::flush;
        return kExitStartFailed;
    };

    // Thread start and thread failure are told apart by whether the job ran.
    bool started = false;
    const std::function<StartupContext()> tracked = [&] {
        started = true;
        return options.buildContext();
    };
    auto context = buildOnContextThread(tracked, options.contextStack);
    if (!context) return fail(started ? StartStep::ContextBuild : StartStep::ContextThread, context.error().message);

    if (auto built = shell.build(context.value()); !built) {
        return fail(StartStep::BuildApplication, built.error().message);
    }
    if (auto ran = shell.run(); !ran) return fail(StartStep::Setup, ran.error().message);
    return kExitClosed;
}

}  // namespace sheetcleave

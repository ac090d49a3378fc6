// The process side of start-up: the pieces compiled into the executable (the
// embedded asset table, the platform shell) put together. Kept apart from
// startup.cpp so that the start-up order is unit-tested without either.

#include <cstdlib>
#include <iostream>

#include "app/startup.hpp"

namespace sheetcleave {

StartupContext buildStartupContext() {
    const AppConfig& config = kBuiltInConfiguration;
    return {
        .config = &config,
        .assets = &embeddedAssetTable(),
        .icon = defaultWindowIcon(),
        .package = {config.productName, config.version, config.authors, config.description},
    };
}

void runApplication() {
    auto shell = shell::makePlatformShell();
    const int status = runStartup(*shell, std::cerr, {.buildContext = buildStartupContext, .contextStack = kContextThreadStack});
    // The shell's objects are released before the process ends, as it would
    // after the event loop of any GTK program.
    shell.reset();
    std::exit(status);
}

}  // namespace sheetcleave

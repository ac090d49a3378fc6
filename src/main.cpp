// The process entry, where the desktop program is put together: the built-in
// configuration, the page compiled into the executable and this platform's
// shell, handed to start-up. The program reads no command-line arguments of its
// own, and hands none to the toolkit.

#include <iostream>

#include "app/configuration.hpp"
#include "app/startup.hpp"
#include "assets/embedded_asset_table.hpp"
#include "shell/platform_shell.hpp"

namespace {

sheetcleave::StartupContext buildStartupContext() {
    using namespace sheetcleave;
    const AppConfig& config = kBuiltInConfiguration;
    return {
        .config = &config,
        .assets = &embeddedAssetTable(),
        .icon = defaultWindowIcon(),
        .package = {config.productName, config.version},
    };
}

}  // namespace

int main() {
    auto shell = sheetcleave::shell::makePlatformShell();
    // The shell goes before the process ends, as it would after the event loop
    // of any GTK program.
    return sheetcleave::runStartup(*shell, std::cerr, {.buildContext = buildStartupContext});
}

// The process entry, where the desktop program is put together: the built-in
// configuration, the page compiled into the executable and this platform's
// shell, handed to start-up with the command line. The toolkit gets none of
// the arguments: the program's own are all it reads.

#include <iostream>
#include <string_view>
#include <vector>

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

int main(int argc, char** argv) {
    const std::vector<std::string_view> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
    auto shell = sheetcleave::shell::makePlatformShell();
    // The shell goes before the process ends, as it would after the event loop
    // of any GTK program.
    return sheetcleave::runProgram(arguments, *shell, std::cout, std::cerr, {.buildContext = buildStartupContext});
}

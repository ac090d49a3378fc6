#pragma once

#include <memory>

#include "app/shell.hpp"

namespace sheetcleave::shell {

// The shell of the platform this executable is built for. Each backend
// defines it in its own files, and the build compiles exactly one backend.
std::unique_ptr<Shell> makePlatformShell();

}  // namespace sheetcleave::shell

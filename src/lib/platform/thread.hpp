#pragma once

#include <cstddef>
#include <functional>
#include <system_error>

namespace sheetcleave::platform {

// Runs `body` on a new thread whose stack is `stackBytes` (the standard
// library cannot set a thread's stack size) and waits for it to end. The
// thread carries `name` where the system shows thread names (debuggers, the
// process listing); systems that cut names short keep the first 15 bytes.
//
// Gives no error once `body` has run. When the thread cannot be started, for
// example because the stack cannot be had, gives the system's reason and
// `body` never runs. An exception must not escape `body`: the caller catches
// what it wants to report, anything else ends the process.
std::error_code runOnThreadWithStack(const char* name, std::size_t stackBytes, const std::function<void()>& body);

}  // namespace sheetcleave::platform

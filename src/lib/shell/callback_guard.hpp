#pragma once

#include <type_traits>

namespace sheetcleave::shell {

// Runs the body of a GTK or WebKit callback, keeping any exception on our side
// of the C boundary (one crossing it ends the process). A failure caught here
// leaves the event to `fallback`, which says what the toolkit sees instead;
// where a failure must reach the user, the body catches and reports it itself.
template <typename F>
auto guarded(F&& body, std::invoke_result_t<F&> fallback) noexcept -> std::invoke_result_t<F&> {
    try {
        return body();
    } catch (...) {
        return fallback;
    }
}

// The same for a body that gives nothing back.
template <typename F>
    requires std::is_void_v<std::invoke_result_t<F&>>
void guarded(F&& body) noexcept {
    try {
        body();
    } catch (...) {
    }
}

}  // namespace sheetcleave::shell

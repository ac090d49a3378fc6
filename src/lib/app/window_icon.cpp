#include "app/startup_context.hpp"

// The icon's bytes, placed by window_icon.S.
extern "C" const std::uint8_t sheetcleave_window_icon[];
extern "C" const std::uint8_t sheetcleave_window_icon_end[];

namespace sheetcleave {

WindowIcon defaultWindowIcon() {
    return {std::span<const std::uint8_t>(sheetcleave_window_icon, sheetcleave_window_icon_end)};
}

}  // namespace sheetcleave

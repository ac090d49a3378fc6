#include "platform/embedded.hpp"

// The icon's bytes, placed by window_icon.S.
extern "C" const std::uint8_t sheetcleave_window_icon[];
extern "C" const std::uint8_t sheetcleave_window_icon_end[];

namespace sheetcleave::platform {

std::span<const std::uint8_t> embeddedWindowIconRgba() {
    return {sheetcleave_window_icon, sheetcleave_window_icon_end};
}

}  // namespace sheetcleave::platform

#include "app/geometry.hpp"

#include <algorithm>

namespace sheetcleave {

std::optional<Rect> placementArea(const std::optional<MonitorAreas>& primary,
                                  const std::optional<MonitorAreas>& first) {
    const auto& monitor = primary ? primary : first;
    if (!monitor) return std::nullopt;
    return monitor->workArea.value_or(monitor->geometry);
}

Size initialClientSize(const WindowConfig& window) {
    return {std::max(window.width, window.minWidth), std::max(window.height, window.minHeight)};
}

Rect centredOuterRect(const Rect& area, Size client, const FrameExtents& frame) {
    const int outerWidth = client.width + frame.left + frame.right;
    const int outerHeight = client.height + frame.top + frame.bottom;
    // C++ integer division truncates toward zero, which is the rule we want for
    // odd differences and for windows larger than the area alike.
    return {area.x + (area.width - outerWidth) / 2, area.y + (area.height - outerHeight) / 2, outerWidth,
            outerHeight};
}

}  // namespace sheetcleave

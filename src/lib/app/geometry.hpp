#pragma once

#include <optional>

#include "app/configuration.hpp"

namespace sheetcleave {

// Rectangles and sizes in logical pixels, in the desktop's coordinates.
struct Rect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    friend bool operator==(const Rect&, const Rect&) = default;
};

struct Size {
    int width = 0;
    int height = 0;
    friend bool operator==(const Size&, const Size&) = default;
};

// What the window manager's frame adds on each side of the client area.
// Zero everywhere when no window manager runs.
struct FrameExtents {
    int left = 0;
    int right = 0;
    int top = 0;
    int bottom = 0;
};

// One monitor as the toolkit reports it: its full area and, when the desktop
// publishes one, its work area (the area less panels and docks).
struct MonitorAreas {
    Rect geometry;
    std::optional<Rect> workArea;
};

// The area the window is centred in: the primary monitor's work area, else
// the first monitor's (no monitor is marked primary), and of that monitor the
// full area when its work area cannot be read. Nothing when there is no monitor.
std::optional<Rect> placementArea(const std::optional<MonitorAreas>& primary,
                                  const std::optional<MonitorAreas>& first);

// The client area the window opens with: the configured size, kept within the
// configured minimum.
Size initialClientSize(const WindowConfig& window);

// The outer rectangle (client area plus frame) centred in `area`:
// left = area.x + (area.width - outer width) / 2, and the same for top, each
// division truncated toward zero. A window larger than the area starts left
// of or above it, by the same formula.
Rect centredOuterRect(const Rect& area, Size client, const FrameExtents& frame);

}  // namespace sheetcleave

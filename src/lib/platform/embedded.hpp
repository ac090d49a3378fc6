#pragma once

#include <cstdint>
#include <span>

namespace sheetcleave::platform {

// Binary files compiled into the executable, as the build gives them. How a
// file gets in (an assembler .incbin, a resource, ...) depends on the object
// format, so each platform embeds them in its own files.

// icons/32x32.rgba: the default window icon, 32 by 32 pixels of 8-bit RGBA.
std::span<const std::uint8_t> embeddedWindowIconRgba();

}  // namespace sheetcleave::platform

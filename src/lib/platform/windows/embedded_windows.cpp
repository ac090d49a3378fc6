#include <windows.h>

#include "platform/embedded.hpp"
#include "platform/windows/resources.h"

namespace sheetcleave::platform {

namespace {

// A resource of the executable's own: it lives as long as the process, and
// LockResource only gives its address (nothing to unlock or free).
std::span<const std::uint8_t> resourceBytes(int id) {
    HMODULE executable = GetModuleHandleW(nullptr);
    HRSRC found = FindResourceW(executable, MAKEINTRESOURCEW(id), MAKEINTRESOURCEW(10) /* RT_RCDATA */);
    if (!found) return {};
    HGLOBAL loaded = LoadResource(executable, found);
    const void* bytes = loaded ? LockResource(loaded) : nullptr;
    if (!bytes) return {};
    return {static_cast<const std::uint8_t*>(bytes), SizeofResource(executable, found)};
}

}  // namespace

std::span<const std::uint8_t> embeddedWindowIconRgba() { return resourceBytes(SHEETCLEAVE_RESOURCE_WINDOW_ICON); }

}  // namespace sheetcleave::platform

/*
 * Wraps the embedded RGBA bytes as the default window icon.
 */
#include "app/startup_context.hpp"
#include "platform/embedded.hpp"

namespace sheetcleave {

WindowIcon defaultWindowIcon() { return {platform::embeddedWindowIconRgba()}; }

}  // namespace sheetcleave

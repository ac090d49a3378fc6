#include "shell/web_view_settings.hpp"

#include <filesystem>
#include <system_error>

namespace sheetcleave::shell {
namespace {

// Whether the machine has a GPU that renders: a DRM render node. Without one,
// WebKit's accelerated compositing runs on a software GL renderer (Mesa's
// llvmpipe), which composites the whole window, blurred background included,
// for every frame of an animation, and delays the first paint by the
// renderer's start; drawing without compositing repaints only what changed.
bool hasRenderNode() {
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/dev/dri", error)) {
        if (entry.path().filename().string().starts_with("renderD")) return true;
    }
    return false;
}

}  // namespace

ObjectRef<WebKitSettings> webViewSettings(bool automation) {
    ObjectRef<WebKitSettings> settings(webkit_settings_new());
#ifdef SHEETCLEAVE_DEVTOOLS
    webkit_settings_set_enable_developer_extras(settings.get(), TRUE);
#endif
    // Under the test driver the page's console goes to standard output, where
    // the tests read it; a normal start keeps it in the web view.
    webkit_settings_set_enable_write_console_messages_to_stdout(settings.get(), automation);
    if (!hasRenderNode()) {
        webkit_settings_set_hardware_acceleration_policy(settings.get(), WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    }
    return settings;
}

}  // namespace sheetcleave::shell

#include "shell/automation.hpp"

#include <string>

#include "shell/callback_guard.hpp"
#include "shell/gtk_handles.hpp"

namespace sheetcleave::shell {
namespace {

// What a driver's session is given.
struct Driven {
    WebKitWebView* view;
    const PackageInfo* package;
};

WebKitWebView* viewForSession(WebKitAutomationSession*, gpointer view) { return WEBKIT_WEB_VIEW(view); }

void onAutomationStarted(WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
    const auto& [view, package] = *static_cast<const Driven*>(data);
    guarded([&] {
        // The driver matches the "browserName" capability against this name.
        Handle<WebKitApplicationInfo, webkit_application_info_unref> info(webkit_application_info_new());
        webkit_application_info_set_name(info.get(), std::string(package->name).c_str());
        const auto parts = versionNumbers(package->version);
        webkit_application_info_set_version(info.get(), parts[0], parts[1], parts[2]);
        webkit_automation_session_set_application_info(session, info.get());
    });
    // The program has one window; every browsing context the driver asks for is it.
    g_signal_connect(session, "create-web-view", G_CALLBACK(viewForSession), view);
}

}  // namespace

// WebKitWebDriver starts the program with this variable set to the address it
// listens on; nothing else about the start (no argument) tells.
bool startedByDriver() { return g_getenv("WEBKIT_INSPECTOR_SERVER") != nullptr; }

void allowAutomation(WebKitWebContext* context, WebKitWebView* view, GtkWindow* window, const PackageInfo& package) {
    webkit_web_context_set_automation_allowed(context, TRUE);
    g_signal_connect_data(
        context, "automation-started", G_CALLBACK(onAutomationStarted), new Driven{view, &package},
        [](gpointer data, GClosure*) { delete static_cast<Driven*>(data); }, GConnectFlags{});
    // The driver closes the window through the view. Only under the driver:
    // otherwise the page itself could close the window with window.close(),
    // which WebKit allows a page with no history.
    g_signal_connect_swapped(view, "close", G_CALLBACK(gtk_widget_destroy), window);
}

}  // namespace sheetcleave::shell

/*
 * Decides, for each navigation or new window the web view asks about, whether it goes ahead, is
 * dropped or is passed to the desktop's browser. keepOnPageOrigin connects the signal handler,
 * which hands the address to the rules in app/navigation.hpp and applies their verdict. Once the
 * handler has decided it returns TRUE, so that WebKit's default handling does not decide again.
 */
#include "shell/navigation_policy.hpp"

#include <string_view>

#include "app/navigation.hpp"
#include "shell/callback_guard.hpp"

namespace sheetcleave::shell {
namespace {

GtkWindow* windowOf(WebKitWebView* view) {
    GtkWidget* top = gtk_widget_get_toplevel(GTK_WIDGET(view));
    // GTK returns the topmost ancestor even when the view is in no window, so the cast needs this
    // test. A null parent is accepted when the address is shown.
    return gtk_widget_is_toplevel(top) ? GTK_WINDOW(top) : nullptr;
}

gboolean onDecidePolicy(WebKitWebView* view, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                        gpointer pageOrigin) {
    // Only these two types carry a navigation decision, so the cast below relies on this test.
    if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
        return FALSE;  // responses: WebKit shows what it can and downloads the rest
    }
    WebKitNavigationAction* action =
        webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const char* address = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    const std::string_view uri = address ? address : "";

    if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
        const bool open = guarded(
            [&] {
                return decideNewWindow(uri, webkit_navigation_action_is_user_gesture(action)) ==
                       NewWindowVerdict::OpenInBrowser;
            },
            false);
        if (open) gtk_show_uri_on_window(windowOf(view), address, GDK_CURRENT_TIME, nullptr);
        // Ignored whether or not the browser was opened, so the view never gets a second window.
        webkit_policy_decision_ignore(decision);
        return TRUE;
    }
    // This is also where a file dropped on the view arrives: WebKitGTK turns it
    // into a navigation to its file:// address. A failure refuses.
    const bool allow =
        guarded([&] { return decideNavigation(uri, *static_cast<const std::string*>(pageOrigin)) == NavigationVerdict::Allow; }, false);
    if (allow) {
        webkit_policy_decision_use(decision);
    } else {
        webkit_policy_decision_ignore(decision);
    }
    return TRUE;
}

}  // namespace

void keepOnPageOrigin(WebKitWebView* view, const std::string& pageOrigin) {
    // The handler receives the string's address, not a copy, and casts it back to const before
    // reading it.
    g_signal_connect(view, "decide-policy", G_CALLBACK(onDecidePolicy), const_cast<std::string*>(&pageOrigin));
}

}  // namespace sheetcleave::shell

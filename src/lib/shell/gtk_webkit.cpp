// The shell on GTK 3 and WebKitGTK 4.1: the window "main" and its web view,
// with the handlers that give the page the web view behaviour it relies on
// (navigation, drops, the test driver). Serving the application origin and
// saving downloads have files of their own (scheme_serving.cpp,
// download_handling.cpp).
//
// Everything here runs on the main thread. No exception leaves a GTK or
// WebKit callback: each body runs under guarded().

#include <gdk/gdk.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "app/geometry.hpp"
#include "app/navigation.hpp"
#include "assets/request_handler.hpp"
#include "shell/callback_guard.hpp"
#include "shell/download_handling.hpp"
#include "shell/download_messages.hpp"
#include "shell/dropped_files.hpp"
#include "shell/gtk_handles.hpp"
#include "shell/platform_shell.hpp"
#include "shell/scheme_serving.hpp"

namespace sheetcleave::shell {
namespace {

class GtkWebKitShell final : public Shell {
public:
    Status build(const StartupContext& context) override;
    Status run() override;

private:
    // The steps of creating the window, in order.
    Status createWebContext();
    Status createWebView();
    Status createWindow();
    void showWindow();

    void placeWindow();
    void downloadEnded(const DownloadOutcome& outcome);

    static gboolean onMapped(GtkWidget*, GdkEvent*, gpointer self);
    static gboolean onDecidePolicy(WebKitWebView*, WebKitPolicyDecision*, WebKitPolicyDecisionType, gpointer self);
    static void onAutomationStarted(WebKitWebContext*, WebKitAutomationSession*, gpointer self);

    const StartupContext* context_ = nullptr;
    std::optional<AssetRequestHandler> assets_;
    DroppedFiles droppedFiles_;
    OriginServer originServer_;
    // The origin the page is loaded from, and its start address.
    std::string pageOrigin_;
    std::string startAddress_;
    bool automation_ = false;

    ObjectRef<WebKitWebContext> webContext_;
    ObjectRef<GtkWidget> window_;
    ObjectRef<GtkWidget> webView_;
    // The view, with the download messages laid over it.
    ObjectRef<GtkWidget> layout_;
    std::optional<DownloadMessages> downloadMessages_;
    bool placedAfterMap_ = false;
};

Status GtkWebKitShell::build(const StartupContext& context) {
    context_ = &context;
    const AppConfig& config = *context.config;

    // The program name gives the window its WM_CLASS, which the desktop entry
    // matches. No arguments go to GTK: the program reads none of its own.
    g_set_prgname(std::string(config.identifier).c_str());
    g_set_application_name(std::string(config.window.title).c_str());
    if (!gtk_init_check(nullptr, nullptr)) {
        const char* display = g_getenv("DISPLAY");
        const char* wayland = g_getenv("WAYLAND_DISPLAY");
        return Error{std::string("gtk_init_check failed: cannot open display ") +
                     (display ? display : (wayland ? wayland : "(DISPLAY and WAYLAND_DISPLAY are unset)"))};
    }

#ifdef SHEETCLEAVE_DEV_SERVER
    pageOrigin_ = std::string(config.devServerUrl.substr(0, config.devServerUrl.size() - 1));
    startAddress_ = std::string(config.devServerUrl);
#else
    pageOrigin_ = std::string(config.appOrigin);
    startAddress_ = pageOrigin_ + "/";
#endif
#ifdef SHEETCLEAVE_AUTOMATION
    // WebKitWebDriver starts the program with this variable set to the address
    // it listens on; nothing else about the start (no argument) tells.
    automation_ = g_getenv("WEBKIT_INSPECTOR_SERVER") != nullptr;
#endif
    return success();
}

Status GtkWebKitShell::run() {
    const Status created = guarded(
        [&]() -> Status {
            if (Status step = createWebContext(); !step) return step;
            if (Status step = createWebView(); !step) return step;
            if (Status step = createWindow(); !step) return step;
            showWindow();
            return success();
        },
        Status(Error{"unexpected failure"}));
    if (!created) return created;
    gtk_main();
    return success();
}

// The web context: where the view keeps its data, the application origin, the
// downloads and, under the test driver, automation.
Status GtkWebKitShell::createWebContext() {
    const AppConfig& config = *context_->config;

    // Cache and storage go to folders named after the identifier in the user's
    // data and cache folders (XDG).
    const std::string identifier(config.identifier);
    CharHandle dataFolder(g_build_filename(g_get_user_data_dir(), identifier.c_str(), nullptr));
    CharHandle cacheFolder(g_build_filename(g_get_user_cache_dir(), identifier.c_str(), nullptr));
    ObjectRef<WebKitWebsiteDataManager> dataManager(WEBKIT_WEBSITE_DATA_MANAGER(
        g_object_new(WEBKIT_TYPE_WEBSITE_DATA_MANAGER, "base-data-directory", dataFolder.get(),
                     "base-cache-directory", cacheFolder.get(), nullptr)));
    if (!dataManager) return Error{"the web view's data manager could not be created"};
    webContext_.reset(webkit_web_context_new_with_website_data_manager(dataManager.get()));
    if (!webContext_) return Error{"the web context could not be created"};

    assets_.emplace(*context_->assets, std::string(config.appOrigin));
    originServer_ = {&*assets_, &droppedFiles_};
    serveApplicationOrigin(webContext_.get(), std::string(appScheme(config)), originServer_);
    handleDownloads(webContext_.get(), [this](const DownloadOutcome& outcome) { downloadEnded(outcome); });
    if (automation_) {
        webkit_web_context_set_automation_allowed(webContext_.get(), TRUE);
        g_signal_connect(webContext_.get(), "automation-started", G_CALLBACK(onAutomationStarted), this);
    }
    return success();
}

Status GtkWebKitShell::createWebView() {
    ObjectRef<WebKitSettings> settings(webkit_settings_new());
#ifdef SHEETCLEAVE_DEVTOOLS
    webkit_settings_set_enable_developer_extras(settings.get(), TRUE);
#endif
    // Under the test driver the page's console goes to standard output, where
    // the tests read it; a normal start keeps it in the web view.
    webkit_settings_set_enable_write_console_messages_to_stdout(settings.get(), automation_);

    // The page gets no command bridge, no injected scripts and no permissions:
    // it uses none of them, so the view has no user content manager scripts, no
    // script message handlers and no permission-request handler (WebKitGTK then
    // denies every permission request). This keeps what the page can reach of
    // the native side at nothing.
    webView_ = adoptSunk(GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", webContext_.get(), "settings",
                                                 settings.get(), "is-controlled-by-automation", automation_,
                                                 nullptr)));
    if (!webView_) return Error{"the web view could not be created"};
    // Until the page paints, the view shows this colour: the top of the
    // page's own background, so the window opens without a white flash.
    const GdkRGBA pageBackground{0xdb / 255.0, 0xea / 255.0, 0xfe / 255.0, 1.0};
    webkit_web_view_set_background_color(WEBKIT_WEB_VIEW(webView_.get()), &pageBackground);
    // Zoom stays at 100%: WebKitGTK binds no zoom keys or Ctrl+wheel itself and
    // we add none.
    g_signal_connect(webView_.get(), "decide-policy", G_CALLBACK(onDecidePolicy), this);
    droppedFiles_.watch(WEBKIT_WEB_VIEW(webView_.get()));
    return success();
}

// The top-level window around the view, not yet shown.
Status GtkWebKitShell::createWindow() {
    const WindowConfig& config = context_->config->window;

    window_ = adoptSunk(gtk_window_new(GTK_WINDOW_TOPLEVEL));
    if (!window_) return Error{"the window could not be created"};
    GtkWindow* window = GTK_WINDOW(window_.get());
    gtk_window_set_title(window, std::string(config.title).c_str());
    gtk_window_set_resizable(window, config.resizable);
    gtk_window_set_decorated(window, config.decorations);
    gtk_window_set_deletable(window, config.closable);
    const Size client = initialClientSize(config);
    gtk_window_set_default_size(window, client.width, client.height);
    GdkGeometry hints{};
    hints.min_width = config.minWidth;
    hints.min_height = config.minHeight;
    gtk_window_set_geometry_hints(window, nullptr, &hints, GDK_HINT_MIN_SIZE);

    const WindowIcon& icon = context_->icon;
    BytesHandle iconBytes(g_bytes_new_static(icon.rgba.data(), icon.rgba.size()));
    ObjectRef<GdkPixbuf> iconPixbuf(gdk_pixbuf_new_from_bytes(iconBytes.get(), GDK_COLORSPACE_RGB, TRUE, 8,
                                                              WindowIcon::kSide, WindowIcon::kSide,
                                                              WindowIcon::kSide * 4));
    if (!iconPixbuf) return Error{"the window icon could not be made"};
    gtk_window_set_icon(window, iconPixbuf.get());

    layout_ = adoptSunk(gtk_overlay_new());
    if (!layout_) return Error{"the window's layout could not be created"};
    downloadMessages_.emplace(window);
    gtk_container_add(GTK_CONTAINER(layout_.get()), webView_.get());
    gtk_overlay_add_overlay(GTK_OVERLAY(layout_.get()), downloadMessages_->widget());
    gtk_container_add(GTK_CONTAINER(window), layout_.get());
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
    // The driver closes the window through the view. Only then: otherwise the
    // page itself could close the window with window.close(), which WebKit
    // allows a page with no history.
    if (automation_) g_signal_connect_swapped(webView_.get(), "close", G_CALLBACK(gtk_widget_destroy), window);
    g_signal_connect(window, "map-event", G_CALLBACK(onMapped), this);
    return success();
}

// Places the window, opens the page and shows both.
void GtkWebKitShell::showWindow() {
    const WindowConfig& config = context_->config->window;
    if (config.center) placeWindow();
    webkit_web_view_load_uri(WEBKIT_WEB_VIEW(webView_.get()), startAddress_.c_str());
    if (config.visible) {
        gtk_widget_show_all(layout_.get());
        gtk_window_present(GTK_WINDOW(window_.get()));
        if (config.focus) gtk_widget_grab_focus(webView_.get());
    }
}

// Centres the window's outer rectangle in the primary monitor's work area.
// Before the window is mapped the frame is unknown and taken as zero; once the
// window manager has framed it (see onMapped) this runs again with the frame.
void GtkWebKitShell::placeWindow() {
    GtkWidget* widget = window_.get();
    GdkDisplay* display = gtk_widget_get_display(widget);
    auto areasOf = [](GdkMonitor* monitor) -> std::optional<MonitorAreas> {
        if (!monitor) return std::nullopt;
        MonitorAreas areas;
        GdkRectangle r;
        gdk_monitor_get_geometry(monitor, &r);
        areas.geometry = {r.x, r.y, r.width, r.height};
        // GDK falls back to the full area itself when no work area is published.
        gdk_monitor_get_workarea(monitor, &r);
        areas.workArea = Rect{r.x, r.y, r.width, r.height};
        return areas;
    };
    const auto area = placementArea(areasOf(gdk_display_get_primary_monitor(display)),
                                    areasOf(gdk_display_get_monitor(display, 0)));
    if (!area) return;

    Size client = initialClientSize(context_->config->window);
    FrameExtents frame;
    if (GdkWindow* gdkWindow = gtk_widget_get_window(widget); gdkWindow && gtk_widget_get_mapped(widget)) {
        GdkRectangle outer;
        gdk_window_get_frame_extents(gdkWindow, &outer);
        int x = 0, y = 0;
        gdk_window_get_origin(gdkWindow, &x, &y);
        client = {gdk_window_get_width(gdkWindow), gdk_window_get_height(gdkWindow)};
        frame = {x - outer.x, outer.x + outer.width - x - client.width, y - outer.y,
                 outer.y + outer.height - y - client.height};
    }
    const Rect placed = centredOuterRect(*area, client, frame);
    // With the default north-west gravity the window manager puts the frame's
    // top-left corner at the requested position.
    gtk_window_move(GTK_WINDOW(widget), placed.x, placed.y);
}

// The one place every download's outcome reaches. The window tells it, and a
// failure is also written to standard error as one line.
void GtkWebKitShell::downloadEnded(const DownloadOutcome& outcome) {
    if (!outcome.saved) {
        std::cerr << "sheetcleave: could not save " << outcome.fileName << ": " << outcome.saved.error().message
                  << std::endl;
    }
    if (downloadMessages_) downloadMessages_->show(downloadMessage(outcome, g_get_home_dir()));
}

gboolean GtkWebKitShell::onMapped(GtkWidget*, GdkEvent*, gpointer data) {
    auto* self = static_cast<GtkWebKitShell*>(data);
    if (!self->placedAfterMap_ && self->context_->config->window.center) {
        self->placedAfterMap_ = true;
        guarded([&] { self->placeWindow(); });
    }
    return FALSE;
}

gboolean GtkWebKitShell::onDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision,
                                        WebKitPolicyDecisionType type, gpointer data) {
    auto* self = static_cast<GtkWebKitShell*>(data);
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
        if (open) gtk_show_uri_on_window(GTK_WINDOW(self->window_.get()), address, GDK_CURRENT_TIME, nullptr);
        webkit_policy_decision_ignore(decision);
        return TRUE;
    }
    // This is also where a file dropped on the view arrives: WebKitGTK turns it
    // into a navigation to its file:// address. A failure refuses.
    const bool allow =
        guarded([&] { return decideNavigation(uri, self->pageOrigin_) == NavigationVerdict::Allow; }, false);
    if (allow) {
        webkit_policy_decision_use(decision);
    } else {
        webkit_policy_decision_ignore(decision);
    }
    return TRUE;
}

#ifdef SHEETCLEAVE_AUTOMATION
WebKitWebView* viewForSession(WebKitAutomationSession*, gpointer view) { return WEBKIT_WEB_VIEW(view); }
#endif

void GtkWebKitShell::onAutomationStarted(WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
#ifdef SHEETCLEAVE_AUTOMATION
    auto* self = static_cast<GtkWebKitShell*>(data);
    guarded([&] {
        const PackageInfo& package = self->context_->package;
        // The driver matches the "browserName" capability against this name.
        Handle<WebKitApplicationInfo, webkit_application_info_unref> info(webkit_application_info_new());
        webkit_application_info_set_name(info.get(), std::string(package.name).c_str());
        const auto parts = versionNumbers(package.version);
        webkit_application_info_set_version(info.get(), parts[0], parts[1], parts[2]);
        webkit_automation_session_set_application_info(session, info.get());
    });
    // The program has one window; every browsing context the driver asks for is it.
    g_signal_connect(session, "create-web-view", G_CALLBACK(viewForSession), self->webView_.get());
#else
    (void)session;
    (void)data;
#endif
}

}  // namespace

std::unique_ptr<Shell> makePlatformShell() { return std::make_unique<GtkWebKitShell>(); }

}  // namespace sheetcleave::shell

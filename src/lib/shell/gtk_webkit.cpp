// The shell on GTK 3 and WebKitGTK 4.1: the window "main", its web view, the
// application origin served from the asset table, and the handlers that give
// the page the web view behaviour it relies on (downloads, navigation, drops).
//
// Everything here runs on the main thread. No exception leaves a GTK or
// WebKit callback: each one catches what it calls.

#include <gdk/gdk.h>
#include <gtk/gtk.h>
#include <libsoup/soup.h>
#include <webkit2/webkit2.h>

#include <unistd.h>

#include <cstdlib>
#include <exception>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/downloads.hpp"
#include "app/geometry.hpp"
#include "app/navigation.hpp"
#include "assets/request_handler.hpp"
#include "shell/gtk_handles.hpp"
#include "shell/platform_shell.hpp"

namespace sheetcleave::shell {
namespace {

// Runs a callback body, keeping any exception on our side of the C boundary.
// A failure inside a callback cannot be reported anywhere better than the
// event it belonged to, which is then left to WebKit's or GTK's default.
template <typename F>
auto guarded(F&& body, decltype(body()) fallback) noexcept -> decltype(body()) {
    try {
        return body();
    } catch (...) {
        return fallback;
    }
}

// ---- Workarounds for WebKitGTK ----------------------------------------------
namespace webkit_quirks {

// A custom-scheme response's Content-Type given only through
// webkit_uri_scheme_response_set_content_type reaches the loader but not the
// Response headers that fetch() exposes. The page's WebAssembly loader checks
// that header before compiling while the module streams in, and without it
// fetches the 10 MB module a second time. So the type goes into the HTTP
// headers too. Can go once WebKitGTK copies the content type into the headers
// itself (still needed with 2.50).
void setContentType(WebKitURISchemeResponse* response, SoupMessageHeaders* headers, const char* type) {
    soup_message_headers_replace(headers, "Content-Type", type);
    webkit_uri_scheme_response_set_content_type(response, type);
}

}  // namespace webkit_quirks

// ---- Serving the application origin -----------------------------------------

void answerSchemeRequest(WebKitURISchemeRequest* request, gpointer data) {
    const auto& handler = *static_cast<const AssetRequestHandler*>(data);
    const bool answered = guarded(
        [&] {
            AssetResponse answer = handler.answer(webkit_uri_scheme_request_get_uri(request));

            // The stream owns the body until WebKit has read it.
            auto* body = new std::vector<std::uint8_t>(std::move(answer.body));
            BytesHandle bytes(g_bytes_new_with_free_func(
                body->data(), body->size(), [](gpointer p) { delete static_cast<std::vector<std::uint8_t>*>(p); },
                body));
            ObjectRef<GInputStream> stream(g_memory_input_stream_new_from_bytes(bytes.get()));
            ObjectRef<WebKitURISchemeResponse> response(
                webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(g_bytes_get_size(bytes.get()))));
            webkit_uri_scheme_response_set_status(response.get(), static_cast<guint>(answer.status),
                                                  answer.reason.c_str());

            Handle<SoupMessageHeaders, soup_message_headers_unref> headers(
                soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE));
            for (const auto& [name, value] : answer.headers) {
                if (g_ascii_strcasecmp(name.c_str(), "Content-Type") == 0) {
                    webkit_quirks::setContentType(response.get(), headers.get(), value.c_str());
                } else {
                    soup_message_headers_append(headers.get(), name.c_str(), value.c_str());
                }
            }
            webkit_uri_scheme_response_set_http_headers(response.get(), headers.release());  // takes them
            webkit_uri_scheme_request_finish_with_response(request, response.get());
            return true;
        },
        false);
    if (!answered) {
        ErrorHandle error(g_error_new_literal(G_IO_ERROR, G_IO_ERROR_FAILED, "the request could not be answered"));
        webkit_uri_scheme_request_finish_error(request, error.get());
    }
}

// ---- Downloads ------------------------------------------------------------------
//
// WebKitGTK's default saves under the suggested name and replaces a file of
// that name. Instead each download is written to a hidden temporary file in the
// downloads folder and moved to the first free name ("name (1).pdf", ...) only
// once it is complete, so an earlier file is never replaced and an unfinished
// or failed download never sits under the final name.

struct DownloadState {
    std::filesystem::path folder;
    std::filesystem::path temporary;
    std::string fileName;
    bool failed = false;
};

// The user's downloads folder (XDG), or the home folder when none is set.
std::filesystem::path downloadsFolder() {
    const char* folder = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD);
    return folder ? folder : g_get_home_dir();
}

void discardTemporary(DownloadState& state) {
    if (!state.temporary.empty()) {
        std::error_code ignored;
        std::filesystem::remove(state.temporary, ignored);
        state.temporary.clear();
    }
}

gboolean decideDownloadDestination(WebKitDownload* download, gchar* suggested, gpointer) {
    const bool decided = guarded(
        [&] {
            auto state = std::make_unique<DownloadState>();
            state->folder = downloadsFolder();
            state->fileName = downloadFileName(suggested ? suggested : "");
            if (g_mkdir_with_parents(state->folder.c_str(), 0755) != 0) return false;

            // A placeholder reserves a unique temporary name; WebKit may replace it.
            std::string pattern = (state->folder / ".sheetcleave-download-XXXXXX").string();
            const int fd = g_mkstemp(pattern.data());
            if (fd < 0) return false;
            close(fd);
            state->temporary = pattern;

            webkit_download_set_allow_overwrite(download, TRUE);
            webkit_download_set_destination(download, state->temporary.c_str());
            g_object_set_data_full(G_OBJECT(download), "sheetcleave-download", state.release(),
                                   [](gpointer p) { delete static_cast<DownloadState*>(p); });
            return true;
        },
        false);
    // No destination means no download: cancelling reports it as failed and
    // leaves no file behind.
    if (!decided) webkit_download_cancel(download);
    return TRUE;
}

DownloadState* stateOf(WebKitDownload* download) {
    return static_cast<DownloadState*>(g_object_get_data(G_OBJECT(download), "sheetcleave-download"));
}

void downloadFailed(WebKitDownload* download, GError*, gpointer) {
    if (DownloadState* state = stateOf(download)) {
        state->failed = true;
        discardTemporary(*state);
    }
}

// Emitted after "failed" too, so a failed download is only cleaned up here.
void downloadFinished(WebKitDownload* download, gpointer) {
    DownloadState* state = stateOf(download);
    if (!state || state->failed) return;
    guarded(
        [&] {
            if (publishDownload(state->temporary, state->folder, state->fileName)) {
                state->temporary.clear();
            } else {
                discardTemporary(*state);
            }
            return 0;
        },
        0);
}

void downloadStarted(WebKitWebContext*, WebKitDownload* download, gpointer) {
    g_signal_connect(download, "decide-destination", G_CALLBACK(decideDownloadDestination), nullptr);
    g_signal_connect(download, "failed", G_CALLBACK(downloadFailed), nullptr);
    g_signal_connect(download, "finished", G_CALLBACK(downloadFinished), nullptr);
}

// ---- The window and its web view ---------------------------------------------

class GtkWebKitShell final : public Shell {
public:
    Status build(const StartupContext& context) override;
    Status run() override;

private:
    Status createWindow();
    void placeWindow();

    static gboolean onMapped(GtkWidget*, GdkEvent*, gpointer self);
    static gboolean onDecidePolicy(WebKitWebView*, WebKitPolicyDecision*, WebKitPolicyDecisionType, gpointer self);
    static void onAutomationStarted(WebKitWebContext*, WebKitAutomationSession*, gpointer self);

    const StartupContext* context_ = nullptr;
    std::optional<AssetRequestHandler> assets_;
    // The origin the page is loaded from, and its start address.
    std::string pageOrigin_;
    std::string startAddress_;
    bool automation_ = false;

    ObjectRef<WebKitWebContext> webContext_;
    ObjectRef<GtkWidget> window_;
    ObjectRef<GtkWidget> webView_;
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

Status GtkWebKitShell::createWindow() {
    const AppConfig& config = *context_->config;
    const WindowConfig& windowConfig = config.window;

    // The web view keeps its cache and storage in folders named after the
    // identifier in the user's data and cache folders (XDG).
    const std::string identifier(config.identifier);
    CharHandle dataFolder(g_build_filename(g_get_user_data_dir(), identifier.c_str(), nullptr));
    CharHandle cacheFolder(g_build_filename(g_get_user_cache_dir(), identifier.c_str(), nullptr));
    ObjectRef<WebKitWebsiteDataManager> dataManager(WEBKIT_WEBSITE_DATA_MANAGER(
        g_object_new(WEBKIT_TYPE_WEBSITE_DATA_MANAGER, "base-data-directory", dataFolder.get(),
                     "base-cache-directory", cacheFolder.get(), nullptr)));
    if (!dataManager) return Error{"the web view's data manager could not be created"};
    webContext_.reset(webkit_web_context_new_with_website_data_manager(dataManager.get()));
    if (!webContext_) return Error{"the web context could not be created"};

    // The application origin: a scheme of our own, as WebKitGTK cannot answer
    // plain http requests itself. Registered as secure (the page is a secure
    // context) and CORS-enabled (fetch() and module scripts work on it).
    const std::string scheme(appScheme(config));
    assets_.emplace(*context_->assets, std::string(config.appOrigin));
    webkit_web_context_register_uri_scheme(webContext_.get(), scheme.c_str(), answerSchemeRequest, &*assets_,
                                           nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(webContext_.get());
    webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());

    g_signal_connect(webContext_.get(), "download-started", G_CALLBACK(downloadStarted), nullptr);
    if (automation_) {
        webkit_web_context_set_automation_allowed(webContext_.get(), TRUE);
        g_signal_connect(webContext_.get(), "automation-started", G_CALLBACK(onAutomationStarted), this);
    }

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
    auto* view = WEBKIT_WEB_VIEW(webView_.get());
    // Zoom stays at 100%: WebKitGTK binds no zoom keys or Ctrl+wheel itself and
    // we add none (zoomHotkeysEnabled is off).
    g_signal_connect(view, "decide-policy", G_CALLBACK(onDecidePolicy), this);

    window_ = adoptSunk(gtk_window_new(GTK_WINDOW_TOPLEVEL));
    if (!window_) return Error{"the window could not be created"};
    GtkWindow* window = GTK_WINDOW(window_.get());
    gtk_window_set_title(window, std::string(windowConfig.title).c_str());
    gtk_window_set_resizable(window, windowConfig.resizable);
    gtk_window_set_decorated(window, windowConfig.decorations);
    gtk_window_set_deletable(window, windowConfig.closable);
    const Size client = initialClientSize(windowConfig);
    gtk_window_set_default_size(window, client.width, client.height);
    GdkGeometry hints{};
    hints.min_width = windowConfig.minWidth;
    hints.min_height = windowConfig.minHeight;
    gtk_window_set_geometry_hints(window, nullptr, &hints, GDK_HINT_MIN_SIZE);

    const WindowIcon& icon = context_->icon;
    BytesHandle iconBytes(g_bytes_new_static(icon.rgba.data(), icon.rgba.size()));
    ObjectRef<GdkPixbuf> iconPixbuf(gdk_pixbuf_new_from_bytes(iconBytes.get(), GDK_COLORSPACE_RGB, TRUE, 8,
                                                              WindowIcon::kSide, WindowIcon::kSide,
                                                              WindowIcon::kSide * 4));
    if (!iconPixbuf) return Error{"the window icon could not be made"};
    gtk_window_set_icon(window, iconPixbuf.get());

    gtk_container_add(GTK_CONTAINER(window), webView_.get());
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
    // The driver closes the window through the view. Only then: otherwise the
    // page itself could close the window with window.close(), which WebKit
    // allows a page with no history.
    if (automation_) g_signal_connect_swapped(view, "close", G_CALLBACK(gtk_widget_destroy), window);
    g_signal_connect(window, "map-event", G_CALLBACK(onMapped), this);

    if (windowConfig.center) placeWindow();
    webkit_web_view_load_uri(view, startAddress_.c_str());
    if (windowConfig.visible) {
        gtk_widget_show_all(webView_.get());
        gtk_window_present(window);
        if (windowConfig.focus) gtk_widget_grab_focus(webView_.get());
    }
    return success();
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

gboolean GtkWebKitShell::onMapped(GtkWidget*, GdkEvent*, gpointer data) {
    auto* self = static_cast<GtkWebKitShell*>(data);
    if (!self->placedAfterMap_ && self->context_->config->window.center) {
        self->placedAfterMap_ = true;
        guarded(
            [&] {
                self->placeWindow();
                return 0;
            },
            0);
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
        if (decideNewWindow(uri, webkit_navigation_action_is_user_gesture(action)) ==
            NewWindowVerdict::OpenInBrowser) {
            GtkWindow* parent = GTK_WINDOW(self->window_.get());
            gtk_show_uri_on_window(parent, address, GDK_CURRENT_TIME, nullptr);
        }
        webkit_policy_decision_ignore(decision);
        return TRUE;
    }
    // This is also where a file dropped on the view arrives: WebKitGTK turns it
    // into a navigation to its file:// address.
    if (decideNavigation(uri, self->pageOrigin_) == NavigationVerdict::Allow) {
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
    const PackageInfo& package = self->context_->package;
    // The driver matches the "browserName" capability against this name.
    Handle<WebKitApplicationInfo, webkit_application_info_unref> info(webkit_application_info_new());
    webkit_application_info_set_name(info.get(), std::string(package.name).c_str());
    const auto parts = versionNumbers(package.version);
    webkit_application_info_set_version(info.get(), parts[0], parts[1], parts[2]);
    webkit_automation_session_set_application_info(session, info.get());
    // The program has one window; every browsing context the driver asks for is it.
    g_signal_connect(session, "create-web-view", G_CALLBACK(viewForSession), self->webView_.get());
#else
    (void)session;
    (void)data;
#endif
}

Status GtkWebKitShell::run() {
    if (auto created = guarded([&] { return createWindow(); }, Status(Error{"unexpected failure"})); !created) {
        return created;
    }
    gtk_main();
    return success();
}

}  // namespace

std::unique_ptr<Shell> makePlatformShell() { return std::make_unique<GtkWebKitShell>(); }

}  // namespace sheetcleave::shell

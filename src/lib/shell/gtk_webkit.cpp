// The shell on GTK 3 and WebKitGTK 4.1: the application, its one window
// "main" and the web view, with the handlers that give the page the web view
// behaviour it relies on (navigation, drops, the file chooser, files handed
// to the program).
// Serving the origin, downloads, the file chooser, the view's settings, the
// single instance, window placement, what the page hears of the window being
// covered and the test driver's automation have files of their own.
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
#include <vector>

#include "app/geometry.hpp"
#include "app/handed_files.hpp"
#include "app/written_files.hpp"
#include "assets/request_handler.hpp"
#include "protocol/strings.hpp"
#include "shell/automation.hpp"
#include "shell/callback_guard.hpp"
#include "shell/download_handling.hpp"
#include "shell/download_messages.hpp"
#include "shell/dropped_files.hpp"
#include "shell/file_chooser.hpp"
#include "shell/gtk_handles.hpp"
#include "shell/handed_file.hpp"
#include "shell/navigation_policy.hpp"
#include "shell/platform_shell.hpp"
#include "shell/scheme_serving.hpp"
#include "shell/single_instance.hpp"
#include "shell/web_view_settings.hpp"
#include "shell/window_placement.hpp"
#include "shell/window_sight.hpp"

namespace sheetcleave::shell {
namespace {

class GtkWebKitShell final : public Shell {
public:
    Status build(const StartupContext& context) override;
    Status run(const std::vector<std::string>& files) override;

private:
    // The steps of creating the window, in order.
    Status createWebContext();
    Status createWebView();
    Status createWindow();
    void showWindow();

    // A second start's request to the window, or the first start's own.
    void activate();
    void open(GFile** files, gint count);
    void downloadEnded(const DownloadOutcome& outcome);

    const StartupContext* context_ = nullptr;
    ObjectRef<GtkApplication> application_;
    // Why the window could not be made, for run() to report.
    Status created_ = success();
    std::optional<AssetRequestHandler> assets_;
    DroppedFiles droppedFiles_;
    HandedFiles handed_{[] { return std::string(CharHandle(g_uuid_string_random()).get()); }};
    std::optional<WrittenFiles> written_;
    OriginServer originServer_;
    // The origin the page is loaded from, and its start address.
    std::string pageOrigin_;
    std::string startAddress_;
    bool automation_ = false;

    ObjectRef<WebKitWebContext> webContext_;
    ObjectRef<GtkWidget> window_;
    ObjectRef<GtkWidget> webView_;
    // The view, with the download messages beneath it.
    ObjectRef<GtkWidget> layout_;
    std::optional<DownloadMessages> downloadMessages_;
};

Status GtkWebKitShell::build(const StartupContext& context) {
    context_ = &context;
    const AppConfig& config = *context.config;

    // The program name gives the window its WM_CLASS, which the desktop entry
    // matches. No arguments go to GTK: the program reads its own.
    const std::string identifier(config.identifier);
    g_set_prgname(identifier.c_str());
    g_set_application_name(std::string(config.window.title).c_str());
    if (!gtk_init_check(nullptr, nullptr)) {
        const char* display = g_getenv("DISPLAY");
        const char* wayland = g_getenv("WAYLAND_DISPLAY");
        return Error{std::string("gtk_init_check failed: cannot open display ") +
                     (display ? display : (wayland ? wayland : "(DISPLAY and WAYLAND_DISPLAY are unset)"))};
    }

#ifdef SHEETCLEAVE_DEV_SERVER
    pageOrigin_ = std::string(kDevServerUrl.substr(0, kDevServerUrl.size() - 1));
    startAddress_ = std::string(kDevServerUrl);
#else
    pageOrigin_ = std::string(config.appOrigin);
    startAddress_ = pageOrigin_ + "/";
#endif
    automation_ = startedByDriver();

    auto application = registerApplication(identifier);
    if (!application) return application.error();
    application_ = std::move(application).value();
    return success();
}

Status GtkWebKitShell::run(const std::vector<std::string>& files) {
    GApplication* application = G_APPLICATION(application_.get());
    if (g_application_get_is_remote(application)) {
        handToRunningInstance(application, files);
        return success();
    }

    if (!files.empty()) {
        std::vector<HandedEntry> stack;
        for (const std::string& file : files) stack.push_back(describeHandedFile(file));
        handed_.hand(HandedRoad::Handed, std::move(stack));
    }
    g_signal_connect_swapped(application, "activate", G_CALLBACK(+[](gpointer self) {
                                 guarded([&] { static_cast<GtkWebKitShell*>(self)->activate(); });
                             }),
                             this);
    g_signal_connect(application, "open", G_CALLBACK(+[](GApplication*, GFile** given, gint count, gchar*,
                                                         gpointer self) {
                         guarded([&] { static_cast<GtkWebKitShell*>(self)->open(given, count); });
                     }),
                     this);
    // Runs until the window is gone, or at once when it could not be made.
    g_application_run(application, 0, nullptr);
    return created_;
}

// The first activation makes the window; a later one (a second start without
// a file) brings it to the front.
void GtkWebKitShell::activate() {
    if (window_) {
        gtk_window_present(GTK_WINDOW(window_.get()));
        return;
    }
    created_ = guarded(
        [&]() -> Status {
            if (Status step = createWebContext(); !step) return step;
            if (Status step = createWebView(); !step) return step;
            if (Status step = createWindow(); !step) return step;
            showWindow();
            return success();
        },
        Status(Error{"unexpected failure"}));
}

// The files of a second start replace whatever the page shows, as files
// chosen there would: the page takes them when told, or at its start when it
// is not listening yet.
void GtkWebKitShell::open(GFile** files, gint count) {
    std::vector<HandedEntry> stack;
    for (gint i = 0; i < count; ++i) stack.push_back(describeHandedFile(files[i]));
    if (!stack.empty()) handed_.hand(HandedRoad::Handed, std::move(stack));
    activate();
    if (webView_) {
        // The event that tells the page a stack of handed files waits for it.
        const std::string tell = std::string("dispatchEvent(new Event('") + protocol::kFilesHandedEvent + "'))";
        webkit_web_view_evaluate_javascript(WEBKIT_WEB_VIEW(webView_.get()), tell.c_str(), -1, nullptr, nullptr,
                                            nullptr, nullptr, nullptr);
    }
}

// The web context: where the view keeps its data, the application origin and
// the downloads.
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
    written_.emplace(downloadsFolder(), [] { return std::string(CharHandle(g_uuid_string_random()).get()); });
    originServer_ = {&*assets_, &handed_, &*written_, [this](const DownloadOutcome& outcome) { downloadEnded(outcome); }};
    serveApplicationOrigin(webContext_.get(), std::string(appScheme(config)), originServer_);
    handleDownloads(
        webContext_.get(), [this](const DownloadOutcome& outcome) { downloadEnded(outcome); },
        [this](const std::string& address) { return takeShellDownload(originServer_, address); });
    return success();
}

Status GtkWebKitShell::createWebView() {
    ObjectRef<WebKitSettings> settings = webViewSettings(automation_);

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
    keepOnPageOrigin(WEBKIT_WEB_VIEW(webView_.get()), pageOrigin_);
    droppedFiles_.watch(WEBKIT_WEB_VIEW(webView_.get()), handed_);
    chooseFilesForPage(WEBKIT_WEB_VIEW(webView_.get()), handed_);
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

    // The messages take a strip of their own below the view rather than lie
    // over it, so that they never cover the page's buttons; the strip keeps
    // its height, so that they never move the page either.
    layout_ = adoptSunk(gtk_box_new(GTK_ORIENTATION_VERTICAL, 0));
    if (!layout_) return Error{"the window's layout could not be created"};
    downloadMessages_.emplace(window, webView_.get());
    gtk_box_pack_start(GTK_BOX(layout_.get()), webView_.get(), TRUE, TRUE, 0);
    gtk_box_pack_end(GTK_BOX(layout_.get()), downloadMessages_->widget(), FALSE, FALSE, 0);
    gtk_container_add(GTK_CONTAINER(window), layout_.get());
    tellPageWhenCovered(window, WEBKIT_WEB_VIEW(webView_.get()));
    // The application ends when its last window is gone.
    gtk_application_add_window(application_.get(), window);
    if (automation_) allowAutomation(webContext_.get(), WEBKIT_WEB_VIEW(webView_.get()), window, context_->package);
    return success();
}

// Places the window, opens the page and shows both.
void GtkWebKitShell::showWindow() {
    const WindowConfig& config = context_->config->window;
    if (config.center) centreWindow(GTK_WINDOW(window_.get()), config);
    webkit_web_view_load_uri(WEBKIT_WEB_VIEW(webView_.get()), startAddress_.c_str());
    if (config.visible) {
        gtk_widget_show_all(layout_.get());
        gtk_window_present(GTK_WINDOW(window_.get()));
        if (config.focus) gtk_widget_grab_focus(webView_.get());
    }
}

// The one place every download's outcome reaches. The window and the page
// are told it, and a failure is also written to standard error as one line.
void GtkWebKitShell::downloadEnded(const DownloadOutcome& outcome) {
    if (!outcome.saved) {
        std::cerr << "sheetcleave: could not save " << outcome.fileName << ": " << outcome.saved.error().message
                  << std::endl;
    }
    if (downloadMessages_) downloadMessages_->tell(outcome);
    if (webView_) tellPageOfDownload(WEBKIT_WEB_VIEW(webView_.get()), outcome);
}

}  // namespace

std::unique_ptr<Shell> makePlatformShell() { return std::make_unique<GtkWebKitShell>(); }

}  // namespace sheetcleave::shell

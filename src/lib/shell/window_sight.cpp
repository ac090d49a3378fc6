#include "shell/window_sight.hpp"

#include <string>

#include "shell/callback_guard.hpp"

namespace sheetcleave::shell {
namespace {

// The last state told, on the window, so that an unchanged one is not told again.
constexpr const char* kCoveredKey = "sheetcleave-covered";

void tell(GtkWidget* window, WebKitWebView* view, bool covered) {
    const bool told = g_object_get_data(G_OBJECT(window), kCoveredKey) != nullptr;
    if (covered == told) return;
    g_object_set_data(G_OBJECT(window), kCoveredKey, covered ? GINT_TO_POINTER(1) : nullptr);
    const std::string script = std::string("document.documentElement.classList.toggle('") + kWindowCoveredClass +
                               "', " + (covered ? "true" : "false") + "); dispatchEvent(new Event('" +
                               kWindowSightEvent + "'))";
    webkit_web_view_evaluate_javascript(view, script.c_str(), -1, nullptr, nullptr, nullptr, nullptr, nullptr);
}

}  // namespace

void tellPageWhenCovered(GtkWindow* window, WebKitWebView* view) {
    GtkWidget* widget = GTK_WIDGET(window);
    gtk_widget_add_events(widget, GDK_VISIBILITY_NOTIFY_MASK);
    // The view lives as long as the window that holds it.
    g_signal_connect(widget, "visibility-notify-event", G_CALLBACK(+[](GtkWidget* self, GdkEventVisibility* event,
                                                                      gpointer page) -> gboolean {
                         guarded([&] {
                             tell(self, WEBKIT_WEB_VIEW(page), event->state == GDK_VISIBILITY_FULLY_OBSCURED);
                         });
                         return FALSE;
                     }),
                     view);
    // Mapped again, the window hears how much of it shows from the next visibility event.
    g_signal_connect(widget, "unmap-event", G_CALLBACK(+[](GtkWidget* self, GdkEvent*, gpointer page) -> gboolean {
                         guarded([&] { tell(self, WEBKIT_WEB_VIEW(page), true); });
                         return FALSE;
                     }),
                     view);
}

}  // namespace sheetcleave::shell

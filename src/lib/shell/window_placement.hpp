#pragma once

#include <gtk/gtk.h>

#include "app/configuration.hpp"

namespace sheetcleave::shell {

// Centres `window`'s outer rectangle in the primary monitor's work area (the
// first monitor's when no monitor is primary), by the rules of
// app/geometry.hpp. Before the window is mapped its frame is unknown and taken
// as zero, so this places it now and once more when the window manager has
// framed it. `config` must outlive the window.
void centreWindow(GtkWindow* window, const WindowConfig& config);

}  // namespace sheetcleave::shell

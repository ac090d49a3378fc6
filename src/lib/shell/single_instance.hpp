#pragma once

#include <gtk/gtk.h>

#include <string>
#include <string_view>
#include <vector>

#include "app/result.hpp"
#include "shell/gtk_handles.hpp"

namespace sheetcleave::shell {

// One window per desktop session, the desktop's usual way: the application
// registers `identifier` on the session bus, where a second start finds the
// first and becomes its remote (g_application_get_is_remote). Without a
// session bus GLib registers nothing and the program runs on its own. Fails
// only when the bus refuses the name for another reason.
Result<ObjectRef<GtkApplication>> registerApplication(std::string_view identifier);

// From a second start: hands `files` (paths or file:// addresses, resolved
// here against this process's folder) to the running program as one "open",
// or with no file asks it to come to the front ("activate"); returns once the
// request has left this process. `remote` must be registered and remote.
void handToRunningInstance(GApplication* remote, const std::vector<std::string>& files);

}  // namespace sheetcleave::shell

#include "shell/single_instance.hpp"

namespace sheetcleave::shell {

Result<ObjectRef<GtkApplication>> registerApplication(std::string_view identifier) {
    ObjectRef<GtkApplication> application(
        gtk_application_new(std::string(identifier).c_str(), G_APPLICATION_HANDLES_OPEN));
    if (!application) return Error{"the application could not be created"};
    GError* raw = nullptr;
    if (!g_application_register(G_APPLICATION(application.get()), nullptr, &raw)) {
        ErrorHandle error(raw);
        return Error{std::string("the application could not be registered: ") + (error ? error->message : "")};
    }
    return application;
}

void handToRunningInstance(GApplication* remote, const std::optional<std::string>& file) {
    // GLib's own command-line handling sends an "open" for the file's address
    // (an address never reads as an option), or an "activate" without one,
    // and leaves the bus cleanly.
    std::string program = g_get_prgname() ? g_get_prgname() : "sheetcleave";
    CharHandle uri(file ? g_file_get_uri(ObjectRef<GFile>(g_file_new_for_commandline_arg(file->c_str())).get())
                        : nullptr);
    char* argv[] = {program.data(), uri.get(), nullptr};
    g_application_run(remote, uri ? 2 : 1, argv);
}

}  // namespace sheetcleave::shell

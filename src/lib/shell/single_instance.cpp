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

void handToRunningInstance(GApplication* remote, const std::vector<std::string>& files) {
    // GLib's own command-line handling sends one "open" for the files'
    // addresses (an address never reads as an option), or an "activate"
    // without any, and leaves the bus cleanly.
    std::string program = g_get_prgname() ? g_get_prgname() : "sheetcleave";
    std::vector<CharHandle> uris;
    std::vector<char*> argv = {program.data()};
    for (const std::string& file : files) {
        uris.emplace_back(g_file_get_uri(ObjectRef<GFile>(g_file_new_for_commandline_arg(file.c_str())).get()));
        argv.push_back(uris.back().get());
    }
    argv.push_back(nullptr);
    g_application_run(remote, static_cast<int>(argv.size() - 1), argv.data());
}

}  // namespace sheetcleave::shell

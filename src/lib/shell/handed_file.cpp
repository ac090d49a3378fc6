#include "shell/handed_file.hpp"

#include <utility>

namespace sheetcleave::shell {

void HandedFileSlot::keep(const std::string& file) { kept_.reset(g_file_new_for_commandline_arg(file.c_str())); }

std::optional<Result<HandedFile>> HandedFileSlot::take() {
    ObjectRef<GFile> file(kept_.release());
    if (!file) return std::nullopt;
    CharHandle base(g_file_get_basename(file.get()));
    CharHandle name(g_uri_escape_string(base ? base.get() : "", nullptr, FALSE));
    auto failed = [&](const std::string& reason) { return Result<HandedFile>(Error{reason}); };

    // Only files of this computer: an http:// or other remote address would
    // have GIO fetch it from elsewhere, which the program never does.
    if (!g_file_is_native(file.get())) {
        CharHandle uri(g_file_get_uri(file.get()));
        return failed(std::string(uri ? uri.get() : "the address") + " is not a file on this computer");
    }
    ErrorHandle error;
    GError* raw = nullptr;
    ObjectRef<GFileInfo> info(g_file_query_info(
        file.get(), G_FILE_ATTRIBUTE_STANDARD_TYPE "," G_FILE_ATTRIBUTE_STANDARD_SIZE, G_FILE_QUERY_INFO_NONE,
        nullptr, &raw));
    error.reset(raw);
    if (!info) return failed(error ? error->message : "the file cannot be read");
    if (g_file_info_get_file_type(info.get()) != G_FILE_TYPE_REGULAR) {
        return failed(std::string(base ? base.get() : "the file") + " is not a file");
    }
    raw = nullptr;
    ObjectRef<GInputStream> body(G_INPUT_STREAM(g_file_read(file.get(), nullptr, &raw)));
    error.reset(raw);
    if (!body) return failed(error ? error->message : "the file cannot be read");
    return Result<HandedFile>(HandedFile{std::move(body), g_file_info_get_size(info.get()), name.get()});
}

}  // namespace sheetcleave::shell

#include "shell/scheme_serving.hpp"

#include <libsoup/soup.h>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "shell/callback_guard.hpp"
#include "shell/dropped_files.hpp"
#include "shell/gtk_handles.hpp"

namespace sheetcleave::shell {
namespace {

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

using Headers = std::vector<std::pair<std::string, std::string>>;

void finishWithStream(WebKitURISchemeRequest* request, GInputStream* body, gint64 size, int status,
                      const std::string& reason, const Headers& fields) {
    ObjectRef<WebKitURISchemeResponse> response(webkit_uri_scheme_response_new(body, size));
    webkit_uri_scheme_response_set_status(response.get(), static_cast<guint>(status), reason.c_str());

    Handle<SoupMessageHeaders, soup_message_headers_unref> headers(
        soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE));
    for (const auto& [name, value] : fields) {
        if (g_ascii_strcasecmp(name.c_str(), "Content-Type") == 0) {
            webkit_quirks::setContentType(response.get(), headers.get(), value.c_str());
        } else {
            soup_message_headers_append(headers.get(), name.c_str(), value.c_str());
        }
    }
    webkit_uri_scheme_response_set_http_headers(response.get(), headers.release());  // takes them
    webkit_uri_scheme_request_finish_with_response(request, response.get());
}

void finishWithAnswer(WebKitURISchemeRequest* request, AssetResponse answer) {
    // The stream owns the body until WebKit has read it.
    auto* body = new std::vector<std::uint8_t>(std::move(answer.body));
    BytesHandle bytes(g_bytes_new_with_free_func(
        body->data(), body->size(), [](gpointer p) { delete static_cast<std::vector<std::uint8_t>*>(p); }, body));
    ObjectRef<GInputStream> stream(g_memory_input_stream_new_from_bytes(bytes.get()));
    finishWithStream(request, stream.get(), static_cast<gint64>(g_bytes_get_size(bytes.get())), answer.status,
                     answer.reason, answer.headers);
}

// The slot's file, once. 404 when there is none, with the reason in a header
// when the kept file cannot be read.
void finishWithHandedFile(WebKitURISchemeRequest* request, HandedFileSlot& slot) {
    Headers headers = {{"Content-Type", "application/octet-stream"}, {"Cache-Control", "no-store"}};
    std::optional<Result<HandedFile>> file = slot.take();
    if (!file || !*file) {
        if (file) {
            CharHandle reason(g_uri_escape_string(file->error().message.c_str(), nullptr, FALSE));
            headers.emplace_back(kHandedFileErrorHeader, reason.get());
        }
        finishWithAnswer(request, AssetResponse{404, "Not Found", std::move(headers), {}});
        return;
    }
    const HandedFile& handed = file->value();
    headers.emplace_back(kHandedFileNameHeader, handed.name);
    finishWithStream(request, handed.body.get(), handed.size, 200, "OK", headers);
}

void answerSchemeRequest(WebKitURISchemeRequest* request, gpointer data) {
    const auto& server = *static_cast<const OriginServer*>(data);
    const bool answered = guarded(
        [&] {
            const char* path = webkit_uri_scheme_request_get_path(request);
            if (path && g_strcmp0(path, kDroppedFilePath) == 0) {
                finishWithHandedFile(request, *server.dropped);
            } else if (path && g_strcmp0(path, kOpenedFilePath) == 0) {
                finishWithHandedFile(request, *server.opened);
            } else {
                finishWithAnswer(request, server.assets->answer(webkit_uri_scheme_request_get_uri(request)));
            }
            return true;
        },
        false);
    // A request left unfinished would hang its load forever.
    if (!answered) {
        ErrorHandle error(g_error_new_literal(G_IO_ERROR, G_IO_ERROR_FAILED, "the request could not be answered"));
        webkit_uri_scheme_request_finish_error(request, error.get());
    }
}

}  // namespace

void serveApplicationOrigin(WebKitWebContext* context, const std::string& scheme, OriginServer& server) {
    webkit_web_context_register_uri_scheme(context, scheme.c_str(), answerSchemeRequest, &server, nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
    webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
}

}  // namespace sheetcleave::shell

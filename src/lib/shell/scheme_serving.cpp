/*
 * Registers the application's scheme with WebKit and routes each request on it by path: handed,
 * dropped and chosen files, failed saves, written files, and otherwise the page's own assets. One
 * OriginServer is shared by the request callback and the download lookups, which turn an address
 * into something the shell can save. Routing runs under guarded(), so an exception ends as a
 * failed request instead of unwinding through WebKit.
 */
#include "shell/scheme_serving.hpp"

#include <optional>
#include <string>
#include <string_view>

#include "app/download_message.hpp"
#include "shell/callback_guard.hpp"
#include "shell/gtk_handles.hpp"
#include "shell/handed_serving.hpp"
#include "shell/scheme_answers.hpp"
#include "shell/update_serving.hpp"
#include "shell/written_serving.hpp"

namespace sheetcleave::shell {
namespace {

// A failed save the page tells, from the application's own page only (a POST
// from it carries its origin or none).
void answerSaveFailed(WebKitURISchemeRequest* request, const OriginServer& server, std::string_view method,
                      std::string_view query) {
    if (method != "POST") {
        finishWithAnswer(request, plainAnswer(405, "Method Not Allowed", {{"Allow", "POST"}}));
        return;
    }
    const char* from = headerOf(request, "Origin");
    if (from != nullptr && std::string_view(from) != server.assets->origin()) {
        finishWithAnswer(request, plainAnswer(403, "Forbidden"));
        return;
    }
    const std::optional<DownloadOutcome> outcome = failedSaveOf(query, downloadsFolder());
    // Two refusals share this branch: a query that gives no outcome is a 400, and a readable one
    // with no report callback set is a 404.
    if (!outcome || !server.report) {
        finishWithAnswer(request, plainAnswer(outcome ? 404 : 400, outcome ? "Not Found" : "Bad Request"));
        return;
    }
    // Reported before the request is finished: if the report throws, answerSchemeRequest still
    // finishes the request, with an error.
    server.report(*outcome);
    // An answer only the shell gives: anywhere else this address is the page.
    finishWithAnswer(request, jsonAnswer("{\"told\":true}"));
}

void answerSchemeRequest(WebKitURISchemeRequest* request, gpointer data) {
    auto& server = *static_cast<OriginServer*>(data);
    // False means that routing threw. True means just that it returned: a picture's request, for
    // one, is finished later, when its worker is done.
    const bool answered = guarded(
        [&] {
            const char* rawPath = webkit_uri_scheme_request_get_path(request);
            const std::string_view path = rawPath ? rawPath : "";
            const char* rawMethod = webkit_uri_scheme_request_get_http_method(request);
            const std::string_view method = rawMethod ? rawMethod : "GET";
            const char* rawUri = webkit_uri_scheme_request_get_uri(request);
            const std::string_view uri = rawUri ? rawUri : "";
            HandedFiles& handed = *server.handed;

            const auto query = uri.find('?');
            // The query keeps its question mark: an address ending in "/a?name=b" gives "?name=b",
            // and one without a query gives an empty view.
            const std::string_view queryText = query == std::string_view::npos ? std::string_view() : uri.substr(query);
            // Exact paths are compared before the kHandedPath prefix, so one that also began with
            // that prefix would still reach its own route.
            if (path == kHandedFilesPath) {
                answerStack(request, handed, HandedRoad::Handed);
            } else if (path == kDroppedFilesPath) {
                answerStack(request, handed, HandedRoad::Dropped);
            } else if (path == kChosenFilePath) {
                answerChosenFile(request, handed, queryText);
            } else if (path.starts_with(kHandedPath)) {
                const std::optional<HandedTarget> target = parseHandedTarget(path);
                if (target) {
                    answerHanded(request, handed, *target, method, queryText);
                } else {
                    finishWithAnswer(request, plainAnswer(404, "Not Found"));
                }
            } else if (path == kSaveFailedPath) {
                answerSaveFailed(request, server, method, queryText);
            } else if (const std::optional<WrittenTarget> written = parseWrittenTarget(path)) {
                answerWritten(request, *server.written, *written, method, server.assets->origin());
            } else {
                // The page's own files.
                finishWithAnswer(request, server.assets->answer(uri));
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

std::optional<ShellDownload> takeHandedDownload(const OriginServer& server, std::string_view address) {
    return takeHandedDownload(*server.handed, server.assets->origin(), address);
}

// The written files are asked only when no handed file claims the address; an empty result means
// that neither does.
std::optional<ShellDownload> takeShellDownload(const OriginServer& server, std::string_view address) {
    std::optional<ShellDownload> handed = takeHandedDownload(server, address);
    if (handed) return handed;
    return takeWrittenDownload(*server.written, server.assets->origin(), address);
}

// WebKit keeps the bare address of `server` and frees nothing, so the object must stay in place
// and outlive its use by the context. Its fields are read afresh at each request.
void serveApplicationOrigin(WebKitWebContext* context, const std::string& scheme, OriginServer& server) {
    webkit_web_context_register_uri_scheme(context, scheme.c_str(), answerSchemeRequest, &server, nullptr);
    // Both registrations hold for the whole scheme, and the shell makes them before it loads the
    // page.
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
    webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
}

}  // namespace sheetcleave::shell

#include "shell/scheme_serving.hpp"

#include <libsoup/soup.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "assets/request_path.hpp"
#include "imaging/jpeg_request.hpp"
#include "shell/callback_guard.hpp"
#include "shell/gtk_handles.hpp"
#include "shell/handed_file.hpp"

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
using Bytes = std::vector<std::uint8_t>;

// Bodies the page posts: a JPEG to decode, an update to append.
constexpr std::size_t kMaxBodyBytes = imaging::kMaxJpegBodyBytes;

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
    auto* body = new Bytes(std::move(answer.body));
    BytesHandle bytes(g_bytes_new_with_free_func(
        body->data(), body->size(), [](gpointer p) { delete static_cast<Bytes*>(p); }, body));
    ObjectRef<GInputStream> stream(g_memory_input_stream_new_from_bytes(bytes.get()));
    finishWithStream(request, stream.get(), static_cast<gint64>(g_bytes_get_size(bytes.get())), answer.status,
                     answer.reason, answer.headers);
}

AssetResponse plainAnswer(int status, const char* reason, Headers extra = {}) {
    Headers headers = {{"Content-Type", "text/plain; charset=utf-8"}, {"Cache-Control", "no-store"}};
    headers.insert(headers.end(), extra.begin(), extra.end());
    return {status, reason, std::move(headers), {}};
}

AssetResponse jsonAnswer(const std::string& json) {
    return {200,
            "OK",
            {{"Content-Type", "application/json"}, {"Cache-Control", "no-store"}},
            Bytes(json.begin(), json.end())};
}

AssetResponse fileChanged() {
    return plainAnswer(409, "Conflict", {{kHandedFileErrorHeader, percentEncode(kFileChangedMessage)}});
}

// ---- Answers worked out on a worker thread ------------------------------------

// What a request's body becomes on a worker thread: the answer, given the
// body, or nothing when it was larger than kMaxBodyBytes or unreadable.
using BodyWork = std::function<AssetResponse(std::optional<Bytes>)>;
// What finishes the request on the main thread with that answer.
using Finish = std::function<void(WebKitURISchemeRequest*, AssetResponse)>;

struct BodyJob {
    ObjectRef<WebKitURISchemeRequest> request;
    ObjectRef<GInputStream> body;
    BodyWork work;
    Finish finish;
    AssetResponse answer;
};

std::optional<Bytes> readBody(GInputStream* stream) {
    Bytes body;
    if (!stream) return body;
    std::uint8_t chunk[64 * 1024];
    while (true) {
        const gssize read = g_input_stream_read(stream, chunk, sizeof chunk, nullptr, nullptr);
        if (read < 0) return std::nullopt;
        if (read == 0) return body;
        if (body.size() + static_cast<std::size_t>(read) > kMaxBodyBytes) return std::nullopt;
        body.insert(body.end(), chunk, chunk + read);
    }
}

void workInThread(GTask* task, gpointer, gpointer data, GCancellable*) {
    auto& job = *static_cast<BodyJob*>(data);
    job.answer = guarded(
        [&] {
            std::optional<Bytes> body = readBody(job.body.get());
            return job.work(std::move(body));
        },
        plainAnswer(500, "Internal Server Error"));
    g_task_return_boolean(task, TRUE);
}

// Reads the request's body and works out the answer on one of GLib's worker
// threads, several requests at once, so that the window never waits for a
// decode; the request is finished back on the main thread.
void answerOffMainThread(WebKitURISchemeRequest* request, BodyWork work, Finish finish) {
    auto* job = new BodyJob{ObjectRef<WebKitURISchemeRequest>(WEBKIT_URI_SCHEME_REQUEST(g_object_ref(request))),
                            ObjectRef<GInputStream>(webkit_uri_scheme_request_get_http_body(request)),
                            std::move(work), std::move(finish), {}};
    ObjectRef<GTask> task(g_task_new(
        nullptr, nullptr,
        [](GObject*, GAsyncResult* result, gpointer) {
            auto& done = *static_cast<BodyJob*>(g_task_get_task_data(G_TASK(result)));
            guarded([&] { done.finish(done.request.get(), std::move(done.answer)); });
        },
        nullptr));
    g_task_set_task_data(task.get(), job, [](gpointer p) { delete static_cast<BodyJob*>(p); });
    g_task_run_in_thread(task.get(), workInThread);
}

AssetResponse decodeJpeg(const std::string& target, std::optional<Bytes> body) {
    if (!body) return imaging::jpegBodyTooLarge();
    return imaging::answerJpegRequest(target, *body);
}

// ---- Handed files -----------------------------------------------------------

void finishWithBatch(WebKitURISchemeRequest* request, HandedFiles& handed, HandedRoad road) {
    std::optional<std::string> batch = handed.takeBatch(road);
    finishWithAnswer(request, batch ? jsonAnswer(*batch) : plainAnswer(404, "Not Found"));
}

const char* headerOf(WebKitURISchemeRequest* request, const char* name) {
    SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request);
    return headers ? soup_message_headers_get_one(headers, name) : nullptr;
}

// A handed file, or a Range of its bytes, streamed from disk.
void finishWithFileRead(WebKitURISchemeRequest* request, const HandedEntry& entry) {
    const char* header = headerOf(request, "Range");
    const RangeRequest range = header ? parseRange(header, entry.stamp.size) : RangeRequest{WholeFile{}};
    const std::string total = std::to_string(entry.stamp.size);
    if (std::holds_alternative<UnsatisfiableRange>(range)) {
        finishWithAnswer(request, plainAnswer(416, "Range Not Satisfiable", {{"Content-Range", "bytes */" + total}}));
        return;
    }
    const auto* part = std::get_if<ByteRange>(&range);
    Result<HandedStream> stream = openHandedFile(entry, part ? std::optional(*part) : std::nullopt);
    if (!stream) {
        finishWithAnswer(request, fileChanged());
        return;
    }
    Headers headers = {{"Content-Type", "application/octet-stream"},
                       {"Cache-Control", "no-store"},
                       {"Accept-Ranges", "bytes"}};
    if (part) {
        headers.emplace_back("Content-Range", "bytes " + std::to_string(part->first) + "-" +
                                                  std::to_string(part->last) + "/" + total);
    }
    const HandedStream& body = stream.value();
    finishWithStream(request, body.body.get(), static_cast<gint64>(body.length), part ? 206 : 200,
                     part ? "Partial Content" : "OK", headers);
}

// The file of a kept update, followed by the update, opened.
std::optional<Result<HandedStream>> openDownload(HandedFiles& handed, const HandedTarget& target) {
    std::optional<HandedFiles::Download> download = handed.takeDownload(target.id, target.update);
    if (!download) return std::nullopt;
    auto* update = new Bytes(std::move(download->update));
    BytesHandle tail(g_bytes_new_with_free_func(
        update->data(), update->size(), [](gpointer p) { delete static_cast<Bytes*>(p); }, update));
    return openHandedFile(download->file, std::nullopt, tail.get());
}

void finishWithDownload(WebKitURISchemeRequest* request, HandedFiles& handed, const HandedTarget& target) {
    std::optional<Result<HandedStream>> opened = openDownload(handed, target);
    if (!opened) {
        finishWithAnswer(request, plainAnswer(404, "Not Found"));
        return;
    }
    Result<HandedStream>& stream = *opened;
    if (!stream) {
        finishWithAnswer(request, fileChanged());
        return;
    }
    const HandedStream& body = stream.value();
    finishWithStream(request, body.body.get(), static_cast<gint64>(body.length), 200, "OK",
                     {{"Content-Type", "application/pdf"}, {"Cache-Control", "no-store"}});
}

void answerHanded(WebKitURISchemeRequest* request, HandedFiles& handed, const HandedTarget& target,
                  std::string_view method) {
    const bool post = method == "POST";
    if (target.kind == HandedTarget::Kind::Update) {
        if (!post) {
            finishWithAnswer(request, plainAnswer(405, "Method Not Allowed", {{"Allow", "POST"}}));
            return;
        }
        if (!handed.find(target.id)) {
            finishWithAnswer(request, plainAnswer(404, "Not Found"));
            return;
        }
        // The bytes come back to the main thread, where the table lives.
        answerOffMainThread(
            request,
            [](std::optional<Bytes> body) {
                if (!body) return plainAnswer(413, "Content Too Large");
                AssetResponse kept = plainAnswer(200, "OK");
                kept.body = std::move(*body);
                return kept;
            },
            [&handed, id = target.id](WebKitURISchemeRequest* done, AssetResponse answer) {
                if (answer.status != 200) {
                    finishWithAnswer(done, std::move(answer));
                    return;
                }
                std::optional<std::string> update = handed.keepUpdate(id, std::move(answer.body));
                finishWithAnswer(done, update ? jsonAnswer("{\"download\":\"" + *update + "\"}")
                                              : plainAnswer(404, "Not Found"));
            });
        return;
    }
    if (post) {
        finishWithAnswer(request, plainAnswer(405, "Method Not Allowed", {{"Allow", "GET"}}));
        return;
    }
    if (target.kind == HandedTarget::Kind::Download) {
        finishWithDownload(request, handed, target);
        return;
    }
    const HandedEntry* entry = handed.find(target.id);
    if (!entry) {
        finishWithAnswer(request, plainAnswer(404, "Not Found"));
        return;
    }
    finishWithFileRead(request, *entry);
}

void answerSchemeRequest(WebKitURISchemeRequest* request, gpointer data) {
    auto& server = *static_cast<OriginServer*>(data);
    const bool answered = guarded(
        [&] {
            const char* rawPath = webkit_uri_scheme_request_get_path(request);
            const std::string_view path = rawPath ? rawPath : "";
            const char* rawMethod = webkit_uri_scheme_request_get_http_method(request);
            const std::string_view method = rawMethod ? rawMethod : "GET";
            const char* uri = webkit_uri_scheme_request_get_uri(request);
            HandedFiles& handed = *server.handed;

            if (method == "POST" && path == imaging::kJpegPath) {
                // The query, which holds the scale, is the address's.
                const std::string_view address = uri ? uri : "";
                const auto query = address.find('?');
                std::string target(path);
                if (query != std::string_view::npos) target += address.substr(query);
                answerOffMainThread(
                    request, [target](std::optional<Bytes> body) { return decodeJpeg(target, std::move(body)); },
                    finishWithAnswer);
            } else if (path == kOpenedFilesPath) {
                finishWithBatch(request, handed, HandedRoad::Opened);
            } else if (path == kDroppedFilesPath) {
                finishWithBatch(request, handed, HandedRoad::Dropped);
            } else if (path.starts_with(kHandedPath)) {
                const std::optional<HandedTarget> target = parseHandedTarget(path);
                if (target) {
                    answerHanded(request, handed, *target, method);
                } else {
                    finishWithAnswer(request, plainAnswer(404, "Not Found"));
                }
            } else {
                finishWithAnswer(request, server.assets->answer(uri ? uri : ""));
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
    const std::string& origin = server.assets->origin();
    if (!address.starts_with(origin)) return std::nullopt;
    const std::string_view target = address.substr(origin.size());
    const std::optional<HandedTarget> handed = parseHandedTarget(target.substr(0, target.find_first_of("?#")));
    if (!handed || handed->kind != HandedTarget::Kind::Download) return std::nullopt;

    ShellDownload download;
    const HandedEntry* file = server.handed->find(handed->id);
    download.suggestedName = queryParameter(target, "name").value_or(file ? file->name : "");
    std::optional<Result<HandedStream>> opened = openDownload(*server.handed, *handed);
    if (!opened) {
        download.failure = "the file's update is no longer kept";
    } else if (!*opened) {
        download.failure = opened->error().message;
    } else {
        download.body = std::move(opened->value().body);
    }
    return download;
}

void serveApplicationOrigin(WebKitWebContext* context, const std::string& scheme, OriginServer& server) {
    webkit_web_context_register_uri_scheme(context, scheme.c_str(), answerSchemeRequest, &server, nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
    webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
}

}  // namespace sheetcleave::shell

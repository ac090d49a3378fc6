/*
 * Builds answers to custom-scheme requests and hands them to WebKit, at once or after work on
 * another thread. Answers held in memory are wrapped in a stream, so they end in finishWithStream
 * just as streamed files do. For work off the main thread, a job travels with a GTask: the worker
 * reads the request body and stores the answer in it, and the completion callback finishes the
 * request.
 */
#include "shell/scheme_answers.hpp"

#include <libsoup/soup.h>

#include "shell/callback_guard.hpp"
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

// Owned by the task as its data. The worker writes the answer before it returns the task and the
// callback reads it afterwards, so the two threads need no lock.
struct BodyJob {
    ObjectRef<WebKitURISchemeRequest> request;
    ObjectRef<GInputStream> body;
    BodyWork work;
    Finish finish;
    AssetResponse answer;
};

// A request without a body gives empty bytes, while nullopt means that a read failed or the body
// was too large. The work function has to tell these apart.
std::optional<Bytes> readBody(GInputStream* stream) {
    Bytes body;
    if (!stream) return body;
    std::uint8_t chunk[64 * 1024];
    while (true) {
        const gssize read = g_input_stream_read(stream, chunk, sizeof chunk, nullptr, nullptr);
        if (read < 0) return std::nullopt;
        if (read == 0) return body;
        // Checked before the chunk is added, so the collected body never exceeds the limit. A body
        // of exactly kMaxBodyBytes passes.
        if (body.size() + static_cast<std::size_t>(read) > kMaxBodyBytes) return std::nullopt;
        body.insert(body.end(), chunk, chunk + read);
    }
}

void workInThread(GTask* task, gpointer, gpointer data, GCancellable*) {
    auto& job = *static_cast<BodyJob*>(data);
    // An exception must not cross into GLib's C code. It becomes a 500 answer, so the task still
    // returns and the request still gets finished.
    job.answer = guarded(
        [&] {
            std::optional<Bytes> body = readBody(job.body.get());
            return job.work(std::move(body));
        },
        plainAnswer(500, "Internal Server Error"));
    // TRUE only signals completion, as the answer itself travels in the job.
    g_task_return_boolean(task, TRUE);
}

}  // namespace

void finishWithStream(WebKitURISchemeRequest* request, GInputStream* body, gint64 size, int status,
                      const std::string& reason, const Headers& fields) {
    ObjectRef<WebKitURISchemeResponse> response(webkit_uri_scheme_response_new(body, size));
    webkit_uri_scheme_response_set_status(response.get(), static_cast<guint>(status), reason.c_str());

    Handle<SoupMessageHeaders, soup_message_headers_unref> headers(
        soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE));
    for (const auto& [name, value] : fields) {
        // Header names are case-insensitive, so "content-type" has to take this path too. Other
        // fields are appended, which keeps repeated names.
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
    // GBytes takes the buffer without copying it, and the callback deletes it when the last
    // reference goes. That is why the vector lives on the heap and not in this function.
    BytesHandle bytes(g_bytes_new_with_free_func(
        body->data(), body->size(), [](gpointer p) { delete static_cast<Bytes*>(p); }, body));
    ObjectRef<GInputStream> stream(g_memory_input_stream_new_from_bytes(bytes.get()));
    // The size is taken from the GBytes because answer.body has been moved from by now.
    finishWithStream(request, stream.get(), static_cast<gint64>(g_bytes_get_size(bytes.get())), answer.status,
                     answer.reason, answer.headers);
}

AssetResponse plainAnswer(int status, const char* reason, Headers extra) {
    Headers headers = {{"Content-Type", "text/plain; charset=utf-8"}, {"Cache-Control", "no-store"}};
    // Extras come after the defaults. A Content-Type among them would replace text/plain in
    // finishWithStream, while a second Cache-Control would be sent beside the first.
    headers.insert(headers.end(), extra.begin(), extra.end());
    return {status, reason, std::move(headers), {}};
}

AssetResponse jsonAnswer(const std::string& json) {
    return {200,
            "OK",
            {{"Content-Type", "application/json"}, {"Cache-Control", "no-store"}},
            Bytes(json.begin(), json.end())};
}

const char* headerOf(WebKitURISchemeRequest* request, const char* name) {
    SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request);
    // The text belongs to the request's headers, so it must not be freed or kept beyond the
    // request. Null means that the header is absent.
    return headers ? soup_message_headers_get_one(headers, name) : nullptr;
}

void answerOffMainThread(WebKitURISchemeRequest* request, BodyWork work, Finish finish) {
    // The request is referenced because it must outlive the scheme callback. The body getter
    // already hands over a reference, so it gets no second one.
    auto* job = new BodyJob{ObjectRef<WebKitURISchemeRequest>(WEBKIT_URI_SCHEME_REQUEST(g_object_ref(request))),
                            ObjectRef<GInputStream>(webkit_uri_scheme_request_get_http_body(request)),
                            std::move(work), std::move(finish), {}};
    // The callback runs in the main context that is current for the thread creating the task, so
    // this has to be called on the main thread for `finish` to run there.
    ObjectRef<GTask> task(g_task_new(
        nullptr, nullptr,
        [](GObject*, GAsyncResult* result, gpointer) {
            auto& done = *static_cast<BodyJob*>(g_task_get_task_data(G_TASK(result)));
            guarded([&] { done.finish(done.request.get(), std::move(done.answer)); });
        },
        nullptr));
    g_task_set_task_data(task.get(), job, [](gpointer p) { delete static_cast<BodyJob*>(p); });
    // GLib holds its own reference to the task while it runs, so the handle may go at the end of
    // this function. The job is deleted with the task.
    g_task_run_in_thread(task.get(), workInThread);
}

}  // namespace sheetcleave::shell

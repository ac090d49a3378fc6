#pragma once

#include <webkit2/webkit2.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "assets/request_handler.hpp"

namespace sheetcleave::shell {

// Finishing a request of the application's origin (the custom scheme): with
// bytes in memory or a stream, on the main thread, or with an answer worked
// out on one of GLib's worker threads. The routes that use these have files
// of their own (scheme_serving.hpp).

using Headers = std::vector<std::pair<std::string, std::string>>;
using Bytes = std::vector<std::uint8_t>;

// `size` bytes of `body` with `fields` as the response's headers.
void finishWithStream(WebKitURISchemeRequest* request, GInputStream* body, gint64 size, int status,
                      const std::string& reason, const Headers& fields);
void finishWithAnswer(WebKitURISchemeRequest* request, AssetResponse answer);

AssetResponse plainAnswer(int status, const char* reason, Headers extra = {});
AssetResponse jsonAnswer(const std::string& json);

// A header of the request; null when it has none.
const char* headerOf(WebKitURISchemeRequest* request, const char* name);

// The largest body the page posts (an update to append).
inline constexpr std::size_t kMaxBodyBytes = std::size_t{256} << 20;

// What a request's body becomes on a worker thread: the answer, given the
// body (empty for a request without one), or nothing when it was larger than
// kMaxBodyBytes or unreadable. Exceptions become a 500.
using BodyWork = std::function<AssetResponse(std::optional<Bytes>)>;
// What finishes the request on the main thread with that answer.
using Finish = std::function<void(WebKitURISchemeRequest*, AssetResponse)>;

// Reads the request's body and works out the answer on one of GLib's worker
// threads, several requests at once, so that the window never waits for a
// disk or a decode; the request is finished back on the main thread.
void answerOffMainThread(WebKitURISchemeRequest* request, BodyWork work, Finish finish);

}  // namespace sheetcleave::shell

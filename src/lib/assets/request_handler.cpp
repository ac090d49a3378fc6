/*
 * Turns a request address into a complete response. The address is reduced to a decoded path, up
 * to four keys are tried for it, and the first entry that decompresses becomes the body of a 200;
 * if none does, the answer is a 500 with a plain text message.
 */
#include "request_handler.hpp"

#include <array>

#include "content_type.hpp"
#include "request_path.hpp"

namespace sheetcleave {

std::variant<ServedAsset, AssetNotFound> lookupAsset(const AssetTable& table, std::string_view path) {
    // For "docs" these are "/docs", "/docs.html", "/docs/index.html" and "/index.html".
    const std::array<std::string, 4> candidates = {
        assetKey(path),
        assetKey(std::string(path) + ".html"),
        assetKey(std::string(path) + "/index.html"),
        assetKey("index.html"),
    };
    for (const std::string& key : candidates) {
        const AssetEntry* entry = table.find(key);
        if (!entry) continue;
        auto bytes = decompressBrotli(entry->compressed);
        if (!bytes) continue;
        // The key decides, not the requested path, so a page reached through a fallback is made
        // valid UTF-8 too.
        if (key.ends_with(".html")) {
            const std::string text =
                utf8Lossy(std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
            bytes->assign(text.begin(), text.end());
        }
        return ServedAsset{key, std::move(*bytes)};
    }
    return AssetNotFound{"asset not found: " + std::string(path)};
}

AssetResponse AssetRequestHandler::answer(std::string_view address) const {
    const std::string path = requestPath(address, origin_);
    auto result = lookupAsset(table_, path);
    if (auto* served = std::get_if<ServedAsset>(&result)) {
        AssetResponse response{200, "OK", {}, std::move(served->bytes)};
        response.headers.emplace_back("Access-Control-Allow-Origin", origin_);
        // Judged by the requested path: index.html served for "missing.js" is "text/html" only
        // because its first bytes look like HTML.
        response.headers.emplace_back("Content-Type", std::string(contentType(response.body, path)));
        return response;
    }
    const std::string& message = std::get<AssetNotFound>(result).message;
    AssetResponse response{500, "Internal Server Error", {}, {message.begin(), message.end()}};
    response.headers.emplace_back("Content-Type", "text/plain");
    response.headers.emplace_back("Access-Control-Allow-Origin", origin_);
    return response;
}

}  // namespace sheetcleave

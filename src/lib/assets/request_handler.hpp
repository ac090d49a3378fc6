#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "asset_table.hpp"

namespace sheetcleave {

// A file found for a request: the key it was served from and its plain bytes.
struct ServedAsset {
    std::string key;
    std::vector<std::uint8_t> bytes;
};

// The failure text of a lookup: "asset not found: " followed by the request path.
struct AssetNotFound {
    std::string message;
};

// Finds the file for a request path (see requestPath): the path's own key, then
// the key with ".html", then with "/index.html", then "/index.html" itself. An
// entry that does not decompress counts as absent. HTML is served as UTF-8.
std::variant<ServedAsset, AssetNotFound> lookupAsset(const AssetTable& table, std::string_view path);

struct AssetResponse {
    int status = 0;
    std::string reason;
    std::vector<std::pair<std::string, std::string>> headers;  // in the order they are sent
    std::vector<std::uint8_t> body;
};

// Answers the web view's requests for page files from the asset table. It is
// built with the application origin (scheme and host, no path) and takes the
// whole request address; method and request headers play no part, so every
// method gets the same answer. It holds no state between requests and
// decompresses the entry anew every time.
class AssetRequestHandler {
public:
    AssetRequestHandler(const AssetTable& table, std::string origin) : table_(table), origin_(std::move(origin)) {}

    AssetResponse answer(std::string_view address) const;
    const std::string& origin() const { return origin_; }

private:
    const AssetTable& table_;
    std::string origin_;
};

}  // namespace sheetcleave

#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace sheetcleave {

// Reads bytes as UTF-8, replacing every invalid sequence (each maximal ill-formed
// subpart) with U+FFFD, and gives valid UTF-8 back.
std::string utf8Lossy(std::string_view bytes);

// Each "%" followed by two hexadecimal digits becomes the byte they give; any
// other "%" stays as it is. The result is raw bytes, not yet checked as UTF-8.
std::string percentDecode(std::string_view text);

// Every byte but the unreserved ones (letters, digits, "-._~") as "%" and two
// upper-case hexadecimal digits: fit for a header value that the page reads
// back with decodeURIComponent.
std::string percentEncode(std::string_view bytes);

// The value of the query parameter `name` in a request target or address
// ("...?a=1&name=value#..."), percent-decoded ("+" stays "+"); nothing when the
// query has no such parameter.
std::optional<std::string> queryParameter(std::string_view target, std::string_view name);

// The path a request address names, relative to the page folder: query and
// fragment cut off, the origin stripped, one trailing "/" removed,
// percent-decoded as UTF-8, and "index.html" when nothing is left. The leading
// "/" is dropped. An address outside the origin names "index.html".
std::string requestPath(std::string_view address, std::string_view origin);

// The table key of a request path: segments split at "/" and "\", empty and "."
// segments dropped, ".." kept as a segment of its own, joined with "/" behind one
// leading "/". The key never climbs out of the table: it is only ever looked up.
std::string assetKey(std::string_view path);

}  // namespace sheetcleave

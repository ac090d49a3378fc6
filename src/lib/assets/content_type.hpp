#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace sheetcleave {

// The content type of a served file. Unless the path ends with ".svg", a known
// leading signature decides (the WebAssembly module header, the HTML tag
// openings of the MIME sniffing standard); otherwise the extension after the
// last "." decides, letter case included, with "text/html" for anything unknown.
std::string_view contentType(std::span<const std::uint8_t> bytes, std::string_view path);

}  // namespace sheetcleave

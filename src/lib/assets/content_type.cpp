#include "content_type.hpp"

#include <algorithm>
#include <array>
#include <utility>

namespace sheetcleave {
namespace {

bool isHtmlWhitespace(std::uint8_t b) { return b == 0x09 || b == 0x0A || b == 0x0C || b == 0x0D || b == 0x20; }

std::uint8_t upper(std::uint8_t b) { return (b >= 'a' && b <= 'z') ? static_cast<std::uint8_t>(b - 32) : b; }

// The tag openings of the "HTML" row of the WHATWG MIME sniffing table, each of
// which must be followed by a space or ">".
constexpr std::array<std::string_view, 17> kHtmlOpenings = {
    "<!DOCTYPE HTML", "<HTML", "<HEAD", "<SCRIPT", "<IFRAME", "<H1", "<DIV", "<FONT", "<TABLE",
    "<A",             "<STYLE", "<TITLE", "<B",    "<BODY",   "<BR",  "<P",   "<!--"};

bool looksLikeHtml(std::span<const std::uint8_t> bytes) {
    std::size_t i = 0;
    while (i < bytes.size() && isHtmlWhitespace(bytes[i])) ++i;
    const auto rest = bytes.subspan(i);
    for (std::string_view opening : kHtmlOpenings) {
        if (rest.size() <= opening.size()) continue;
        bool match = true;
        for (std::size_t k = 0; k < opening.size(); ++k) {
            if (upper(rest[k]) != static_cast<std::uint8_t>(opening[k])) {
                match = false;
                break;
            }
        }
        const std::uint8_t after = rest[opening.size()];
        if (match && (after == ' ' || after == '>')) return true;
    }
    return false;
}

bool isWasmModule(std::span<const std::uint8_t> bytes) {
    constexpr std::array<std::uint8_t, 8> header = {0x00, 0x61, 0x73, 0x6D, 0x01, 0x00, 0x00, 0x00};
    return bytes.size() >= header.size() && std::equal(header.begin(), header.end(), bytes.begin());
}

// No entry for "wasm": a module gets its type from its header alone.
constexpr std::array<std::pair<std::string_view, std::string_view>, 17> kByExtension = {{
    {"bin", "application/octet-stream"},
    {"css", "text/css"},
    {"less", "text/css"},
    {"sass", "text/css"},
    {"styl", "text/css"},
    {"csv", "text/csv"},
    {"html", "text/html"},
    {"ico", "image/vnd.microsoft.icon"},
    {"js", "text/javascript"},
    {"mjs", "text/javascript"},
    {"json", "application/json"},
    {"jsonld", "application/ld+json"},
    {"mp4", "video/mp4"},
    {"rtf", "application/rtf"},
    {"svg", "image/svg+xml"},
    {"txt", "text/plain"},
    // The page's web font; browsers load a font served as anything, but say so.
    {"woff2", "font/woff2"},
}};

}  // namespace

std::string_view contentType(std::span<const std::uint8_t> bytes, std::string_view path) {
    if (!path.ends_with(".svg")) {
        if (isWasmModule(bytes)) return "application/wasm";
        if (looksLikeHtml(bytes)) return "text/html";
    }
    const auto dot = path.rfind('.');
    const std::string_view extension = dot == std::string_view::npos ? path : path.substr(dot + 1);
    for (const auto& [ext, type] : kByExtension) {
        if (ext == extension) return type;
    }
    return "text/html";
}

}  // namespace sheetcleave

/*
 * Turns request addresses into asset keys and handles the encodings met on the way. requestPath
 * cuts an address down to its decoded path, and assetKey brings such a path into the "/"-rooted
 * form the table is searched by. Percent-decoding works on single bytes and can produce invalid
 * UTF-8, so requestPath repairs the text afterwards. The functions share no state.
 */
#include "request_path.hpp"

#include <cstdint>

namespace sheetcleave {
namespace {

// U+FFFD as its three UTF-8 bytes.
constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// Gives -1 for anything but a hex digit, so callers must test the sign before using the value.
int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Continuation bytes have 10 as their top two bits, the range 0x80 to 0xBF.
bool isContinuation(unsigned char c) { return (c & 0xC0) == 0x80; }

}  // namespace

std::string utf8Lossy(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    std::size_t i = 0;
    const std::size_t n = bytes.size();
    while (i < n) {
        const auto b0 = static_cast<unsigned char>(bytes[i]);
        if (b0 < 0x80) {
            out.push_back(static_cast<char>(b0));
            ++i;
            continue;
        }
        // Length of the sequence and the allowed range of its second byte
        // (Unicode table 3-7: no overlongs, no surrogates, nothing past U+10FFFF).
        std::size_t length = 0;
        unsigned char lo = 0x80, hi = 0xBF;
        // 0xC0 and 0xC1 could only begin overlong forms, so they fall to the last branch with
        // stray continuation bytes and everything from 0xF5 up, each replaced singly.
        if (b0 >= 0xC2 && b0 <= 0xDF) {
            length = 2;
        } else if (b0 >= 0xE0 && b0 <= 0xEF) {
            length = 3;
            if (b0 == 0xE0) lo = 0xA0;
            if (b0 == 0xED) hi = 0x9F;
        } else if (b0 >= 0xF0 && b0 <= 0xF4) {
            length = 4;
            if (b0 == 0xF0) lo = 0x90;
            if (b0 == 0xF4) hi = 0x8F;
        } else {
            out.append(kReplacement);
            ++i;
            continue;
        }
        // Consume the longest valid prefix; a broken sequence becomes one U+FFFD.
        std::size_t valid = 1;
        while (valid < length && i + valid < n) {
            const auto b = static_cast<unsigned char>(bytes[i + valid]);
            const bool ok = valid == 1 ? (b >= lo && b <= hi) : isContinuation(b);
            if (!ok) break;
            ++valid;
        }
        if (valid == length) {
            out.append(bytes.substr(i, length));
        } else {
            out.append(kReplacement);
        }
        // The byte that broke a sequence is not skipped: E2 82 41 gives one U+FFFD and then "A".
        i += valid;
    }
    return out;
}

std::string percentDecode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Both digits must lie inside the text. A "%4" at the end or a "%zz" is copied as it
        // stands. The result is not decoded again, so "%2541" gives "%41".
        if (text[i] == '%' && i + 2 < text.size()) {
            const int hi = hexValue(text[i + 1]);
            const int lo = hexValue(text[i + 2]);
            if (hi >= 0 && lo >= 0) {
                out.push_back(static_cast<char>(hi * 16 + lo));
                i += 2;
                continue;
            }
        }
        out.push_back(text[i]);
    }
    return out;
}

// Encodes everything but letters, digits and "-._~", so "/" becomes "%2F" and "é" becomes
// "%C3%A9".
std::string percentEncode(std::string_view bytes) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(bytes.size());
    for (const char c : bytes) {
        // Must be unsigned: a negative char shifted right would index before kDigits.
        const auto byte = static_cast<unsigned char>(c);
        const bool unreserved = (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
                                (byte >= '0' && byte <= '9') || byte == '-' || byte == '.' || byte == '_' ||
                                byte == '~';
        if (unreserved) {
            out.push_back(c);
        } else {
            out.push_back('%');
            out.push_back(kDigits[byte >> 4]);
            out.push_back(kDigits[byte & 0x0f]);
        }
    }
    return out;
}

// Gives the first parameter of that name. "?a" and "?a=" both give an empty string, while a
// missing name gives nothing. The name is compared undecoded, and "+" in a value stays "+".
std::optional<std::string> queryParameter(std::string_view target, std::string_view name) {
    target = target.substr(0, target.find('#'));
    const auto question = target.find('?');
    if (question == std::string_view::npos) return std::nullopt;
    std::string_view query = target.substr(question + 1);
    while (true) {
        const auto amp = query.find('&');
        const std::string_view pair = query.substr(0, amp);
        const auto equals = pair.find('=');
        if (pair.substr(0, equals) == name) {
            return equals == std::string_view::npos ? std::string() : percentDecode(pair.substr(equals + 1));
        }
        if (amp == std::string_view::npos) return std::nullopt;
        query.remove_prefix(amp + 1);
    }
}

std::string requestPath(std::string_view address, std::string_view origin) {
    // Cut before decoding, so that an encoded "%3F" or "%23" stays part of the file name.
    if (const auto cut = address.find_first_of("?#"); cut != std::string_view::npos) {
        address = address.substr(0, cut);
    }
    std::string_view path;
    // Only an address on the origin itself names a file: "origin" or "origin/...".
    // "originfoo/..." is another host that merely shares a prefix.
    if (address.starts_with(origin)) {
        const std::string_view rest = address.substr(origin.size());
        if (rest.empty() || rest.front() == '/') path = rest;
    }
    // Drops one slash only, which leaves nothing of a bare "/".
    if (path.ends_with('/')) path.remove_suffix(1);
    std::string decoded = utf8Lossy(percentDecode(path));
    // Reached for the origin itself and for any address outside it.
    if (decoded.empty()) return "index.html";
    // The path begins with "/", a one-byte character.
    decoded.erase(0, 1);
    return decoded;
}

// Joins the segments again, each after one "/", dropping empty ones and ".": "a//./b" and "a\b"
// become "/a/b". A ".." is kept like any name, so it never climbs a folder.
std::string assetKey(std::string_view path) {
    std::string key;
    std::size_t start = 0;
    // start may equal the size, which yields one last empty segment; the next step sets it past
    // the end and stops the loop.
    while (start <= path.size()) {
        std::size_t end = path.find_first_of("/\\", start);
        if (end == std::string_view::npos) end = path.size();
        const std::string_view segment = path.substr(start, end - start);
        if (!segment.empty() && segment != ".") {
            key.push_back('/');
            key.append(segment);
        }
        start = end + 1;
    }
    if (key.empty()) key.push_back('/');
    return key;
}

}  // namespace sheetcleave

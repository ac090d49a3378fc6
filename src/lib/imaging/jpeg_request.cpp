/*
 * Turns a request target into a checked query, and a query plus the file's bytes into an
 * HTTP-style answer. The decode route and the cut route follow the same path: placeOf reads
 * offset, object and length, the parser adds its own parameters, the caller reads as many bytes as
 * the read-length function gives, and jpegIn finds the JPEG in them before decodeJpeg or cutJpeg
 * runs. Nothing is kept between calls. Refusals after parsing are built by failure, so they share
 * one shape: an empty body with the reason in a header.
 */
#include "imaging/jpeg_request.hpp"

#include <algorithm>
#include <charconv>
#include <string>
#include <utility>
#include <variant>

#include "assets/request_path.hpp"
#include "protocol/strings.hpp"

namespace sheetcleave::imaging {
namespace {

// The whole value has to be a decimal number. from_chars takes no minus sign for an unsigned type,
// stops at the "x" of "10x" so that `end` falls short, and reports a number over 64 bits through
// `ec`; each of these gives nothing, as does an absent or empty parameter.
std::optional<std::uint64_t> numberOf(std::string_view target, std::string_view name) {
    const std::optional<std::string> value = queryParameter(target, name);
    if (!value || value->empty()) return std::nullopt;
    std::uint64_t number = 0;
    const auto [end, ec] = std::from_chars(value->data(), value->data() + value->size(), number);
    if (ec != std::errc() || end != value->data() + value->size()) return std::nullopt;
    return number;
}

// The message is percent-encoded because it travels in a header, where spaces and other bytes of a
// decoder's text need escaping. no-store keeps a refusal from being cached and answered again
// later.
AssetResponse failure(int status, const char* reason, std::string_view message) {
    return AssetResponse{status,
                         reason,
                         {{"Content-Type", "text/plain; charset=utf-8"},
                          {"Cache-Control", "no-store"},
                          {kJpegErrorHeader, percentEncode(message)}},
                         {}};
}

bool isWhite(std::uint8_t byte) {
    return byte == ' ' || byte == '\n' || byte == '\r' || byte == '\t' || byte == '\f' || byte == 0;
}

// Reads whitespace, then an unsigned integer; nothing when there is none.
std::optional<std::uint64_t> readNumber(std::span<const std::uint8_t> bytes, std::size_t& at) {
    while (at < bytes.size() && isWhite(bytes[at])) ++at;
    const std::size_t from = at;
    std::uint64_t value = 0;
    // Eighteen digits at most keep the value under 10^18, so the multiplication cannot overflow 64
    // bits.
    while (at < bytes.size() && bytes[at] >= '0' && bytes[at] <= '9' && at - from < 18) {
        value = value * 10 + static_cast<std::uint64_t>(bytes[at] - '0');
        ++at;
    }
    if (at == from) return std::nullopt;
    return value;
}

// Compares bytes without moving `at`. A word that would run past the end does not match, so
// callers can probe near the end without a check of their own.
bool readsAs(std::span<const std::uint8_t> bytes, std::size_t at, std::string_view word) {
    return at + word.size() <= bytes.size() &&
           std::equal(word.begin(), word.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at),
                      [](char a, std::uint8_t b) { return static_cast<std::uint8_t>(a) == b; });
}

// Where both requests find the JPEG: object N's stream at offset A, L bytes long.
struct JpegPlace {
    std::uint64_t at = 0;
    std::uint64_t object = 0;
    std::uint64_t length = 0;
};

// The length is held to 1 up to kMaxJpegBytes here, before anyone reads or allocates for it. The
// offset and object number are not compared with the file: a wrong one shows up later, in
// jpegDataStart.
std::optional<JpegPlace> placeOf(std::string_view target) {
    const auto at = numberOf(target, protocol::kAtParameter);
    const auto object = numberOf(target, protocol::kObjectParameter);
    const auto length = numberOf(target, protocol::kLengthParameter);
    if (!at || !object || !length || *length == 0 || *length > kMaxJpegBytes) return std::nullopt;
    return JpegPlace{*at, *object, *length};
}

// The JPEG's `length` bytes in `object` (the file's bytes from A), or the
// answer saying why they are not there.
std::variant<std::span<const std::uint8_t>, AssetResponse> jpegIn(std::span<const std::uint8_t> object,
                                                                  std::uint64_t number, std::uint64_t length) {
    const std::optional<std::size_t> start = jpegDataStart(object, number);
    if (!start) return failure(400, "Bad Request", "the bytes there are not the image's JPEG stream");
    // The subtraction cannot wrap: jpegDataStart has already matched two bytes at `start`, so it
    // lies inside `object`. Comparing the remainder with `length` also avoids adding two sizes.
    if (object.size() - *start < length) return failure(400, "Bad Request", "the stream runs past the file");
    // A view into `object`, not a copy, so the caller's buffer must outlive its use.
    return object.subspan(*start, length);
}

}  // namespace

std::optional<PictureQuery> parsePictureQuery(std::string_view target) {
    const std::optional<JpegPlace> place = placeOf(target);
    const auto scale = numberOf(target, protocol::kScaleParameter);
    if (!place || !scale) return std::nullopt;
    // Clamping comes before the narrowing to int: 4294967304 (2^32 + 8) would otherwise turn into
    // 8 and pass as a scale. Clamped, it becomes 16, which is not one of the scales, and the later
    // cast of `*scale` sees small values alone.
    if (!isDecodingScale(static_cast<int>(std::min<std::uint64_t>(*scale, 16)))) return std::nullopt;
    const std::optional<std::string> grey = queryParameter(target, protocol::kGreyParameter);
    // grey is a switch that is either left out or exactly "1"; "grey=yes" or "grey=0" refuses the
    // query instead of being taken for colour.
    if (grey && *grey != "1") return std::nullopt;
    return PictureQuery{place->at, place->object, place->length, static_cast<int>(*scale),
                        grey ? Samples::Grey : Samples::Own};
}

// Room for the object's head and then the stream. With a parsed query the length is at most 256
// MiB, so the sum stays far from overflow.
std::uint64_t pictureReadLength(const PictureQuery& query) { return kMaxObjectHeadBytes + query.length; }

std::optional<std::size_t> jpegDataStart(std::span<const std::uint8_t> object, std::uint64_t number) {
    std::size_t at = 0;
    // The two reads must run in this order, since both advance `at`: object number first, then the
    // generation number, which has to be there but may have any value. A missing object number
    // compares unequal to `number` and is refused too.
    if (readNumber(object, at) != number || !readNumber(object, at)) return std::nullopt;
    while (at < object.size() && isWhite(object[at])) ++at;
    if (!readsAs(object, at, "obj")) return std::nullopt;
    // The dictionary ends with the last ">>" before "stream": the first
    // "stream" keyword after ">>" and whitespace is where the data follows.
    const std::size_t head = std::min(object.size(), kMaxObjectHeadBytes);
    // Tries each ">>" in turn. In "12 0 obj <</Length 9>>stream\r\n" the pair is at 20, the
    // keyword at 22, its line end at 28 and the data at 30. The ">>" of an inner dictionary is
    // followed by something other than "stream", so the search goes on.
    for (at += 3; at + 1 < head; ++at) {
        if (object[at] != '>' || object[at + 1] != '>') continue;
        std::size_t word = at + 2;
        while (word < head && isWhite(object[word]) && object[word] != 0) ++word;
        if (!readsAs(object, word, "stream")) continue;
        std::size_t data = word + 6;
        if (readsAs(object, data, "\r\n")) {
            data += 2;
        } else if (readsAs(object, data, "\n")) {
            data += 1;
        } else {
            // A carriage return alone, or no line end, gives up at once, as it would leave unclear
            // where the data starts.
            return std::nullopt;
        }
        // FF D8 is the marker that opens a JPEG. Checking it catches a stream of another kind
        // before the decoder gets it.
        if (!readsAs(object, data, "\xff\xd8")) return std::nullopt;
        return data;
    }
    return std::nullopt;
}

AssetResponse answerPicture(const PictureQuery& query, std::span<const std::uint8_t> object,
                            const DecodeLimits& limits) {
    auto jpeg = jpegIn(object, query.object, query.length);
    // A refusal from jpegIn is already a finished answer and goes out unchanged.
    if (auto* refusal = std::get_if<AssetResponse>(&jpeg)) return std::move(*refusal);
    auto decoded = decodeJpeg(std::get<std::span<const std::uint8_t>>(jpeg), query.scale, limits, query.samples);
    if (auto* problem = std::get_if<DecodeFailure>(&decoded)) {
        return problem->kind == DecodeFailure::Kind::TooLarge
                   ? failure(413, "Content Too Large", problem->message)
                   : failure(400, "Bad Request", problem->message);
    }
    // A reference, so that the samples are moved into the body and a large picture is not copied.
    DecodedImage& image = std::get<DecodedImage>(decoded);
    return AssetResponse{200,
                         "OK",
                         {{"Content-Type", "application/octet-stream"},
                          {"Cache-Control", "no-store"},
                          {protocol::kImageWidthHeader, std::to_string(image.width)},
                          {protocol::kImageHeightHeader, std::to_string(image.height)},
                          {protocol::kImageComponentsHeader, std::to_string(image.components)}},
                         std::move(image.samples)};
}

AssetResponse pictureUnreadable(std::string_view reason) { return failure(400, "Bad Request", reason); }

std::optional<JpegCutQuery> parseJpegCutQuery(std::string_view target) {
    const std::optional<JpegPlace> place = placeOf(target);
    if (!place) return std::nullopt;
    // A JPEG is at most 65535 pixels a side: larger values say no more.
    constexpr std::uint64_t kSide = 0xffff;
    std::uint32_t edges[4] = {};
    const char* names[4] = {protocol::kX0Parameter, protocol::kY0Parameter, protocol::kX1Parameter, protocol::kY1Parameter};
    for (int i = 0; i < 4; ++i) {
        const auto value = numberOf(target, names[i]);
        if (!value) return std::nullopt;
        // Clamping keeps the narrowing to 32 bits exact, and lets a caller name a far edge beyond
        // the picture.
        edges[i] = static_cast<std::uint32_t>(std::min(*value, kSide));
    }
    // Tested after the clamp, so x0=70000 with x1=80000 becomes 65535 to 65535 and is refused as
    // empty.
    if (edges[2] <= edges[0] || edges[3] <= edges[1]) return std::nullopt;
    return JpegCutQuery{place->at, place->object, place->length, PixelRect{edges[0], edges[1], edges[2], edges[3]}};
}

std::uint64_t jpegCutReadLength(const JpegCutQuery& query) { return kMaxObjectHeadBytes + query.length; }

AssetResponse answerJpegCut(const JpegCutQuery& query, std::span<const std::uint8_t> object) {
    auto jpeg = jpegIn(object, query.object, query.length);
    if (auto* refusal = std::get_if<AssetResponse>(&jpeg)) return std::move(*refusal);
    std::optional<JpegCut> cut = cutJpeg(std::get<std::span<const std::uint8_t>>(jpeg), query.wanted);
    // 422 is kept apart from the 400 of jpegIn: the bytes were found to be the object's JPEG
    // stream, but no cut came of them.
    if (!cut) return failure(422, "Unprocessable Content", "the picture cannot be cut losslessly here");
    // The kept rectangle can be larger than the wanted one, so the page needs it to place the
    // picture.
    const PixelRect& kept = cut->kept;
    return AssetResponse{200,
                         "OK",
                         {{"Content-Type", "image/jpeg"},
                          {"Cache-Control", "no-store"},
                          {kKeptRectHeader, std::to_string(kept.x0) + " " + std::to_string(kept.y0) + " " +
                                                std::to_string(kept.x1) + " " + std::to_string(kept.y1)}},
                         std::move(cut->bytes)};
}

}  // namespace sheetcleave::imaging

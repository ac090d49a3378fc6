/*
 * Turns the target of a crop request into numbers and answers it from bytes the caller has already
 * read. A target is parsed first, the result tells how many bytes to read, and the answer is then
 * built from those bytes. Nothing here opens a file or keeps state between calls, so the query is
 * all that passes from one step to the next.
 */
#include "imaging/jpeg_crop_request.hpp"

#include <algorithm>
#include <charconv>
#include <string>
#include <utility>

#include "assets/request_path.hpp"
#include "imaging/jpeg_request.hpp"

namespace sheetcleave::imaging {
namespace {

// The whole value must be decimal digits that fit 64 bits: "12a" stops short of the end, "-1" has
// no unsigned reading and a larger number sets the error code, so each gives nothing.
std::optional<std::uint64_t> numberOf(std::string_view target, std::string_view name) {
    const std::optional<std::string> value = queryParameter(target, name);
    if (!value || value->empty()) return std::nullopt;
    std::uint64_t number = 0;
    const auto [end, ec] = std::from_chars(value->data(), value->data() + value->size(), number);
    if (ec != std::errc() || end != value->data() + value->size()) return std::nullopt;
    return number;
}

// The reason travels percent-encoded in a header and the body stays empty.
AssetResponse failure(int status, const char* reason, std::string_view message) {
    return AssetResponse{status,
                         reason,
                         {{"Content-Type", "text/plain; charset=utf-8"},
                          {"Cache-Control", "no-store"},
                          {kJpegErrorHeader, percentEncode(message)}},
                         {}};
}

}  // namespace

std::optional<JpegCropQuery> parseJpegCropQuery(std::string_view target) {
    const auto at = numberOf(target, "at");
    const auto object = numberOf(target, "object");
    const auto length = numberOf(target, "length");
    if (!at || !object || !length || *length == 0 || *length > kMaxJpegBytes) return std::nullopt;
    // A JPEG is at most 65535 pixels a side: larger values say no more.
    constexpr std::uint64_t kSide = 0xffff;
    std::uint32_t edges[4] = {};
    const char* names[4] = {"x0", "y0", "x1", "y1"};
    for (int i = 0; i < 4; ++i) {
        const auto value = numberOf(target, names[i]);
        if (!value) return std::nullopt;
        // Clamping comes before the narrowing, since 4294967297 would otherwise wrap to 1 in 32
        // bits.
        edges[i] = static_cast<std::uint32_t>(std::min(*value, kSide));
    }
    // Tested on the clamped edges, so x0=70000 with x1=80000 is refused too: both have become
    // 65535.
    if (edges[2] <= edges[0] || edges[3] <= edges[1]) return std::nullopt;
    return JpegCropQuery{*at, *object, *length, PixelRect{edges[0], edges[1], edges[2], edges[3]}};
}

// The object's head stands before its stream, so the read has to cover both.
std::uint64_t jpegCropReadLength(const JpegCropQuery& query) { return kMaxObjectHeadBytes + query.length; }

AssetResponse answerJpegCrop(const JpegCropQuery& query, std::span<const std::uint8_t> object) {
    const std::optional<std::size_t> start = jpegDataStart(object, query.object);
    if (!start) return failure(400, "Bad Request", "the bytes there are not the image's JPEG stream");
    // Subtracting from the size, rather than adding the length to the start, keeps a large length
    // from overflowing. It relies on the start lying within the bytes.
    if (object.size() - *start < query.length) return failure(400, "Bad Request", "the stream runs past the file");
    std::optional<CroppedJpeg> cut = cropJpeg(object.subspan(*start, query.length), query.wanted);
    if (!cut) return failure(422, "Unprocessable Content", "the picture cannot be cut losslessly here");
    // Stays valid when the bytes are moved out below, as the move leaves the rectangle alone.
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

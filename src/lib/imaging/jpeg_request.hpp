#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "assets/request_handler.hpp"
#include "imaging/jpeg_crop.hpp"
#include "imaging/jpeg_decoding.hpp"
#include "protocol/strings.hpp"

namespace sheetcleave::imaging {

// A PDF image's JPEG (its DCTDecode stream) decoded natively for the page's
// document worker, asked by reference to a file the shell holds rather than
// with the picture's bytes as the body, so that only the small decoded picture
// crosses to the page:
//   GET /handed/<id>/picture?at=A&object=N&length=L&scale=S[&grey=1]
// A is the offset of image object N in the file (as its cross-reference
// section gives it), L its stream's /Length, S in 1, 2, 4, 8. 200 with the
// samples (see DecodedImage; one grey component with grey=1) and their size in
// X-Image-Width, X-Image-Height and X-Image-Components; 400 with the reason in
// X-Error (percent-encoded) when the bytes at A are not object N's stream of
// a JPEG or do not decode, 413 for an image over the decoder's bounds. Any
// failure tells the page to draw the image the library's way instead.
inline constexpr std::string_view kPictureRoute = protocol::kPictureRoute;
inline constexpr const char* kJpegErrorHeader = protocol::kPictureErrorHeader;

struct PictureQuery {
    std::uint64_t at = 0;
    std::uint64_t object = 0;
    std::uint64_t length = 0;
    int scale = 1;
    Samples samples = Samples::Own;
    bool operator==(const PictureQuery&) const = default;
};

// The query of a request target; nothing when a value is missing or wrong.
std::optional<PictureQuery> parsePictureQuery(std::string_view target);

// How much of the file the object's dictionary may take before its data: an
// image's dictionary is a few hundred bytes.
inline constexpr std::size_t kMaxObjectHeadBytes = 4096;
// The largest stream asked for.
inline constexpr std::uint64_t kMaxJpegBytes = std::uint64_t{256} << 20;

// How many bytes from A the answer needs.
std::uint64_t pictureReadLength(const PictureQuery& query);

// Where the stream's data begins in `object` (the file's bytes from A): after
// "N G obj", the dictionary, "stream" and its end of line; nothing when the
// bytes are not object N's stream, or its data does not begin with a JPEG's
// start marker.
std::optional<std::size_t> jpegDataStart(std::span<const std::uint8_t> object, std::uint64_t number);

// The answer to `query`, given the file's bytes from A (fewer at the file's
// end). Runs the decode: call it off any thread that must stay responsive.
AssetResponse answerPicture(const PictureQuery& query, std::span<const std::uint8_t> object,
                            const DecodeLimits& limits = {});

// The answer when the file's bytes could not be read.
AssetResponse pictureUnreadable(std::string_view reason);

// The same JPEG cut losslessly to a rectangle, asked for the same way:
//   GET /handed/<id>/jpeg-cut?at=A&object=N&length=L&x0=&y0=&x1=&y1=
// 200 with the cut JPEG (see cutJpeg) and the rectangle it keeps in
// X-Kept-Rect ("x0 y0 x1 y1"); 422 when the picture cannot be cut losslessly
// (the page keeps it whole, its own cut would refuse it too); 400 with the
// reason in X-Error when the bytes at A are not object N's JPEG stream or the
// query is wrong (the page may cut the bytes it has itself).
inline constexpr std::string_view kJpegCutRoute = protocol::kJpegCutRoute;
inline constexpr const char* kKeptRectHeader = protocol::kKeptRectHeader;

struct JpegCutQuery {
    std::uint64_t at = 0;
    std::uint64_t object = 0;
    std::uint64_t length = 0;
    PixelRect wanted;
    bool operator==(const JpegCutQuery&) const = default;
};

// The query of a request target; nothing when a value is missing or wrong.
std::optional<JpegCutQuery> parseJpegCutQuery(std::string_view target);

// How many bytes from A the answer needs.
std::uint64_t jpegCutReadLength(const JpegCutQuery& query);

// The answer to `query`, given the file's bytes from A (fewer at the file's
// end). Walks the whole picture: call it off any thread that must stay
// responsive.
AssetResponse answerJpegCut(const JpegCutQuery& query, std::span<const std::uint8_t> object);

}  // namespace sheetcleave::imaging

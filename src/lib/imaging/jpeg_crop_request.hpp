#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "assets/request_handler.hpp"
#include "imaging/jpeg_crop.hpp"

namespace sheetcleave::imaging {

// A PDF image's JPEG (its DCTDecode stream) cut losslessly for the page's
// document worker, asked by reference to a file the shell holds, as the
// picture route is (imaging/jpeg_request.hpp):
//   GET /handed/<id>/jpeg-crop?at=A&object=N&length=L&x0=&y0=&x1=&y1=
// 200 with the cut JPEG (see cropJpeg) and the rectangle it keeps in
// X-Kept-Rect ("x0 y0 x1 y1"); 422 when the picture cannot be cut losslessly
// (the page keeps it whole, its own cut would refuse it too); 400 with the
// reason in X-Error when the bytes at A are not object N's JPEG stream or the
// query is wrong (the page may cut the bytes it has itself).
inline constexpr std::string_view kJpegCropRoute = "jpeg-crop";
inline constexpr const char* kKeptRectHeader = "X-Kept-Rect";

struct JpegCropQuery {
    std::uint64_t at = 0;
    std::uint64_t object = 0;
    std::uint64_t length = 0;
    PixelRect wanted;
    bool operator==(const JpegCropQuery&) const = default;
};

// The query of a request target; nothing when a value is missing or wrong.
std::optional<JpegCropQuery> parseJpegCropQuery(std::string_view target);

// How many bytes from A the answer needs.
std::uint64_t jpegCropReadLength(const JpegCropQuery& query);

// The answer to `query`, given the file's bytes from A (fewer at the file's
// end). Walks the whole picture: call it off any thread that must stay
// responsive.
AssetResponse answerJpegCrop(const JpegCropQuery& query, std::span<const std::uint8_t> object);

}  // namespace sheetcleave::imaging

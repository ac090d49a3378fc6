#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "assets/request_handler.hpp"
#include "imaging/jpeg_decoding.hpp"

namespace sheetcleave::imaging {

// Where the page's document worker posts a JPEG (a PDF image's DCTDecode
// stream) to have it decoded natively, on the application's own origin:
//   POST /native/jpeg?scale=N   (N in 1, 2, 4, 8)
// 200 with the samples (see DecodedImage) and their size in X-Image-Width,
// X-Image-Height and X-Image-Components; 400 with the reason in X-Error
// (percent-encoded) for bytes that do not decode or a bad scale; 413 for a
// body over kMaxJpegBodyBytes or an image over the decoder's bounds. Any
// failure tells the page to draw the image the library's way instead.
inline constexpr std::string_view kJpegPath = "/native/jpeg";
inline constexpr std::size_t kMaxJpegBodyBytes = std::size_t{256} << 20;
inline constexpr const char* kJpegErrorHeader = "X-Error";

// Whether a request target (path and query, as sent) is the decoding route.
bool isJpegTarget(std::string_view target);

// The answer to a POST of `body` to `target`. Runs the decode: call it off
// any thread that must stay responsive.
AssetResponse answerJpegRequest(std::string_view target, const std::vector<std::uint8_t>& body,
                                const DecodeLimits& limits = {});

// The answer to a request whose body was larger than kMaxJpegBodyBytes.
AssetResponse jpegBodyTooLarge();

}  // namespace sheetcleave::imaging

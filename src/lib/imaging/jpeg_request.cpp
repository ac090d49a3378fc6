#include "imaging/jpeg_request.hpp"

#include <charconv>
#include <optional>
#include <string>
#include <utility>

#include "assets/request_path.hpp"

namespace sheetcleave::imaging {
namespace {

std::string_view pathOf(std::string_view target) { return target.substr(0, target.find_first_of("?#")); }

// The value of `scale` in the query; nothing when it is missing or no number.
std::optional<int> scaleOf(std::string_view target) {
    const std::optional<std::string> value = queryParameter(target, "scale");
    if (!value) return std::nullopt;
    int scale = 0;
    const auto [end, ec] = std::from_chars(value->data(), value->data() + value->size(), scale);
    if (ec != std::errc() || end != value->data() + value->size()) return std::nullopt;
    return scale;
}

AssetResponse failure(int status, const char* reason, std::string_view message) {
    return AssetResponse{status,
                         reason,
                         {{"Content-Type", "text/plain; charset=utf-8"},
                          {"Cache-Control", "no-store"},
                          {kJpegErrorHeader, percentEncode(message)}},
                         {}};
}

}  // namespace

bool isJpegTarget(std::string_view target) { return pathOf(target) == kJpegPath; }

AssetResponse answerJpegRequest(std::string_view target, const std::vector<std::uint8_t>& body,
                                const DecodeLimits& limits) {
    const std::optional<int> scale = scaleOf(target);
    if (!scale || !isDecodingScale(*scale)) return failure(400, "Bad Request", "the scale must be 1, 2, 4 or 8");
    if (body.size() > kMaxJpegBodyBytes) return jpegBodyTooLarge();

    auto decoded = decodeJpeg(body, *scale, limits);
    if (auto* problem = std::get_if<DecodeFailure>(&decoded)) {
        return problem->kind == DecodeFailure::Kind::TooLarge
                   ? failure(413, "Content Too Large", problem->message)
                   : failure(400, "Bad Request", problem->message);
    }
    DecodedImage& image = std::get<DecodedImage>(decoded);
    return AssetResponse{200,
                         "OK",
                         {{"Content-Type", "application/octet-stream"},
                          {"Cache-Control", "no-store"},
                          {"X-Image-Width", std::to_string(image.width)},
                          {"X-Image-Height", std::to_string(image.height)},
                          {"X-Image-Components", std::to_string(image.components)}},
                         std::move(image.samples)};
}

AssetResponse jpegBodyTooLarge() {
    return failure(413, "Content Too Large", "the JPEG is larger than the native decoder takes");
}

}  // namespace sheetcleave::imaging

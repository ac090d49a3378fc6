// libFuzzer target over the native JPEG decoding the page's worker asks for:
// the first byte picks the scale and whether the picture is asked in grey, the
// rest is the JPEG. Any bytes must give a
// picture of the announced size or a failure, never a crash, a leak or a hang.

#include <cstdint>
#include <cstdlib>
#include <span>
#include <variant>

#include "imaging/jpeg_decoding.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace sheetcleave::imaging;
    if (size < 1) return 0;
    const int scale = 1 << (data[0] & 3);
    // Small bounds keep every input quick; the bounds themselves are what is
    // tested on the large side.
    const DecodeLimits limits{.maxDecodedBytes = std::size_t{8} << 20, .maxSourceSamples = std::size_t{32} << 20};
    const Samples samples = (data[0] & 4) != 0 ? Samples::Grey : Samples::Own;
    const auto result = decodeJpeg(std::span(data + 1, size - 1), scale, limits, samples);
    if (const auto* image = std::get_if<DecodedImage>(&result)) {
        const auto expected = static_cast<std::size_t>(image->width) * image->height * image->components;
        if (image->samples.size() != expected || image->width <= 0 || image->height <= 0) std::abort();
        if (samples == Samples::Grey && image->components != 1) std::abort();
    }
    return 0;
}

/*
 * Decodes a JPEG held in memory into unpadded samples through libjpeg-turbo's TurboJPEG API. The
 * header is read first, and both the size it claims and the size after scaling are checked against
 * the limits before the sample buffer is allocated. Refusals come back as DecodeFailure values,
 * and a new decoder handle is made for each call, so no decoder state passes from one image to the
 * next.
 */
#include "imaging/jpeg_decoding.hpp"

#include <turbojpeg.h>

#include <memory>
#include <new>

namespace sheetcleave::imaging {
namespace {

// Lets unique_ptr destroy the TurboJPEG handle on each return path, failures included; unique_ptr
// does not call it for a null handle.
struct HandleCloser {
    void operator()(void* handle) const noexcept { tjDestroy(handle); }
};
using DecompressorHandle = std::unique_ptr<void, HandleCloser>;

DecodeFailure invalid(std::string message) { return {DecodeFailure::Kind::Invalid, std::move(message)}; }

// The text belongs to the decoder, so it is copied into the message here while the handle is still
// alive; a null or empty text gives way to a general message.
DecodeFailure decoderFailure(tjhandle handle) {
    const char* text = tjGetErrorStr2(handle);
    return invalid(text && *text ? text : "the JPEG cannot be decoded");
}

// The pixel format that keeps the image's own components, with their count.
struct Layout {
    int pixelFormat;
    int components;
};
// YCbCr shares the RGB layout and YCCK the CMYK one, which leaves the conversion to the decoder.
// On false `layout` is untouched.
bool layoutOf(int colorspace, Layout& layout) {
    switch (colorspace) {
        case TJCS_GRAY:
            layout = {TJPF_GRAY, 1};
            return true;
        case TJCS_RGB:
        case TJCS_YCbCr:
            layout = {TJPF_RGB, 3};
            return true;
        case TJCS_CMYK:
        case TJCS_YCCK:
            layout = {TJPF_CMYK, 4};
            return true;
        default:
            return false;
    }
}

}  // namespace

bool isDecodingScale(int denominator) {
    return denominator == 1 || denominator == 2 || denominator == 4 || denominator == 8;
}

std::variant<DecodedImage, DecodeFailure> decodeJpeg(std::span<const std::uint8_t> jpeg, int scale,
                                                     const DecodeLimits& limits, Samples samples) {
    if (!isDecodingScale(scale)) return invalid("the scale must be 1, 2, 4 or 8");
    if (jpeg.empty()) return invalid("no JPEG data");

    DecompressorHandle handle(tjInitDecompress());
    if (!handle) return invalid("the JPEG decoder could not be started");
    const auto size = static_cast<unsigned long>(jpeg.size());

    int width = 0;
    int height = 0;
    int subsampling = 0;
    int colorspace = 0;
    if (tjDecompressHeader3(handle.get(), jpeg.data(), size, &width, &height, &subsampling, &colorspace) != 0) {
        return decoderFailure(handle.get());
    }
    Layout layout{};
    if (!layoutOf(colorspace, layout) || width <= 0 || height <= 0) return invalid("an unsupported kind of JPEG");

    const auto components = static_cast<std::uint64_t>(layout.components);
    // Counted in the source's own components, before a grey request lowers them to one; the 64-bit
    // factors keep a product such as 65500 x 65500 x 3 from overflowing an int.
    if (static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height) * components > limits.maxSourceSamples) {
        return DecodeFailure{DecodeFailure::Kind::TooLarge, "the image is too large to decode"};
    }
    if (samples == Samples::Grey) {
        if (layout.components == 4) return invalid("a CMYK JPEG has no grey to decode");
        layout = {TJPF_GRAY, 1};
    }
    const tjscalingfactor factor{1, scale};
    // TJSCALED rounds up: 37 pixels at 1/8 give (37 + 7) / 8 = 5.
    const int scaledWidth = TJSCALED(width, factor);
    const int scaledHeight = TJSCALED(height, factor);
    const std::uint64_t bytes = static_cast<std::uint64_t>(scaledWidth) * static_cast<std::uint64_t>(scaledHeight) *
                                static_cast<std::uint64_t>(layout.components);
    if (bytes > limits.maxDecodedBytes) {
        return DecodeFailure{DecodeFailure::Kind::TooLarge, "the decoded image would be too large"};
    }

    DecodedImage image;
    image.width = scaledWidth;
    image.height = scaledHeight;
    image.components = layout.components;
    try {
        image.samples.resize(static_cast<std::size_t>(bytes));
    } catch (const std::bad_alloc&) {
        return DecodeFailure{DecodeFailure::Kind::TooLarge, "no memory for the decoded image"};
    }
    // A warning (a truncated stream, corrupt data) stops the decode rather
    // than leave grey rows in the picture; the scan limit keeps a hostile
    // progressive stream of endless scans from taking minutes.
    const int flags = TJFLAG_STOPONWARNING | TJFLAG_LIMITSCANS;
    // The pitch is the bare row length, so the rows fill exactly the `bytes` allocated above.
    const int pitch = scaledWidth * layout.components;
    if (tjDecompress2(handle.get(), jpeg.data(), size, image.samples.data(), scaledWidth, pitch, scaledHeight,
                      layout.pixelFormat, flags) != 0) {
        return decoderFailure(handle.get());
    }
    return image;
}

}  // namespace sheetcleave::imaging

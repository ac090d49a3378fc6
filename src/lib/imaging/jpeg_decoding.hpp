#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <variant>
#include <vector>

namespace sheetcleave::imaging {

// A JPEG's samples as a PDF reader's DCTDecode filter gives them: rows top to
// bottom without padding, in the image's own components (1 grey, 3 RGB after
// the usual YCbCr conversion, 4 CMYK as stored, YCCK converted to CMYK, never
// inverted), so that the page applies the same Decode rules to them.
struct DecodedImage {
    int width = 0;
    int height = 0;
    int components = 0;
    std::vector<std::uint8_t> samples;
};

struct DecodeFailure {
    enum class Kind {
        Invalid,   // not a JPEG, damaged, or a kind libjpeg-turbo does not decode
        TooLarge,  // decodable, but over a bound of DecodeLimits
    };
    Kind kind = Kind::Invalid;
    std::string message;
};

// What one decode may cost. The decoded samples are bounded at the size asked
// for; the source's full size is bounded too, because a progressive JPEG keeps
// all its coefficients at full size whatever the scale, so a few bytes that
// claim 65500 by 65500 pixels would otherwise ask for gigabytes.
struct DecodeLimits {
    std::size_t maxDecodedBytes = std::size_t{256} << 20;
    std::size_t maxSourceSamples = std::size_t{1} << 29;
};

// The denominators DCT scaling offers without resampling: a decode at 1/N of
// the image's size for N in 1, 2, 4, 8.
bool isDecodingScale(int denominator);

// The components a decode gives: the image's own, or one grey component,
// which the decoder takes from the luminance a YCbCr picture already has
// (grey is not offered for CMYK pictures: they fail as Invalid).
enum class Samples { Own, Grey };

// Decodes `jpeg` at 1/`scale` of its size (rounded up, as libjpeg does). Any
// warning of the decoder (a truncated or damaged stream) fails the decode: a
// caller that falls back to another decoder should not get a half picture.
// Safe on any bytes; safe to call from several threads at once.
std::variant<DecodedImage, DecodeFailure> decodeJpeg(std::span<const std::uint8_t> jpeg, int scale,
                                                     const DecodeLimits& limits = {}, Samples samples = Samples::Own);

}  // namespace sheetcleave::imaging

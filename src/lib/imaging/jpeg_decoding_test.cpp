/*
 * Tests decodeJpeg on small two-colour pictures, most of them compressed on the spot by
 * libjpeg-turbo and one plain CMYK stream kept as bytes. Because the upper and lower parts are
 * flat colours, checking the first and last pixel is enough to show row order, component order and
 * colour conversion. The later tests feed it damaged streams, unusable scales and headers with a
 * false size, and check which kind of failure comes back.
 */
#include "imaging/jpeg_decoding.hpp"

#include <gtest/gtest.h>
#include <turbojpeg.h>

#include <cstdlib>
#include <random>
#include <string>
#include <vector>

namespace sheetcleave::imaging {
namespace {

using Bytes = std::vector<std::uint8_t>;

// 21 rows: the top 16 of `top`, the rest of `bottom`, in the pixel format's
// components; the border falls on a block and sampling boundary, so each half
// keeps its colour at every scale.
constexpr int kWidth = 37;
constexpr int kHeight = 21;
// At 1/8 the 21 rows shrink to 3: rows 0 and 1 cover the top 16, and row 2 covers the remaining
// five, so both colours are still there to check at the smallest scale.
constexpr int kBorder = 16;

// Builds the rows without padding, as encoded() expects them. Each colour needs at least
// `components` values, since that many are copied for every pixel: 37 x 21 pixels of 3 components
// give 2331 bytes.
Bytes picture(int components, const Bytes& top, const Bytes& bottom) {
    Bytes samples;
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            const Bytes& colour = y < kBorder ? top : bottom;
            samples.insert(samples.end(), colour.begin(), colour.begin() + components);
        }
    }
    return samples;
}

// The picture as a JPEG made by libjpeg-turbo itself.
Bytes encoded(const Bytes& samples, int pixelFormat, int subsampling, int flags = 0) {
    // A null buffer with size 0 makes TurboJPEG allocate the output itself, which is why it is
    // released with tjFree and not with free or delete.
    tjhandle handle = tjInitCompress();
    unsigned char* jpeg = nullptr;
    unsigned long size = 0;
    // The pixel format fixes the bytes for each pixel, and so the pitch: 37 x 3 = 111 for
    // TJPF_RGB. `samples` must hold kHeight rows of that length.
    const int components = tjPixelSize[pixelFormat];
    const int failed = tjCompress2(handle, samples.data(), kWidth, kWidth * components, kHeight, pixelFormat, &jpeg,
                                   &size, subsampling, 95, flags);
    Bytes out;
    // A failed compression leaves `out` empty, so a caller can tell it from a JPEG by asking
    // whether it is empty.
    if (failed == 0) out.assign(jpeg, jpeg + size);
    tjFree(jpeg);
    tjDestroy(handle);
    return out;
}

// A 16 by 16 JPEG stored as plain CMYK (Adobe transform 0), written with
// libjpeg's jpeg_set_colorspace(JCS_CMYK): the top half C=200 M=150 Y=100
// K=50, the bottom half 10, 60, 110, 240, as stored.
const Bytes kPlainCmyk = {
0xff, 0xd8, 0xff, 0xee, 0x00, 0x0e, 0x41, 0x64, 0x6f, 0x62, 0x65, 0x00, 0x64, 0x00, 0x00, 0x00,
0x00, 0x00, 0xff, 0xdb, 0x00, 0x43, 0x00, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01,
0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01,
0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01,
0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01,
0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0xff, 0xc0, 0x00, 0x14, 0x08, 0x00, 0x10, 0x00, 0x10,
0x04, 0x43, 0x11, 0x00, 0x4d, 0x11, 0x00, 0x59, 0x11, 0x00, 0x4b, 0x11, 0x00, 0xff, 0xc4, 0x00,
0x1f, 0x00, 0x00, 0x01, 0x05, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00,
0x00, 0x00, 0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0a, 0x0b, 0xff, 0xc4,
0x00, 0xb5, 0x10, 0x00, 0x02, 0x01, 0x03, 0x03, 0x02, 0x04, 0x03, 0x05, 0x05, 0x04, 0x04, 0x00,
0x00, 0x01, 0x7d, 0x01, 0x02, 0x03, 0x00, 0x04, 0x11, 0x05, 0x12, 0x21, 0x31, 0x41, 0x06, 0x13,
0x51, 0x61, 0x07, 0x22, 0x71, 0x14, 0x32, 0x81, 0x91, 0xa1, 0x08, 0x23, 0x42, 0xb1, 0xc1, 0x15,
0x52, 0xd1, 0xf0, 0x24, 0x33, 0x62, 0x72, 0x82, 0x09, 0x0a, 0x16, 0x17, 0x18, 0x19, 0x1a, 0x25,
0x26, 0x27, 0x28, 0x29, 0x2a, 0x34, 0x35, 0x36, 0x37, 0x38, 0x39, 0x3a, 0x43, 0x44, 0x45, 0x46,
0x47, 0x48, 0x49, 0x4a, 0x53, 0x54, 0x55, 0x56, 0x57, 0x58, 0x59, 0x5a, 0x63, 0x64, 0x65, 0x66,
0x67, 0x68, 0x69, 0x6a, 0x73, 0x74, 0x75, 0x76, 0x77, 0x78, 0x79, 0x7a, 0x83, 0x84, 0x85, 0x86,
0x87, 0x88, 0x89, 0x8a, 0x92, 0x93, 0x94, 0x95, 0x96, 0x97, 0x98, 0x99, 0x9a, 0xa2, 0xa3, 0xa4,
0xa5, 0xa6, 0xa7, 0xa8, 0xa9, 0xaa, 0xb2, 0xb3, 0xb4, 0xb5, 0xb6, 0xb7, 0xb8, 0xb9, 0xba, 0xc2,
0xc3, 0xc4, 0xc5, 0xc6, 0xc7, 0xc8, 0xc9, 0xca, 0xd2, 0xd3, 0xd4, 0xd5, 0xd6, 0xd7, 0xd8, 0xd9,
0xda, 0xe1, 0xe2, 0xe3, 0xe4, 0xe5, 0xe6, 0xe7, 0xe8, 0xe9, 0xea, 0xf1, 0xf2, 0xf3, 0xf4, 0xf5,
0xf6, 0xf7, 0xf8, 0xf9, 0xfa, 0xff, 0xda, 0x00, 0x0e, 0x04, 0x43, 0x00, 0x4d, 0x00, 0x59, 0x00,
0x4b, 0x00, 0x00, 0x3f, 0x00, 0xfe, 0x90, 0x2b, 0xeb, 0x0a, 0xf8, 0x7e, 0xbf, 0x98, 0xfa, 0x28,
0xa2, 0x8a, 0xff, 0x00, 0x20, 0xfa, 0xfe, 0x4b, 0xeb, 0xd4, 0x2b, 0xfd, 0x7c, 0x28, 0xa2, 0x8a,
0x2b, 0xff, 0xd9, 
};

// One picture with what its decode must give: the component count, the colours of the first and
// last pixel, and the size at full scale, from which the tests work out the smaller sizes.
struct Kind {
    const char* name;
    Bytes jpeg;
    int components;
    Bytes top;
    Bytes bottom;
    int width;
    int height;
};

// Covers each colour layout the decoder accepts through grey, YCbCr, YCCK and plain CMYK streams,
// with a progressive one among them. The colours that went into the encoder are also the expected
// output, so a decode that inverted CMYK or swapped red and blue would fail.
std::vector<Kind> kinds() {
    const Bytes grey1 = {30}, grey2 = {220};
    const Bytes rgb1 = {200, 40, 40}, rgb2 = {20, 60, 210};
    const Bytes cmyk1 = {200, 150, 100, 50}, cmyk2 = {10, 60, 110, 240};
    return {
        {"grey", encoded(picture(1, grey1, grey2), TJPF_GRAY, TJSAMP_GRAY), 1, grey1, grey2, kWidth, kHeight},
        {"RGB 4:2:0", encoded(picture(3, rgb1, rgb2), TJPF_RGB, TJSAMP_420), 3, rgb1, rgb2, kWidth, kHeight},
        {"RGB 4:4:4 progressive", encoded(picture(3, rgb1, rgb2), TJPF_RGB, TJSAMP_444, TJFLAG_PROGRESSIVE), 3, rgb1,
         rgb2, kWidth, kHeight},
        {"YCCK", encoded(picture(4, cmyk1, cmyk2), TJPF_CMYK, TJSAMP_444), 4, cmyk1, cmyk2, kWidth, kHeight},
        {"plain CMYK", kPlainCmyk, 4, cmyk1, cmyk2, 16, 16},
    };
}

// JPEG is lossy, so each component may differ by up to 6: an expected 200 accepts 194 to 206.
// `pixel` must point at no fewer values than `colour` holds.
void expectNear(const std::uint8_t* pixel, const Bytes& colour, const std::string& where) {
    for (std::size_t c = 0; c < colour.size(); ++c) {
        EXPECT_NEAR(pixel[c], colour[c], 6) << where << ", component " << c;
    }
}

TEST(DecodeJpeg, GivesEachKindInItsOwnComponentsAtEveryScale) {
    for (const Kind& kind : kinds()) {
        // An empty JPEG here means that the encoder failed, which would otherwise look like a
        // fault of the decoder.
        ASSERT_FALSE(kind.jpeg.empty()) << kind.name;
        for (const int scale : {1, 2, 4, 8}) {
            const std::string where = std::string(kind.name) + " at 1/" + std::to_string(scale);
            auto result = decodeJpeg(kind.jpeg, scale);
            // The message is read only when the assertion fails, that is when the variant does
            // hold a DecodeFailure; on success std::get for it would throw.
            ASSERT_TRUE(std::holds_alternative<DecodedImage>(result))
                << where << ": " << std::get<DecodeFailure>(result).message;
            const DecodedImage& image = std::get<DecodedImage>(result);
            // The expected size is rounded up: at 1/8, 37 x 21 becomes (37 + 7) / 8 = 5 by (21 +
            // 7) / 8 = 3.
            EXPECT_EQ(image.width, (kind.width + scale - 1) / scale) << where;
            EXPECT_EQ(image.height, (kind.height + scale - 1) / scale) << where;
            EXPECT_EQ(image.components, kind.components) << where;
            // This has to stop the test, because the checks below take pointers to the first and
            // last pixel, which are valid only if the buffer has the full size.
            ASSERT_EQ(image.samples.size(), std::size_t(image.width) * image.height * image.components) << where;
            // Rows top to bottom, no padding: the first pixel is the top
            // colour, the last the bottom one.
            expectNear(image.samples.data(), kind.top, where + ", first pixel");
            // Stepping back one pixel from the end lands on the last column of the last row,
            // provided the rows have no padding.
            expectNear(image.samples.data() + image.samples.size() - image.components, kind.bottom,
                       where + ", last pixel");
        }
    }
}

// Grey is the luminance (ITU-R BT.601), as the page's library makes grey of RGB.
TEST(DecodeJpeg, GivesGreyOfGreyAndRgbPicturesButNotOfCmykOnes) {
    // A grey colour is its own luminance. For RGB the weighted sum is rounded to the nearest
    // integer: 200, 40, 40 gives 59.8 + 23.48 + 4.56 = 87.84, so 88.
    const auto luma = [](const Bytes& colour) {
        if (colour.size() == 1) return colour;
        return Bytes{static_cast<std::uint8_t>(0.299 * colour[0] + 0.587 * colour[1] + 0.114 * colour[2] + 0.5)};
    };
    for (const Kind& kind : kinds()) {
        auto result = decodeJpeg(kind.jpeg, 2, {}, Samples::Grey);
        // Both the YCCK and the plain CMYK picture must be refused as Invalid, not as TooLarge:
        // the request cannot be met at any size.
        if (kind.components == 4) {
            ASSERT_TRUE(std::holds_alternative<DecodeFailure>(result)) << kind.name;
            EXPECT_EQ(std::get<DecodeFailure>(result).kind, DecodeFailure::Kind::Invalid) << kind.name;
            continue;
        }
        ASSERT_TRUE(std::holds_alternative<DecodedImage>(result)) << kind.name;
        const DecodedImage& image = std::get<DecodedImage>(result);
        EXPECT_EQ(image.components, 1) << kind.name;
        ASSERT_EQ(image.samples.size(), std::size_t(image.width) * image.height) << kind.name;
        expectNear(image.samples.data(), luma(kind.top), std::string(kind.name) + ", first pixel");
        // With one component the last sample is the last pixel, so back() needs no step of a
        // pixel's length.
        expectNear(&image.samples.back(), luma(kind.bottom), std::string(kind.name) + ", last pixel");
    }
}

TEST(DecodeJpeg, RefusesWhatIsNoWholeJpegAndScalesDctScalingCannotGive) {
    const Bytes rgb = encoded(picture(3, {1, 2, 3}, {200, 200, 200}), TJPF_RGB, TJSAMP_420);
    const Bytes progressive = encoded(picture(3, {1, 2, 3}, {200, 200, 200}), TJPF_RGB, TJSAMP_420, TJFLAG_PROGRESSIVE);
    Bytes garbage(4096);
    // The fixed seed gives the same bytes on each run, so a failure can be repeated.
    std::mt19937 random(7);
    for (auto& byte : garbage) byte = static_cast<std::uint8_t>(random());
    Bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n', 0, 0, 0, 13};

    // The first seven cases use an allowed scale, so the bytes alone cause the failure; the last
    // four use a whole JPEG, so the scale alone does. The 1/8 case shows that a cut stream is
    // refused even when only a small picture is wanted.
    const struct {
        const char* name;
        Bytes jpeg;
        int scale;
    } cases[] = {
        {"nothing", {}, 1},
        {"a PNG", png, 1},
        {"random bytes", garbage, 1},
        {"only the start marker", {0xff, 0xd8}, 1},
        {"the first half of a JPEG", Bytes(rgb.begin(), rgb.begin() + rgb.size() / 2), 1},
        {"a JPEG without its last bytes, at 1/8", Bytes(rgb.begin(), rgb.end() - 40), 8},
        {"the first half of a progressive JPEG",
         Bytes(progressive.begin(), progressive.begin() + progressive.size() / 2), 2},
        {"scale 0", rgb, 0},
        {"scale 3", rgb, 3},
        {"scale 16", rgb, 16},
        {"scale -1", rgb, -1},
    };
    for (const auto& c : cases) {
        auto result = decodeJpeg(c.jpeg, c.scale);
        ASSERT_TRUE(std::holds_alternative<DecodeFailure>(result)) << c.name;
        EXPECT_EQ(std::get<DecodeFailure>(result).kind, DecodeFailure::Kind::Invalid) << c.name;
        // The message reaches the caller's users as the reason, so it must not be empty even where
        // the decoder supplies no text.
        EXPECT_FALSE(std::get<DecodeFailure>(result).message.empty()) << c.name;
    }
}

// The JPEG with the size its frame header claims replaced.
Bytes claiming(Bytes jpeg, int width, int height) {
    // Finds the first baseline (0xffc0) or progressive (0xffc2) frame header. The bound on i keeps
    // the writes up to i + 8 inside the buffer.
    for (std::size_t i = 0; i + 9 < jpeg.size(); ++i) {
        if (jpeg[i] == 0xff && (jpeg[i + 1] == 0xc0 || jpeg[i + 1] == 0xc2)) {
            // After the two marker bytes come two of length and one of precision, then height and
            // width, each with the high byte first: a height of 2000 is written as 0x07, 0xd0.
            jpeg[i + 5] = static_cast<std::uint8_t>(height >> 8);
            jpeg[i + 6] = static_cast<std::uint8_t>(height);
            jpeg[i + 7] = static_cast<std::uint8_t>(width >> 8);
            jpeg[i + 8] = static_cast<std::uint8_t>(width);
            return jpeg;
        }
    }
    // An empty result tells the caller that there was no frame header to change.
    return {};
}

TEST(DecodeJpeg, BoundsTheDecodedSizeAndTheSizeTheHeaderClaims) {
    const Bytes rgb = encoded(picture(3, {1, 2, 3}, {200, 200, 200}), TJPF_RGB, TJSAMP_420);
    // The source bound of 1048576 samples is far above the picture's 2331, so only the bound on
    // decoded bytes can refuse it here.
    const DecodeLimits small{.maxDecodedBytes = 1000, .maxSourceSamples = std::size_t{1} << 20};
    // 37 x 21 x 3 = 2331 bytes whole, 19 x 11 x 3 = 627 at a half.
    auto whole = decodeJpeg(rgb, 1, small);
    ASSERT_TRUE(std::holds_alternative<DecodeFailure>(whole));
    EXPECT_EQ(std::get<DecodeFailure>(whole).kind, DecodeFailure::Kind::TooLarge);
    EXPECT_TRUE(std::holds_alternative<DecodedImage>(decodeJpeg(rgb, 2, small)));
    // The reverse case: at 1/8 the output is just 5 x 3 x 3 = 45 bytes, but the source's 2331
    // samples exceed 2000, so the scale does not help.
    auto source = decodeJpeg(rgb, 8, DecodeLimits{.maxDecodedBytes = 1000, .maxSourceSamples = 2000});
    ASSERT_TRUE(std::holds_alternative<DecodeFailure>(source));
    EXPECT_EQ(std::get<DecodeFailure>(source).kind, DecodeFailure::Kind::TooLarge);

    // A few hundred bytes claiming 65500 x 65500 pixels (the most libjpeg takes)
    // ask for nothing.
    for (const Bytes& huge : {claiming(rgb, 65500, 65500),
                              claiming(encoded(picture(3, {1, 2, 3}, {4, 5, 6}), TJPF_RGB, TJSAMP_420,
                                               TJFLAG_PROGRESSIVE),
                                       65500, 65500)}) {
        ASSERT_FALSE(huge.empty());
        // Under the default limits: 65500 x 65500 x 3 is about 12.9 billion samples against a
        // bound of 536870912, so the refusal comes before any sample buffer is allocated.
        auto result = decodeJpeg(huge, 8);
        ASSERT_TRUE(std::holds_alternative<DecodeFailure>(result));
        EXPECT_EQ(std::get<DecodeFailure>(result).kind, DecodeFailure::Kind::TooLarge);
    }
    // Within the bounds, the missing data fails the decode.
    auto claimed = decodeJpeg(claiming(rgb, 3000, 2000), 8);
    // The claimed 3000 x 2000 x 3 = 18 million samples pass, as do the 375 x 250 x 3 = 281250
    // decoded bytes, so the decoder runs and stops on the missing data.
    ASSERT_TRUE(std::holds_alternative<DecodeFailure>(claimed));
    EXPECT_EQ(std::get<DecodeFailure>(claimed).kind, DecodeFailure::Kind::Invalid);
}

}  // namespace
}  // namespace sheetcleave::imaging

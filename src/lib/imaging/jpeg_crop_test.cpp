#include "imaging/jpeg_crop.hpp"

#include <gtest/gtest.h>
#include <turbojpeg.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

namespace sheetcleave::imaging {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Neither side a whole number of MCUs.
constexpr int kWidth = 203;
constexpr int kHeight = 141;

struct Decoded {
    int width = 0;
    int height = 0;
    int components = 0;
    Bytes samples;
};

// Smooth waves and a grain, different in each component, so that every block
// differs from its neighbours and DC differences of every size turn up.
Bytes picture(int components) {
    Bytes samples;
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            for (int c = 0; c < components; ++c) {
                const double wave = 127 + 100 * std::sin(x * 0.05 * (c + 1)) * std::cos(y * 0.07 + c);
                samples.push_back(static_cast<std::uint8_t>(static_cast<int>(wave) + (x * 7 + y * 13 + c) % 23));
            }
        }
    }
    return samples;
}

Bytes encoded(int pixelFormat, int subsampling, int flags = 0) {
    const Bytes samples = picture(tjPixelSize[pixelFormat]);
    tjhandle handle = tjInitCompress();
    unsigned char* jpeg = nullptr;
    unsigned long size = 0;
    const int failed = tjCompress2(handle, samples.data(), kWidth, kWidth * tjPixelSize[pixelFormat], kHeight,
                                   pixelFormat, &jpeg, &size, subsampling, 85, flags);
    Bytes out;
    if (failed == 0) out.assign(jpeg, jpeg + size);
    tjFree(jpeg);
    tjDestroy(handle);
    return out;
}

// Colour upsampling: `Between` draws each pixel's colour between the samples
// on either side (libjpeg's default, and most viewers'), `Within` from its
// block's own samples alone.
enum class Upsampling { Between, Within };

Decoded decoded(const Bytes& jpeg, int pixelFormat, Upsampling upsampling) {
    tjhandle handle = tjInitDecompress();
    int width = 0;
    int height = 0;
    int subsampling = 0;
    int colourspace = 0;
    Decoded out;
    if (tjDecompressHeader3(handle, jpeg.data(), jpeg.size(), &width, &height, &subsampling, &colourspace) == 0) {
        out.width = width;
        out.height = height;
        out.components = tjPixelSize[pixelFormat];
        out.samples.resize(static_cast<std::size_t>(width * height * out.components));
        if (tjDecompress2(handle, jpeg.data(), jpeg.size(), out.samples.data(), width, 0, height, pixelFormat,
                          upsampling == Upsampling::Within ? TJFLAG_FASTUPSAMPLE : 0) != 0) {
            out.samples.clear();
        }
    }
    tjDestroy(handle);
    return out;
}

// The rows of `rect` of a decoded picture, one string each, so that a
// mismatch names its row.
std::vector<std::string> rowsOf(const Decoded& image, const PixelRect& rect) {
    std::vector<std::string> rows;
    for (std::uint32_t y = rect.y0; y < rect.y1; ++y) {
        const auto from = image.samples.begin() + static_cast<std::ptrdiff_t>((y * image.width + rect.x0) * image.components);
        rows.emplace_back(from, from + static_cast<std::ptrdiff_t>((rect.x1 - rect.x0) * image.components));
    }
    return rows;
}

struct Kind {
    const char* name;
    int pixelFormat;
    int subsampling;
    std::uint32_t mcuWidth;
    std::uint32_t mcuHeight;
    // Whether colour is sampled more coarsely than grey across, and down.
    bool betweenAcross;
    bool betweenDown;
};

const Kind kKinds[] = {
    {"colour 4:2:0", TJPF_RGB, TJSAMP_420, 16, 16, true, true},
    {"colour 4:4:4", TJPF_RGB, TJSAMP_444, 8, 8, false, false},
    {"colour 4:2:2", TJPF_RGB, TJSAMP_422, 16, 8, true, false},
    {"grey", TJPF_GRAY, TJSAMP_GRAY, 8, 8, false, false},
    {"CMYK", TJPF_CMYK, TJSAMP_420, 16, 16, true, true},
};

const PixelRect kCuts[] = {
    {0, 0, 101, 141},    // left half
    {101, 0, 203, 141},  // right half
    {0, 71, 203, 141},   // bottom
    {37, 29, 150, 100},  // a middle rectangle
    {32, 48, 96, 112},   // a rectangle on MCU edges
};

// `from`..`to` widened to MCUs of `mcu`, and by one more where colour is
// sampled between pixels and an inner edge falls on an MCU's.
std::pair<std::uint32_t, std::uint32_t> widened(std::uint32_t from, std::uint32_t to, std::uint32_t mcu,
                                                std::uint32_t size, bool between) {
    std::uint32_t start = from / mcu * mcu;
    std::uint32_t end = (to + mcu - 1) / mcu * mcu;
    if (between && start == from && start > 0) start -= mcu;
    if (between && end == to && end < size) end += mcu;
    return {start, std::min(end, size)};
}

TEST(JpegCrop, KeepsTheBlocksOverTheRectangleWithThePixelsTheyHad) {
    for (const Kind& kind : kKinds) {
        const Bytes jpeg = encoded(kind.pixelFormat, kind.subsampling);
        ASSERT_FALSE(jpeg.empty()) << kind.name;
        const Decoded whole = decoded(jpeg, kind.pixelFormat, Upsampling::Within);
        const Decoded wholeDrawn = decoded(jpeg, kind.pixelFormat, Upsampling::Between);
        for (const PixelRect& wanted : kCuts) {
            SCOPED_TRACE(std::string(kind.name) + ", wanted x " + std::to_string(wanted.x0) + ".." +
                         std::to_string(wanted.x1) + " y " + std::to_string(wanted.y0) + ".." + std::to_string(wanted.y1));
            const std::optional<CroppedJpeg> cut = cropJpeg(jpeg, wanted);
            ASSERT_TRUE(cut);
            const auto [x0, x1] = widened(wanted.x0, wanted.x1, kind.mcuWidth, kWidth, kind.betweenAcross);
            const auto [y0, y1] = widened(wanted.y0, wanted.y1, kind.mcuHeight, kHeight, kind.betweenDown);
            EXPECT_EQ(cut->kept, (PixelRect{x0, y0, x1, y1}));
            // Drawn from each block's own samples, every kept pixel is the
            // picture's; drawn between samples, every wanted one.
            const Decoded part = decoded(cut->bytes, kind.pixelFormat, Upsampling::Within);
            ASSERT_EQ(part.width, static_cast<int>(x1 - x0));
            ASSERT_EQ(part.height, static_cast<int>(y1 - y0));
            EXPECT_EQ(rowsOf(part, {0, 0, x1 - x0, y1 - y0}), rowsOf(whole, cut->kept));
            const Decoded drawn = decoded(cut->bytes, kind.pixelFormat, Upsampling::Between);
            EXPECT_EQ(rowsOf(drawn, {wanted.x0 - x0, wanted.y0 - y0, wanted.x1 - x0, wanted.y1 - y0}),
                      rowsOf(wholeDrawn, wanted));
        }
    }
}

TEST(JpegCrop, GivesThePictureAsItIsWhenEveryBlockIsWanted) {
    const Bytes jpeg = encoded(TJPF_RGB, TJSAMP_420);
    const std::optional<CroppedJpeg> cut = cropJpeg(jpeg, {3, 0, 200, 140});
    ASSERT_TRUE(cut);
    EXPECT_EQ(cut->bytes, jpeg);
    EXPECT_EQ(cut->kept, (PixelRect{0, 0, kWidth, kHeight}));
}

TEST(JpegCrop, RefusesWhatItDoesNotCut) {
    const PixelRect half{0, 0, 101, 141};
    EXPECT_FALSE(cropJpeg(encoded(TJPF_RGB, TJSAMP_420, TJFLAG_PROGRESSIVE), half)) << "progressive";
    Bytes jpeg = encoded(TJPF_RGB, TJSAMP_420);
    EXPECT_FALSE(cropJpeg(jpeg, {203, 0, 300, 141})) << "no pixel of the picture";
    Bytes shortened(jpeg.begin(), jpeg.begin() + static_cast<std::ptrdiff_t>(jpeg.size() / 2));
    shortened.insert(shortened.end(), {0xff, 0xd9});
    EXPECT_FALSE(cropJpeg(shortened, half)) << "cut short";
    for (std::size_t at = 0; at + 1 < jpeg.size(); ++at) {
        if (jpeg[at] == 0xff && jpeg[at + 1] == 0xc0) {
            jpeg[at + 1] = 0xc9;
            break;
        }
    }
    EXPECT_FALSE(cropJpeg(jpeg, half)) << "arithmetic-coded";
    const Bytes nothing{0xff, 0xd8, 0xff};
    EXPECT_FALSE(cropJpeg(nothing, half)) << "three bytes";
}

}  // namespace
}  // namespace sheetcleave::imaging

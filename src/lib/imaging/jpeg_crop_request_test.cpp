/*
 * Checks query parsing on literal targets, then the answers on JPEGs encoded in memory and wrapped
 * as a PDF object. The wrapper numbers its object 7 and starts at offset 0, so the queries built
 * here must use the same number to find the stream.
 */
#include "imaging/jpeg_crop_request.hpp"

#include <gtest/gtest.h>
#include <turbojpeg.h>

#include <string>
#include <vector>

namespace sheetcleave::imaging {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Colour is stored at 4:2:0, which makes MCUs of 16 by 16 pixels; the kept rectangle expected
// below depends on that. The null pointer and zero size let the library allocate the output, which
// has to be copied before it is freed.
Bytes rgbJpeg(int width, int height, int flags) {
    Bytes samples;
    for (int i = 0; i < width * height * 3; ++i) samples.push_back(static_cast<std::uint8_t>(i * 7 % 251));
    tjhandle handle = tjInitCompress();
    unsigned char* jpeg = nullptr;
    unsigned long size = 0;
    tjCompress2(handle, samples.data(), width, width * 3, height, TJPF_RGB, &jpeg, &size, TJSAMP_420, 90, flags);
    Bytes out(jpeg, jpeg + size);
    tjFree(jpeg);
    tjDestroy(handle);
    return out;
}

// Object 7 as a PDF writer puts it in the file.
Bytes imageObject(const Bytes& jpeg) {
    // The length written is the JPEG's exact size, without the newline that follows it.
    const std::string head = "7 0 obj\n<< /Length " + std::to_string(jpeg.size()) + " /Filter /DCTDecode >>\nstream\n";
    const std::string tail = "\nendstream\nendobj\n";
    Bytes object(head.begin(), head.end());
    object.insert(object.end(), jpeg.begin(), jpeg.end());
    object.insert(object.end(), tail.begin(), tail.end());
    return object;
}

// A missing header gives "(none)", so comparing with an expected value fails readably instead of
// reading past the list.
std::string header(const AssetResponse& response, const std::string& name) {
    for (const auto& [key, value] : response.headers) {
        if (key == name) return value;
    }
    return "(none)";
}

TEST(JpegCropRequest, ReadsTheQueryAndRefusesOneThatIsIncomplete) {
    EXPECT_EQ(parseJpegCropQuery("?at=10&object=12&length=300&x0=0&y0=0&x1=2480&y1=3508"),
              (JpegCropQuery{10, 12, 300, PixelRect{0, 0, 2480, 3508}}));
    // Parameters may come in any order, offset 0 is valid, and 99999 is clamped to 65535.
    EXPECT_EQ(parseJpegCropQuery("?y1=9&x1=99999&y0=1&x0=4&length=5&object=3&at=0"),
              (JpegCropQuery{0, 3, 5, PixelRect{4, 1, 65535, 9}}));
    // In order: no query, no offset, no bottom edge, zero length, a rectangle of no width, a
    // negative edge and a length over the limit.
    for (const char* wrong : {"", "?object=12&length=300&x0=0&y0=0&x1=1&y1=1", "?at=1&object=12&length=300&x0=0&y0=0&x1=1",
                              "?at=1&object=12&length=0&x0=0&y0=0&x1=1&y1=1",
                              "?at=1&object=12&length=300&x0=5&y0=0&x1=5&y1=1",
                              "?at=1&object=12&length=300&x0=-1&y0=0&x1=5&y1=1",
                              "?at=1&object=12&length=999999999999&x0=0&y0=0&x1=1&y1=1"}) {
        EXPECT_EQ(parseJpegCropQuery(wrong), std::nullopt) << wrong;
    }
}

TEST(JpegCropRequest, AnswersTheCutWithTheRectangleItKeeps) {
    const Bytes jpeg = rgbJpeg(75, 40, 0);
    const AssetResponse answer = answerJpegCrop({0, 7, jpeg.size(), PixelRect{0, 0, 37, 40}}, imageObject(jpeg));
    EXPECT_EQ(answer.status, 200);
    EXPECT_EQ(header(answer, "Content-Type"), "image/jpeg");
    EXPECT_EQ(header(answer, "Cache-Control"), "no-store");
    // The right edge 37 widens to 48, the next multiple of 16. The bottom would widen to 48 as
    // well but stops at the picture's height, 40.
    EXPECT_EQ(header(answer, kKeptRectHeader), "0 0 48 40");
    EXPECT_EQ(answer.body, cropJpeg(jpeg, PixelRect{0, 0, 37, 40})->bytes);
}

TEST(JpegCropRequest, TellsAPictureItCannotCutFromBytesThatAreNotOne) {
    const Bytes progressive = rgbJpeg(75, 40, TJFLAG_PROGRESSIVE);
    EXPECT_EQ(answerJpegCrop({0, 7, progressive.size(), PixelRect{0, 0, 37, 40}}, imageObject(progressive)).status, 422);
    const Bytes jpeg = rgbJpeg(75, 40, 0);
    // The bytes are a good object 7, but the query names object 8.
    const AssetResponse elsewhere = answerJpegCrop({0, 8, jpeg.size(), PixelRect{0, 0, 37, 40}}, imageObject(jpeg));
    EXPECT_EQ(elsewhere.status, 400);
    EXPECT_NE(header(elsewhere, "X-Error"), "(none)");
    // Only 18 bytes follow the JPEG in the wrapper, so a length 100 too great runs past the end.
    EXPECT_EQ(answerJpegCrop({0, 7, jpeg.size() + 100, PixelRect{0, 0, 37, 40}}, imageObject(jpeg)).status, 400);
}

}  // namespace
}  // namespace sheetcleave::imaging

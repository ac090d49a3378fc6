#include "imaging/jpeg_request.hpp"

#include <gtest/gtest.h>
#include <turbojpeg.h>

#include <string>

namespace sheetcleave::imaging {
namespace {

std::vector<std::uint8_t> greyJpeg(int width, int height) {
    std::vector<std::uint8_t> samples(std::size_t(width) * height, 128);
    tjhandle handle = tjInitCompress();
    unsigned char* jpeg = nullptr;
    unsigned long size = 0;
    tjCompress2(handle, samples.data(), width, width, height, TJPF_GRAY, &jpeg, &size, TJSAMP_GRAY, 90, 0);
    std::vector<std::uint8_t> out(jpeg, jpeg + size);
    tjFree(jpeg);
    tjDestroy(handle);
    return out;
}

std::string header(const AssetResponse& response, const std::string& name) {
    for (const auto& [key, value] : response.headers) {
        if (key == name) return value;
    }
    return "(none)";
}

TEST(JpegRequest, RecognisesItsPathWhateverTheQuery) {
    EXPECT_TRUE(isJpegTarget("/native/jpeg"));
    EXPECT_TRUE(isJpegTarget("/native/jpeg?scale=8"));
    EXPECT_FALSE(isJpegTarget("/native/jpegs?scale=8"));
    EXPECT_FALSE(isJpegTarget("/native/jpeg/x"));
    EXPECT_FALSE(isJpegTarget("/index.html?/native/jpeg"));
}

TEST(JpegRequest, AnswersTheSamplesWithTheirSize) {
    const AssetResponse answer = answerJpegRequest("/native/jpeg?x=1&scale=4", greyJpeg(33, 17));
    EXPECT_EQ(answer.status, 200);
    EXPECT_EQ(header(answer, "Content-Type"), "application/octet-stream");
    EXPECT_EQ(header(answer, "Cache-Control"), "no-store");
    EXPECT_EQ(header(answer, "X-Image-Width"), "9");
    EXPECT_EQ(header(answer, "X-Image-Height"), "5");
    EXPECT_EQ(header(answer, "X-Image-Components"), "1");
    EXPECT_EQ(answer.body.size(), 45u);
}

TEST(JpegRequest, FailsWithTheReasonAndAStatusThePageFallsBackOn) {
    const auto jpeg = greyJpeg(33, 17);
    const struct {
        const char* target;
        std::vector<std::uint8_t> body;
        DecodeLimits limits;
        int status;
    } cases[] = {
        {"/native/jpeg", jpeg, {}, 400},
        {"/native/jpeg?scale=", jpeg, {}, 400},
        {"/native/jpeg?scale=3", jpeg, {}, 400},
        {"/native/jpeg?scale=8x", jpeg, {}, 400},
        {"/native/jpeg?scale=1", {'n', 'o'}, {}, 400},
        {"/native/jpeg?scale=1", jpeg, {.maxDecodedBytes = 100}, 413},
    };
    for (const auto& c : cases) {
        const AssetResponse answer = answerJpegRequest(c.target, c.body, c.limits);
        EXPECT_EQ(answer.status, c.status) << c.target;
        EXPECT_NE(header(answer, "X-Error"), "(none)") << c.target;
        EXPECT_EQ(header(answer, "X-Error").find(' '), std::string::npos) << "percent-encoded";
        EXPECT_TRUE(answer.body.empty());
    }
    EXPECT_EQ(jpegBodyTooLarge().status, 413);
}

}  // namespace
}  // namespace sheetcleave::imaging

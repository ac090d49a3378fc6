/*
 * Checks both requests from query text to answer, without files or a server. JPEGs are made in
 * memory with TurboJPEG and wrapped in the text of a PDF object, and the resulting bytes stand for
 * what would be read from offset A. The parsers are compared with whole query structs,
 * jpegDataStart with exact offsets, and the answers by status, headers and body. The cut tests use
 * cutJpeg itself as the reference for the bytes.
 */
#include "imaging/jpeg_request.hpp"

#include <gtest/gtest.h>
#include <turbojpeg.h>

#include <string>

namespace sheetcleave::imaging {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Every sample is 128, so the content is flat and the tests depend on sizes and structure alone.
// The 4:2:0 subsampling matters: it makes the coded units 16 by 16 pixels, which decides where a
// lossless cut can fall.
Bytes rgbJpeg(int width, int height, int flags = 0) {
    Bytes samples(std::size_t(width) * height * 3, 128);
    tjhandle handle = tjInitCompress();
    // A null buffer with size 0 has the library allocate the output, which is why it goes back
    // through tjFree once copied.
    unsigned char* jpeg = nullptr;
    unsigned long size = 0;
    tjCompress2(handle, samples.data(), width, width * 3, height, TJPF_RGB, &jpeg, &size, TJSAMP_420, 90, flags);
    Bytes out(jpeg, jpeg + size);
    tjFree(jpeg);
    tjDestroy(handle);
    return out;
}

Bytes bytesOf(const std::string& text) { return Bytes(text.begin(), text.end()); }

// Object 12 as a PDF writer puts it in the file: its dictionary, "stream",
// the JPEG and "endstream".
Bytes imageObject(const std::string& head, const Bytes& jpeg) {
    // `head` has to end with "stream" and its line end, since the JPEG follows directly; the data
    // then starts at head.size().
    Bytes object = bytesOf(head);
    object.insert(object.end(), jpeg.begin(), jpeg.end());
    const Bytes end = bytesOf("\nendstream\nendobj\n");
    object.insert(object.end(), end.begin(), end.end());
    return object;
}

// Names are matched exactly, case included. The "(none)" result lets a test tell a missing header
// from an empty one.
std::string header(const AssetResponse& response, const std::string& name) {
    for (const auto& [key, value] : response.headers) {
        if (key == name) return value;
    }
    return "(none)";
}

TEST(PictureRequest, ReadsTheQueryAndRefusesOneThatIsIncomplete) {
    EXPECT_EQ(parsePictureQuery("?at=10&object=12&length=300&scale=8"),
              (PictureQuery{10, 12, 300, 8, Samples::Own}));
    // Order does not matter in the query, and an offset and object at the low end are accepted: 0
    // is a value here, not a missing one.
    EXPECT_EQ(parsePictureQuery("?scale=1&grey=1&length=5&object=3&at=0"), (PictureQuery{0, 3, 5, 1, Samples::Grey}));
    // The first rows leave out everything or one parameter; the rest hold one bad value each, such
    // as a scale between two valid ones, a zero length, a sign, trailing text, or a length far
    // over the 256 MiB bound.
    for (const char* wrong : {"", "?object=12&length=300&scale=8", "?at=10&length=300&scale=8",
                              "?at=10&object=12&scale=8", "?at=10&object=12&length=300",
                              "?at=10&object=12&length=300&scale=3", "?at=10&object=12&length=0&scale=8",
                              "?at=-1&object=12&length=300&scale=8", "?at=10x&object=12&length=300&scale=8",
                              "?at=10&object=12&length=300&scale=8&grey=yes",
                              "?at=10&object=12&length=999999999999&scale=8"}) {
        EXPECT_EQ(parsePictureQuery(wrong), std::nullopt) << wrong;
    }
}

TEST(PictureRequest, FindsTheStreamDataOnlyWhereTheObjectIsAJpegStream) {
    const Bytes jpeg = rgbJpeg(8, 8);
    // Where a start is expected it equals the length of the head: the first is 9 bytes of "12 0
    // obj\n", 34 of dictionary, a line feed and 7 of "stream\n", 51 in all. The dictionaries say
    // /Length 9 whatever the JPEG's size, which does no harm because jpegDataStart never reads
    // that entry.
    const struct {
        const char* name;
        std::string head;
        std::uint64_t number;
        std::optional<std::size_t> start;
    } cases[] = {
        {"LF after stream", "12 0 obj\n<< /Length 9 /Filter /DCTDecode >>\nstream\n", 12, 51},
        {"CRLF after stream", "12 0 obj <</Length 9>>stream\r\n", 12, 30},
        {"a dictionary within", "12 0 obj\n<< /DecodeParms << /X 1 >> /Length 9 >>\nstream\n", 12, 56},
        {"leading whitespace", "\n 12 0 obj<<>>\nstream\n", 12, 22},
        {"another object", "13 0 obj\n<< /Length 9 >>\nstream\n", 12, std::nullopt},
        {"an object number that only begins alike", "123 0 obj\n<< >>\nstream\n", 12, std::nullopt},
        {"no obj keyword", "12 0\n<< /Length 9 >>\nstream\n", 12, std::nullopt},
        {"CR alone after stream", "12 0 obj\n<< >>\nstream\r", 12, std::nullopt},
        {"no stream", "12 0 obj\n<< /Length 9 >>\nendobj\n", 12, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(jpegDataStart(imageObject(c.head, jpeg), c.number), c.start) << c.name;
    }
    // The head is well formed here, so it is the check for FF D8 that refuses.
    EXPECT_EQ(jpegDataStart(imageObject("12 0 obj\n<< >>\nstream\n", bytesOf("not a JPEG")), 12), std::nullopt)
        << "data that does not begin with a JPEG's start marker";
}

TEST(PictureRequest, AnswersTheSamplesInTheirComponentsOrInGrey) {
    const Bytes jpeg = rgbJpeg(33, 17);
    const Bytes object = imageObject("7 0 obj\n<< /Length " + std::to_string(jpeg.size()) + " >>\nstream\n", jpeg);
    // At scale 4 the 33 by 17 picture rounds up to 9 by 5, which is 45 pixels: 135 bytes with
    // three components, 45 in grey.
    for (const auto& [samples, components] : {std::pair{Samples::Own, 3}, std::pair{Samples::Grey, 1}}) {
        const AssetResponse answer = answerPicture({0, 7, jpeg.size(), 4, samples}, object);
        EXPECT_EQ(answer.status, 200);
        EXPECT_EQ(header(answer, "Cache-Control"), "no-store");
        EXPECT_EQ(header(answer, "X-Image-Width"), "9");
        EXPECT_EQ(header(answer, "X-Image-Height"), "5");
        EXPECT_EQ(header(answer, "X-Image-Components"), std::to_string(components));
        EXPECT_EQ(answer.body.size(), 45u * components);
    }
}

TEST(PictureRequest, FailsWithTheReasonAndAStatusThePageFallsBackOn) {
    const Bytes jpeg = rgbJpeg(33, 17);
    const Bytes object = imageObject("7 0 obj\n<< >>\nstream\n", jpeg);
    Bytes damaged = object;
    // Half the object still holds the head and the JPEG's first bytes, so the start is found and
    // the refusal comes from the length check, before any decoding.
    damaged.resize(object.size() / 2);
    const struct {
        const char* name;
        PictureQuery query;
        Bytes object;
        DecodeLimits limits;
        int status;
    } cases[] = {
        {"another object", {0, 8, jpeg.size(), 1, Samples::Own}, object, {}, 400},
        {"a stream longer than the file", {0, 7, object.size(), 1, Samples::Own}, object, {}, 400},
        {"a stream cut short", {0, 7, jpeg.size(), 1, Samples::Own}, damaged, {}, 400},
        {"too large a picture", {0, 7, jpeg.size(), 1, Samples::Own}, object, {.maxDecodedBytes = 100}, 413},
    };
    for (const auto& c : cases) {
        const AssetResponse answer = answerPicture(c.query, c.object, c.limits);
        EXPECT_EQ(answer.status, c.status) << c.name;
        EXPECT_NE(header(answer, kJpegErrorHeader), "(none)") << c.name;
        // The messages are sentences, so a space left in the header would mean the encoding was
        // skipped.
        EXPECT_EQ(header(answer, kJpegErrorHeader).find(' '), std::string::npos) << "percent-encoded";
        EXPECT_TRUE(answer.body.empty());
    }
}

// Object 7's head, as a PDF writer puts it before the JPEG.
std::string head(const Bytes& jpeg) {
    return "7 0 obj\n<< /Length " + std::to_string(jpeg.size()) + " /Filter /DCTDecode >>\nstream\n";
}

TEST(JpegCutRequest, ReadsTheQueryAndRefusesOneThatIsIncomplete) {
    EXPECT_EQ(parseJpegCutQuery("?at=10&object=12&length=300&x0=0&y0=0&x1=2480&y1=3508"),
              (JpegCutQuery{10, 12, 300, PixelRect{0, 0, 2480, 3508}}));
    // x1=99999 comes back as 65535, the clamp to a JPEG's largest side, while the other edges stay
    // as given.
    EXPECT_EQ(parseJpegCutQuery("?y1=9&x1=99999&y0=1&x0=4&length=5&object=3&at=0"),
              (JpegCutQuery{0, 3, 5, PixelRect{4, 1, 65535, 9}}));
    // The rectangle from x0=5 to x1=5 has no width and is refused like a missing edge.
    for (const char* wrong : {"", "?object=12&length=300&x0=0&y0=0&x1=1&y1=1", "?at=1&object=12&length=300&x0=0&y0=0&x1=1",
                              "?at=1&object=12&length=0&x0=0&y0=0&x1=1&y1=1",
                              "?at=1&object=12&length=300&x0=5&y0=0&x1=5&y1=1",
                              "?at=1&object=12&length=300&x0=-1&y0=0&x1=5&y1=1",
                              "?at=1&object=12&length=999999999999&x0=0&y0=0&x1=1&y1=1"}) {
        EXPECT_EQ(parseJpegCutQuery(wrong), std::nullopt) << wrong;
    }
}

TEST(JpegCutRequest, AnswersTheCutWithTheRectangleItKeeps) {
    const Bytes jpeg = rgbJpeg(75, 40);
    const AssetResponse answer = answerJpegCut({0, 7, jpeg.size(), PixelRect{0, 0, 37, 40}}, imageObject(head(jpeg), jpeg));
    EXPECT_EQ(answer.status, 200);
    EXPECT_EQ(header(answer, "Content-Type"), "image/jpeg");
    EXPECT_EQ(header(answer, "Cache-Control"), "no-store");
    // The right edge moves out from 37 to 48, the next multiple of the 16-pixel unit. The bottom
    // edge stays at 40, though that is no multiple of 16, because it is the picture's own edge.
    EXPECT_EQ(header(answer, kKeptRectHeader), "0 0 48 40");
    EXPECT_EQ(answer.body, cutJpeg(jpeg, PixelRect{0, 0, 37, 40})->bytes);
}

TEST(JpegCutRequest, AnswersAProgressivePicturesCutToTheSameRectangle) {
    // A progressive JPEG spreads its coefficients over several scans, so this takes input of
    // another structure than the test before; the kept rectangle must not depend on that.
    const Bytes progressive = rgbJpeg(75, 40, TJFLAG_PROGRESSIVE);
    const AssetResponse answer =
        answerJpegCut({0, 7, progressive.size(), PixelRect{0, 0, 37, 40}}, imageObject(head(progressive), progressive));
    EXPECT_EQ(answer.status, 200);
    EXPECT_EQ(header(answer, kKeptRectHeader), "0 0 48 40");
    EXPECT_EQ(answer.body, cutJpeg(progressive, PixelRect{0, 0, 37, 40})->bytes);
}

TEST(JpegCutRequest, TellsAPictureItCannotCutFromBytesThatAreNotOne) {
    Bytes arithmetic = rgbJpeg(75, 40);
    for (std::size_t at = 0; at + 1 < arithmetic.size(); ++at) {
        // FF C0 opens a baseline frame header and FF C9 one for arithmetic coding. Changing that
        // single byte keeps the size and the start marker, so the object is still found and the
        // refusal has to come from cutJpeg.
        if (arithmetic[at] == 0xff && arithmetic[at + 1] == 0xc0) {
            arithmetic[at + 1] = 0xc9;
            break;
        }
    }
    EXPECT_EQ(answerJpegCut({0, 7, arithmetic.size(), PixelRect{0, 0, 37, 40}}, imageObject(head(arithmetic), arithmetic)).status, 422);
    const Bytes jpeg = rgbJpeg(75, 40);
    // The object is number 7 but 8 is asked for, so the same JPEG now gives 400: the status tells
    // a wrong place from a picture that will not cut.
    const AssetResponse elsewhere = answerJpegCut({0, 8, jpeg.size(), PixelRect{0, 0, 37, 40}}, imageObject(head(jpeg), jpeg));
    EXPECT_EQ(elsewhere.status, 400);
    EXPECT_NE(header(elsewhere, "X-Error"), "(none)");
    // The excess has to be more than the 18 bytes of "\nendstream\nendobj\n" after the JPEG; a
    // smaller one would still fit in the object and pass the length check.
    EXPECT_EQ(answerJpegCut({0, 7, jpeg.size() + 100, PixelRect{0, 0, 37, 40}}, imageObject(head(jpeg), jpeg)).status, 400);
}

}  // namespace
}  // namespace sheetcleave::imaging

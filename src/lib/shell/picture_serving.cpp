#include "shell/picture_serving.hpp"

#include <algorithm>
#include <optional>
#include <string>
#include <utility>

#include "imaging/jpeg_request.hpp"
#include "shell/handed_file.hpp"
#include "shell/scheme_answers.hpp"

namespace sheetcleave::shell {
namespace {

// The `length` bytes of the file the answer needs, from the object's offset
// `at` on: fewer at the file's end.
Result<Bytes> readObject(const HandedEntry& entry, std::uint64_t at, std::uint64_t length) {
    const std::uint64_t size = entry.stamp.size;
    if (at >= size) return Error{"the object lies outside the file"};
    const std::uint64_t last = std::min(size - 1, at + length - 1);
    Result<HandedStream> opened = openHandedFile(entry, ByteRange{at, last});
    if (!opened) return opened.error();
    Bytes bytes(static_cast<std::size_t>(opened.value().length));
    gsize read = 0;
    if (!g_input_stream_read_all(opened.value().body.get(), bytes.data(), bytes.size(), &read, nullptr, nullptr) ||
        read != bytes.size()) {
        return Error{kFileChangedMessage};
    }
    return bytes;
}

}  // namespace

void answerPicture(WebKitURISchemeRequest* request, const HandedEntry& entry, std::string_view query) {
    const std::optional<imaging::PictureQuery> asked = imaging::parsePictureQuery(query);
    if (!asked) {
        finishWithAnswer(request, imaging::pictureUnreadable("the picture is not asked for as it should be"));
        return;
    }
    answerOffMainThread(
        request,
        [entry, picture = *asked](std::optional<Bytes>) {
            Result<Bytes> object = readObject(entry, picture.at, imaging::pictureReadLength(picture));
            if (!object) return imaging::pictureUnreadable(object.error().message);
            return imaging::answerPicture(picture, object.value());
        },
        finishWithAnswer);
}

void answerJpegCrop(WebKitURISchemeRequest* request, const HandedEntry& entry, std::string_view query) {
    const std::optional<imaging::JpegCropQuery> asked = imaging::parseJpegCropQuery(query);
    if (!asked) {
        finishWithAnswer(request, imaging::pictureUnreadable("the cut is not asked for as it should be"));
        return;
    }
    answerOffMainThread(
        request,
        [entry, cut = *asked](std::optional<Bytes>) {
            Result<Bytes> object = readObject(entry, cut.at, imaging::jpegCropReadLength(cut));
            if (!object) return imaging::pictureUnreadable(object.error().message);
            return imaging::answerJpegCrop(cut, object.value());
        },
        finishWithAnswer);
}

}  // namespace sheetcleave::shell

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

// The file's bytes the answer needs, from the object's offset on: fewer at
// the file's end.
Result<Bytes> readObject(const HandedEntry& entry, const imaging::PictureQuery& query) {
    const std::uint64_t size = entry.stamp.size;
    if (query.at >= size) return Error{"the object lies outside the file"};
    const std::uint64_t last = std::min(size - 1, query.at + imaging::pictureReadLength(query) - 1);
    Result<HandedStream> opened = openHandedFile(entry, ByteRange{query.at, last});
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
            Result<Bytes> object = readObject(entry, picture);
            if (!object) return imaging::pictureUnreadable(object.error().message);
            return imaging::answerPicture(picture, object.value());
        },
        finishWithAnswer);
}

}  // namespace sheetcleave::shell

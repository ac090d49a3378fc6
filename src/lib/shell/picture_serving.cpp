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

// Answers off the main thread with what `answer` makes of the bytes
// `readLength(query)` from the query's object on; `asked` is the parsed
// query, `wrong` what is said when it did not parse.
template <typename Query, typename Answer>
void answerFromObject(WebKitURISchemeRequest* request, const HandedEntry& entry, const std::optional<Query>& asked,
                      std::string_view wrong, std::uint64_t (*readLength)(const Query&), Answer answer) {
    if (!asked) {
        finishWithAnswer(request, imaging::pictureUnreadable(wrong));
        return;
    }
    answerOffMainThread(
        request,
        [entry, query = *asked, readLength, answer](std::optional<Bytes>) {
            Result<Bytes> object = readObject(entry, query.at, readLength(query));
            if (!object) return imaging::pictureUnreadable(object.error().message);
            return answer(query, object.value());
        },
        finishWithAnswer);
}

}  // namespace

void answerPicture(WebKitURISchemeRequest* request, const HandedEntry& entry, std::string_view query) {
    answerFromObject(request, entry, imaging::parsePictureQuery(query), "the picture is not asked for as it should be",
                     imaging::pictureReadLength, [](const imaging::PictureQuery& picture, const Bytes& object) {
                         return imaging::answerPicture(picture, object);
                     });
}

void answerJpegCut(WebKitURISchemeRequest* request, const HandedEntry& entry, std::string_view query) {
    answerFromObject(request, entry, imaging::parseJpegCutQuery(query), "the cut is not asked for as it should be",
                     imaging::jpegCutReadLength, [](const imaging::JpegCutQuery& cut, const Bytes& object) {
                         return imaging::answerJpegCut(cut, object);
                     });
}

}  // namespace sheetcleave::shell

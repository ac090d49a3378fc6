/*
 * Takes in updates posted for handed files and gives each out again behind its file. A posted body
 * is read off the main thread and stored in the handed-file table on the main thread, and its id
 * goes back to the page as JSON. That id is redeemed either by streaming file and update to the
 * web view or by describing a copy for the shell to save. Both ways take the update from the same
 * table, so one redeemed by either is gone for the other.
 */
#include "shell/update_serving.hpp"

#include <string>
#include <utility>

#include "assets/request_path.hpp"
#include "protocol/strings.hpp"
#include "shell/handed_file.hpp"
#include "shell/scheme_answers.hpp"

namespace sheetcleave::shell {
namespace {

// The file of a kept update, followed by the update, opened.
std::optional<Result<HandedStream>> openDownload(HandedFiles& handed, const HandedTarget& target) {
    // Taken before the file is opened, so a failed open uses the update up too.
    std::optional<HandedFiles::Download> download = handed.takeDownload(target.id, target.update);
    if (!download) return std::nullopt;
    // The GBytes points into this heap object without copying it, and deletes it with the last
    // reference.
    auto* update = new Bytes(std::move(download->update));
    BytesHandle tail(g_bytes_new_with_free_func(
        update->data(), update->size(), [](gpointer p) { delete static_cast<Bytes*>(p); }, update));
    return openHandedFile(download->file, std::nullopt, tail.get());
}

}  // namespace

AssetResponse fileChangedAnswer() {
    return plainAnswer(409, "Conflict", {{kHandedFileErrorHeader, percentEncode(kFileChangedMessage)}});
}

void answerUpdate(WebKitURISchemeRequest* request, HandedFiles& handed, const HandedTarget& target) {
    if (!handed.find(target.id)) {
        finishWithAnswer(request, plainAnswer(404, "Not Found"));
        return;
    }
    // The bytes come back to the main thread, where the table lives.
    answerOffMainThread(
        request,
        [](std::optional<Bytes> body) {
            // The status carries the outcome to the main thread: anything but 200 is sent to the
            // page as it is.
            if (!body) return plainAnswer(413, "Content Too Large");
            AssetResponse kept = plainAnswer(200, "OK");
            kept.body = std::move(*body);
            return kept;
        },
        [&handed, id = target.id](WebKitURISchemeRequest* done, AssetResponse answer) {
            // The id was copied because `target` may be gone by now; `handed` is a reference and
            // must outlive the request.
            if (answer.status != 200) {
                finishWithAnswer(done, std::move(answer));
                return;
            }
            // The file is looked up again here, since it may have gone while the body was read.
            std::optional<std::string> update = handed.keepUpdate(id, std::move(answer.body));
            finishWithAnswer(done, update ? jsonAnswer("{\"download\":\"" + *update + "\"}")
                                          : plainAnswer(404, "Not Found"));
        });
}

void answerDownload(WebKitURISchemeRequest* request, HandedFiles& handed, const HandedTarget& target) {
    std::optional<Result<HandedStream>> opened = openDownload(handed, target);
    if (!opened) {
        finishWithAnswer(request, plainAnswer(404, "Not Found"));
        return;
    }
    Result<HandedStream>& stream = *opened;
    // An empty optional meant no kept update; a failed Result means the file did not open.
    if (!stream) {
        finishWithAnswer(request, fileChangedAnswer());
        return;
    }
    const HandedStream& body = stream.value();
    finishWithStream(request, body.body.get(), static_cast<gint64>(body.length), 200, "OK",
                     {{"Content-Type", "application/pdf"}, {"Cache-Control", "no-store"}});
}

std::optional<ShellDownload> takeHandedDownload(HandedFiles& handed, std::string_view origin,
                                                std::string_view address) {
    if (!address.starts_with(origin)) return std::nullopt;
    // With ?name=a.pdf at the end, the parser sees only what precedes the question mark, while
    // `target` keeps the query for the name.
    const std::string_view target = address.substr(origin.size());
    const std::optional<HandedTarget> parsed = parseHandedTarget(target.substr(0, target.find_first_of("?#")));
    if (!parsed || parsed->kind != HandedTarget::Kind::Download) return std::nullopt;

    ShellDownload download;
    const HandedEntry* file = handed.find(parsed->id);
    download.suggestedName = queryParameter(target, protocol::kNameParameter).value_or(file ? file->name : "");
    std::optional<HandedFiles::Download> kept = handed.takeDownload(parsed->id, parsed->update);
    if (!kept) {
        download.failure = "the file's update is no longer kept";
        return download;
    }
    // The copy checks the file's size and time itself, on the file it opens.
    CharHandle path(kept->file.error ? nullptr : g_filename_from_uri(kept->file.path.c_str(), nullptr, nullptr));
    // Null both for an entry with an error and for a URI that gives no local path.
    if (!path) {
        download.failure = kFileChangedMessage;
        return download;
    }
    download.copy = FileCopy{path.get(), {kept->file.stamp.size, kept->file.stamp.modifiedMicros},
                             std::move(kept->update)};
    return download;
}

}  // namespace sheetcleave::shell

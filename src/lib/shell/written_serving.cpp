/*
 * Lets the page build a file from posted pieces, then read it or have the shell save it. A POST
 * without an id creates a file, a POST with one appends a piece, and a DELETE drops it; a path
 * that also has a name is for reading and for the download. The table of files is used on the main
 * thread, and only the disk write of a piece runs on a worker, between beginAppend and endAppend.
 * The shell's download does not stream the file but receives its path.
 */
#include "shell/written_serving.hpp"

#include <memory>
#include <span>
#include <string>
#include <utility>

#include "app/download_message.hpp"
#include "assets/request_path.hpp"
#include "shell/handed_file.hpp"
#include "shell/scheme_answers.hpp"

namespace sheetcleave::shell {
namespace {

// A refusal with its reason in the header the page reads reasons from.
AssetResponse refusal(int status, const char* statusText, std::string_view why) {
    // The reason is encoded because it can hold folder names and system messages, whose characters
    // may not be allowed in a header.
    return plainAnswer(status, statusText, {{kHandedFileErrorHeader, percentEncode(why)}});
}

// The page of the application's origin sends its own origin with a POST, or
// none; any other origin is not ours to write for.
bool fromElsewhere(WebKitURISchemeRequest* request, std::string_view origin) {
    const char* from = headerOf(request, "Origin");
    return from != nullptr && std::string_view(from) != origin;
}

void answerCreate(WebKitURISchemeRequest* request, WrittenFiles& written) {
    Result<std::string> id = written.create();
    if (!id) {
        const std::string folder = folderForDisplay(downloadsFolder(), g_get_home_dir());
        finishWithAnswer(request, refusal(507, "Insufficient Storage",
                                          "cannot write in " + folder + ": " + id.error().message));
        return;
    }
    // An id is a UUID: nothing in it needs escaping.
    finishWithAnswer(request, jsonAnswer("{\"id\":\"" + id.value() + "\"}"));
}

void answerAppend(WebKitURISchemeRequest* request, WrittenFiles& written, const std::string& id) {
    // Takes the path and size for the piece while still on the main thread, so that the worker
    // needs nothing from `written`. An error here leaves nothing to end; once begun, the append
    // has to be closed by endAppend, whatever becomes of the piece.
    Result<WrittenFiles::Append> begun = written.beginAppend(id);
    if (!begun) {
        finishWithAnswer(request, refusal(409, "Conflict", begun.error().message));
        return;
    }
    // Made on the worker thread, read back on the main thread once it is done.
    auto outcome = std::make_shared<std::optional<Result<std::uint64_t>>>();
    // Both functions share `outcome`, because the answer alone tells the page how it went, while
    // endAppend needs the number appendToWritten returned or its error.
    answerOffMainThread(
        request,
        [append = std::move(begun).value(), outcome](std::optional<Bytes> body) {
            if (!body) {
                // Nothing was written, but the error is still recorded so that endAppend hears of
                // a failed piece.
                outcome->emplace(Error{"a piece larger than the shell takes"});
                return refusal(413, "Content Too Large", "a piece larger than the shell takes");
            }
            outcome->emplace(appendToWritten(append.path, append.size, std::span<const std::uint8_t>(*body)));
            // The first star goes through the shared pointer and the second through the optional,
            // which the line above has filled. What is left is the Result that decides the answer.
            const Result<std::uint64_t>& done = **outcome;
            return done ? plainAnswer(200, "OK") : refusal(507, "Insufficient Storage", done.error().message);
        },
        [&written, id, outcome](WebKitURISchemeRequest* done, AssetResponse answer) {
            // `outcome` is still empty if the work threw before filling it, so an error stands in
            // and the append is ended all the same. It is ended before the request is finished, so
            // a page that posts its next piece on hearing the answer finds this one closed.
            written.endAppend(id, *outcome ? **outcome : Result<std::uint64_t>(Error{"the piece was not written"}));
            finishWithAnswer(done, std::move(answer));
        });
}

void answerRead(WebKitURISchemeRequest* request, const WrittenFiles& written, const std::string& id) {
    const std::optional<std::filesystem::path> path = written.find(id);
    // A missing path runs through as null: no file, then no stream, and the one test below catches
    // it.
    ObjectRef<GFile> file(path ? g_file_new_for_path(path->c_str()) : nullptr);
    ObjectRef<GFileInputStream> stream(file ? g_file_read(file.get(), nullptr, nullptr) : nullptr);
    std::error_code error;
    // On failure file_size returns the largest value and sets `error`, so the size may be used
    // only after `error` has been tested.
    const std::uintmax_t size = path ? std::filesystem::file_size(*path, error) : 0;
    if (!stream || error) {
        finishWithAnswer(request, plainAnswer(404, "Not Found"));
        return;
    }
    finishWithStream(request, G_INPUT_STREAM(stream.get()), static_cast<gint64>(size), 200, "OK",
                     {{"Content-Type", "application/pdf"}, {"Cache-Control", "no-store"}});
}

}  // namespace

void answerWritten(WebKitURISchemeRequest* request, WrittenFiles& written, const WrittenTarget& target,
                   std::string_view method, std::string_view origin) {
    if (target.name) {
        if (method != "GET") {
            finishWithAnswer(request, plainAnswer(405, "Method Not Allowed", {{"Allow", "GET"}}));
        } else {
            answerRead(request, written, target.id);
        }
        return;
    }
    const bool file = !target.id.empty();
    // With an id, POST and DELETE pass and a GET gets a 405 that allows both. Without one only
    // POST passes, as there is no file to delete.
    if (method != "POST" && !(file && method == "DELETE")) {
        finishWithAnswer(request, plainAnswer(405, "Method Not Allowed", {{"Allow", file ? "POST, DELETE" : "POST"}}));
        return;
    }
    // Stands before the first change to the table, so a request from another origin can neither
    // create, append nor drop.
    if (fromElsewhere(request, origin)) {
        finishWithAnswer(request, plainAnswer(403, "Forbidden"));
        return;
    }
    if (method == "DELETE") {
        // The answer does not depend on what drop finds, so a repeated DELETE gets the same 200.
        written.drop(target.id);
        finishWithAnswer(request, plainAnswer(200, "OK"));
    } else if (file) {
        answerAppend(request, written, target.id);
    } else {
        answerCreate(request, written);
    }
}

std::optional<ShellDownload> takeWrittenDownload(WrittenFiles& written, std::string_view origin,
                                                 std::string_view address) {
    if (!address.starts_with(origin)) return std::nullopt;
    const std::string_view target = address.substr(origin.size());
    const std::optional<WrittenTarget> parsed = parseWrittenTarget(target.substr(0, target.find_first_of("?#")));
    // An address without a name belongs to the create, append and drop routes and is no download.
    if (!parsed || !parsed->name) return std::nullopt;

    ShellDownload download;
    download.suggestedName = *parsed->name;
    // From here on the address is known to be a written file's, so a file that cannot be taken is
    // reported as a failed download and not as nothing.
    std::optional<std::filesystem::path> file = written.take(parsed->id);
    if (file) {
        download.written = std::move(*file);
    } else {
        download.failure = "the written file is no longer kept";
    }
    return download;
}

}  // namespace sheetcleave::shell

/*
 * Answers requests for files handed to the program: a waiting stack as JSON, the id of a chosen
 * file, or a file's bytes, whole or in part. answerHanded settles the method first, passes updates
 * and downloads on with the whole HandedFiles, and looks up an entry by id just for the kinds that
 * read one file. Each branch either finishes the request or passes it on and then returns, so that
 * none is finished twice.
 */
#include "shell/handed_serving.hpp"

#include <charconv>
#include <optional>
#include <string>
#include <variant>

#include "assets/request_path.hpp"
#include "protocol/strings.hpp"
#include "shell/handed_file.hpp"
#include "shell/picture_serving.hpp"
#include "shell/scheme_answers.hpp"
#include "shell/update_serving.hpp"

namespace sheetcleave::shell {

void answerStack(WebKitURISchemeRequest* request, HandedFiles& handed, HandedRoad road) {
    std::optional<std::string> stack = handed.takeStack(road);
    finishWithAnswer(request, stack ? jsonAnswer(*stack) : plainAnswer(404, "Not Found"));
}

void answerFileRead(WebKitURISchemeRequest* request, const HandedEntry& entry) {
    const char* header = headerOf(request, "Range");
    // The size is the one stamped when the file was handed, not read from disk now. openHandedFile
    // fails when the two differ, so the range and the total stay true of the bytes sent.
    const RangeRequest range = header ? parseRange(header, entry.stamp.size) : RangeRequest{WholeFile{}};
    const std::string total = std::to_string(entry.stamp.size);
    if (std::holds_alternative<UnsatisfiableRange>(range)) {
        finishWithAnswer(request, plainAnswer(416, "Range Not Satisfiable", {{"Content-Range", "bytes */" + total}}));
        return;
    }
    const auto* part = std::get_if<ByteRange>(&range);
    Result<HandedStream> stream = openHandedFile(entry, part ? std::optional(*part) : std::nullopt);
    if (!stream) {
        finishWithAnswer(request, fileChangedAnswer());
        return;
    }
    Headers headers = {{"Content-Type", "application/octet-stream"},
                       {"Cache-Control", "no-store"},
                       {"Accept-Ranges", "bytes"}};
    // Both ends of a range are included: first 0 and last 99 of a 1000-byte file give "bytes
    // 0-99/1000", a body of 100 bytes.
    if (part) {
        headers.emplace_back("Content-Range", "bytes " + std::to_string(part->first) + "-" +
                                                  std::to_string(part->last) + "/" + total);
    }
    const HandedStream& body = stream.value();
    finishWithStream(request, body.body.get(), static_cast<gint64>(body.length), part ? 206 : 200,
                     part ? "Partial Content" : "OK", headers);
}

void answerChosenFile(WebKitURISchemeRequest* request, const HandedFiles& handed, std::string_view query) {
    // The whole value must be a number. from_chars stops at the first character it cannot use, so
    // "12a" fails the test of end, and a value too large for 64 bits fails through ec.
    const auto integer = [&](std::string_view key) -> std::optional<std::int64_t> {
        const std::optional<std::string> value = queryParameter(query, key);
        std::int64_t number = 0;
        if (!value || value->empty()) return std::nullopt;
        const auto [end, ec] = std::from_chars(value->data(), value->data() + value->size(), number);
        if (ec != std::errc() || end != value->data() + value->size()) return std::nullopt;
        return number;
    };
    const std::optional<std::string> name = queryParameter(query, protocol::kNameParameter);
    const std::optional<std::int64_t> size = integer(protocol::kSizeParameter);
    const std::optional<std::int64_t> modified = integer(protocol::kLastModifiedParameter);
    // A negative size is refused before the cast, which would turn -1 into a huge unsigned number.
    // Missing or malformed parameters get the same 404 as a file that was not chosen.
    const std::optional<std::string> id =
        name && size && modified && *size >= 0
            ? handed.findChosen(*name, static_cast<std::uint64_t>(*size), *modified)
            : std::nullopt;
    // An id is a UUID: nothing in it needs escaping.
    finishWithAnswer(request, id ? jsonAnswer("{\"id\":\"" + *id + "\"}") : plainAnswer(404, "Not Found"));
}

void answerHanded(WebKitURISchemeRequest* request, HandedFiles& handed, const HandedTarget& target,
                  std::string_view method, std::string_view query) {
    const bool post = method == "POST";
    if (target.kind == HandedTarget::Kind::Update) {
        if (!post) {
            finishWithAnswer(request, plainAnswer(405, "Method Not Allowed", {{"Allow", "POST"}}));
            return;
        }
        answerUpdate(request, handed, target);
        return;
    }
    if (post) {
        finishWithAnswer(request, plainAnswer(405, "Method Not Allowed", {{"Allow", "GET"}}));
        return;
    }
    if (target.kind == HandedTarget::Kind::Download) {
        answerDownload(request, handed, target);
        return;
    }
    // The entry still belongs to `handed`. The picture and cut routes copy it before their work
    // leaves the main thread.
    const HandedEntry* entry = handed.find(target.id);
    if (!entry) {
        finishWithAnswer(request, plainAnswer(404, "Not Found"));
        return;
    }
    if (target.kind == HandedTarget::Kind::Picture) {
        answerPicture(request, *entry, query);
    } else if (target.kind == HandedTarget::Kind::JpegCut) {
        answerJpegCut(request, *entry, query);
    } else {
        answerFileRead(request, *entry);
    }
}

}  // namespace sheetcleave::shell

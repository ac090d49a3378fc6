#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "protocol/strings.hpp"

namespace sheetcleave {

// Files the user hands the program from outside the page (the command line, a
// second start, a drop on the window), read by the page in place on the
// application's own origin. The page never names a path: it takes a stack of
// files once, as JSON with an opaque random id for each readable file, and
// reads a file by its id, in pieces, as it reads a file chosen in the page:
//
//   GET  /handed-files, /dropped-files      the latest stack of that road, once
//   GET  /handed/<id>                       the file; a Range of bytes gives 206
//   POST /handed/<id>/update                keeps bytes to append; gives their id
//   GET  /handed/<id>/download/<update id>  the file followed by the update, once
//   GET  /handed/<id>/picture?…             a JPEG of the file decoded (imaging/jpeg_request.hpp)
//   GET  /chosen-file?name=…&size=…&lastModified=…
//                                           {"id":…} of a file chosen in the page (see choose)
//
// Each read checks that the file is still the one that was handed (its size
// and modification time): one that changed or went away answers 409 with
// kFileChangedMessage, the words a chosen file that changed gets in the page.
inline constexpr std::string_view kHandedFilesPath = protocol::kHandedFilesRoute;
inline constexpr std::string_view kDroppedFilesPath = protocol::kDroppedFilesRoute;
inline constexpr std::string_view kHandedPath = protocol::kHandedRoute;
inline constexpr std::string_view kChosenFilePath = protocol::kChosenFileRoute;
inline constexpr const char* kFileChangedMessage = "the file has changed on disk since it was opened";

// What says a file is still the one that was handed.
struct FileStamp {
    std::uint64_t size = 0;
    std::int64_t modifiedMicros = 0;  // since the Unix epoch
    bool operator==(const FileStamp&) const = default;
};

// True when the file now (nothing: gone or unreadable) is not the one handed.
bool changedOnDisk(const FileStamp& handed, const std::optional<FileStamp>& now);

// One handed file as the shell found it when it was handed: a readable file
// with its path and stamp, or the reason it cannot be read.
struct HandedEntry {
    std::string name;                  // the display name, UTF-8
    std::string path;                  // the file's address, where the shell reads it
    FileStamp stamp;
    std::optional<std::string> error;  // a reason to show after the name
};

// The road a file came by: handed in a stack (Handed by the command line or
// a second start, Dropped on the window), or chosen in the page's own file
// chooser, which the shell shows.
enum class HandedRoad { Handed, Dropped, Chosen };

// A Range request header read against a file of `size` bytes, as HTTP does:
// one range of bytes ("A-B", "A-", "-N"), clipped to the file. A header that
// is not one well-formed range of bytes is ignored (the whole file); a range
// that starts past the end cannot be satisfied (416).
struct ByteRange {
    std::uint64_t first = 0;
    std::uint64_t last = 0;  // inclusive
    std::uint64_t length() const { return last - first + 1; }
    bool operator==(const ByteRange&) const = default;
};
struct WholeFile {
    bool operator==(const WholeFile&) const = default;
};
struct UnsatisfiableRange {
    bool operator==(const UnsatisfiableRange&) const = default;
};
using RangeRequest = std::variant<WholeFile, ByteRange, UnsatisfiableRange>;
RangeRequest parseRange(std::string_view header, std::uint64_t size);

// A request path under kHandedPath, split into what it asks for; nothing for
// any other shape.
struct HandedTarget {
    enum class Kind { Read, Update, Download, Picture, JpegCut };
    Kind kind = Kind::Read;
    std::string id;
    std::string update;  // the update's id, for a download
    bool operator==(const HandedTarget&) const = default;
};
std::optional<HandedTarget> parseHandedTarget(std::string_view path);

// A JSON string of `text` (quotes included), made valid UTF-8 first.
std::string jsonString(std::string_view text);

// The stack as the page reads it:
//   {"files":[{"id":"…","name":"scan.pdf","size":123,"lastModified":1765900000000},
//             {"name":"gone.pdf","error":"No such file or directory"}]}
// `ids` holds one id per entry, empty for an entry with an error.
std::string stackJson(const std::vector<HandedEntry>& entries, const std::vector<std::string>& ids);

// The handed files and what the page keeps of them: the stack of each road
// waiting to be taken, the files of the stacks taken, by id, and the updates
// kept for their downloads. A stack taken lets go of the files of the stack
// its road gave before (the page shows one stack: the latest choice wins),
// with their updates. Not thread-safe: the shell uses it on one thread.
class HandedFiles {
public:
    // `newId` gives a new random id on each call (the shell's UUIDs).
    explicit HandedFiles(std::function<std::string()> newId) : newId_(std::move(newId)) {}

    // Keeps `stack` for the page to take, in place of one not taken yet.
    void hand(HandedRoad road, std::vector<HandedEntry> stack);
    // Forgets the stack of `road` that waits, if any.
    void withdraw(HandedRoad road) { waiting_.erase(road); }
    // The waiting stack of `road` as JSON, its readable files now known by
    // their ids; nothing when none waits.
    std::optional<std::string> takeStack(HandedRoad road);

    const HandedEntry* find(std::string_view id) const;
    // Keeps an update for the file `id`; gives the update's id, or nothing
    // when the file is unknown.
    std::optional<std::string> keepUpdate(std::string_view id, std::vector<std::uint8_t> bytes);
    struct Download {
        HandedEntry file;
        std::vector<std::uint8_t> update;
    };
    // The file and the update kept for it, which is kept no longer.
    std::optional<Download> takeDownload(std::string_view id, std::string_view update);

    // Keeps the files the user chose in the page's file chooser, each under a
    // new id, in place of those chosen before. The page reads a chosen file
    // itself, as a File; it asks for its id (findChosen) only to have its
    // pictures decoded here. Entries with an error are not kept.
    void choose(const std::vector<HandedEntry>& chosen);
    // The id of the one file chosen last with this display name, size and
    // File.lastModified (to the millisecond, or the second, as WebKitGTK
    // gives it); nothing when there is none, or more than one.
    std::optional<std::string> findChosen(std::string_view name, std::uint64_t size,
                                          std::int64_t lastModified) const;

private:
    struct Taken {
        HandedEntry entry;
        HandedRoad road;
        std::map<std::string, std::vector<std::uint8_t>, std::less<>> updates;
    };

    std::function<std::string()> newId_;
    std::map<HandedRoad, std::vector<HandedEntry>> waiting_;
    std::map<std::string, Taken, std::less<>> taken_;
};

}  // namespace sheetcleave

#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "app/result.hpp"
#include "protocol/strings.hpp"

namespace sheetcleave {

// Downloads the page writes in pieces (a split written whole, page by page),
// taken by the shell into a hidden file in the downloads folder as they come,
// so that neither the page nor the shell holds the whole file in memory. The
// page asks for a file, appends its pieces in order, one at a time, and then
// downloads it; the download moves the file to its name in the same folder.
//
//   POST   /written                a new, empty file: {"id":"…"}
//   POST   /written/<id>           appends the request's body
//   DELETE /written/<id>           lets the file go (an abandoned save)
//   GET    /written/<id>/<name>    the file, downloaded as <name> (percent-encoded)
//
// At most kMaxWrittenFiles are kept, each at most kMaxWrittenBytes; a new
// file beyond the count lets the oldest go. Every file left is removed when
// the table goes (the program's end).
inline constexpr std::string_view kWrittenPath = protocol::kWrittenRoute;
inline constexpr std::size_t kMaxWrittenFiles = 4;
inline constexpr std::uint64_t kMaxWrittenBytes = std::uint64_t{4} << 30;

// A request path under kWrittenPath: a new file (no id), a file (an id), or
// its download (an id and the name, decoded); nothing for any other shape.
struct WrittenTarget {
    std::string id;
    std::optional<std::string> name;
    bool operator==(const WrittenTarget&) const = default;
};
std::optional<WrittenTarget> parseWrittenTarget(std::string_view path);

// Appends `bytes` to the file at `path`, which holds `size` bytes, unless the
// file would grow past kMaxWrittenBytes; gives the new size, or why not.
Result<std::uint64_t> appendToWritten(const std::filesystem::path& path, std::uint64_t size,
                                      std::span<const std::uint8_t> bytes);

// The files being written and their sizes. Not thread-safe: the shell uses it
// on one thread, and appends off it between beginAppend and endAppend.
class WrittenFiles {
public:
    // Files go in `folder` (made when missing); `newId` gives a new random id
    // on each call (the shell's UUIDs).
    WrittenFiles(std::filesystem::path folder, std::function<std::string()> newId);
    ~WrittenFiles();
    WrittenFiles(const WrittenFiles&) = delete;
    WrittenFiles& operator=(const WrittenFiles&) = delete;

    // Makes a new, empty file; gives its id, or why it cannot be made.
    Result<std::string> create();

    // Where to append the next piece of file `id` and its size now; why not
    // when the file is unknown or a piece is being appended already (the page
    // sends one at a time). Until endAppend the file is neither let go nor taken.
    struct Append {
        std::filesystem::path path;
        std::uint64_t size = 0;
    };
    Result<Append> beginAppend(std::string_view id);
    // The append begun for `id` ended: with the file's new size, or failed
    // (the file is let go: its end is no longer known).
    void endAppend(std::string_view id, const Result<std::uint64_t>& outcome);

    // The file `id`, written to its end, handed over to be downloaded: it is
    // no longer kept, and its path is the caller's to move or remove. Nothing
    // when unknown or still being appended to.
    std::optional<std::filesystem::path> take(std::string_view id);
    // The file `id` as it stands, to be read; kept as it is.
    std::optional<std::filesystem::path> find(std::string_view id) const;
    // Removes file `id`, unless a piece is being appended to it (it then goes
    // at endAppend).
    void drop(std::string_view id);

    std::size_t count() const { return files_.size(); }

private:
    struct File {
        std::filesystem::path path;
        std::uint64_t size = 0;
        std::uint64_t made = 0;  // the order of making, for letting the oldest go
        bool appending = false;
        bool dropped = false;
    };

    void remove(std::map<std::string, File, std::less<>>::iterator file);

    std::filesystem::path folder_;
    std::function<std::string()> newId_;
    std::map<std::string, File, std::less<>> files_;
    std::uint64_t made_ = 0;
};

}  // namespace sheetcleave

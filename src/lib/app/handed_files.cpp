/*
 * Keeps the files handed to the program and answers what a page asks about them. A stack waits in
 * waiting_ under its road until takeStack moves it into taken_, where each readable file gets an
 * id; choose puts files there directly. From then on find, keepUpdate and takeDownload work by
 * that id, until a later stack or choice of the same road drops it. The free functions parse the
 * requests and write the JSON, and touch no state.
 */
#include "app/handed_files.hpp"

#include <charconv>
#include <utility>

#include "assets/request_path.hpp"
#include "protocol/strings.hpp"

namespace sheetcleave {
namespace {

// Accepts the text only if all of it is decimal digits and the value fits in 64 bits. from_chars
// stops quietly at the first other character, so "12x" is caught by comparing the end pointer, and
// an overflow by the error code.
std::optional<std::uint64_t> number(std::string_view digits) {
    if (digits.empty()) return std::nullopt;
    std::uint64_t value = 0;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (ec != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
    return value;
}

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

// A modification time as JavaScript's File.lastModified gives it: whole
// milliseconds, rounded down.
std::int64_t milliseconds(std::int64_t micros) { return micros >= 0 ? micros / 1000 : -((-micros + 999) / 1000); }

}  // namespace

std::string jsonString(std::string_view text) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out = "\"";
    for (const char c : utf8Lossy(text)) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out.push_back('\\');
            out.push_back(c);
        } else if (byte < 0x20) {
            out += "\\u00";
            out.push_back(kDigits[byte >> 4]);
            out.push_back(kDigits[byte & 0x0f]);
        } else {
            out.push_back(c);
        }
    }
    out.push_back('"');
    return out;
}


bool changedOnDisk(const FileStamp& handed, const std::optional<FileStamp>& now) { return !now || *now != handed; }

// For a file of 1000 bytes, "bytes=-200" gives 800 to 999, "bytes=900-2000" gives 900 to 999, and
// "bytes=1000-" cannot be satisfied. Any ByteRange returned has first <= last < size.
RangeRequest parseRange(std::string_view header, std::uint64_t size) {
    header = trimmed(header);
    constexpr std::string_view kUnit = "bytes=";
    if (!header.starts_with(kUnit)) return WholeFile{};
    const std::string_view range = trimmed(header.substr(kUnit.size()));
    const auto dash = range.find('-');
    if (dash == std::string_view::npos || range.find(',') != std::string_view::npos) return WholeFile{};
    const std::string_view from = range.substr(0, dash);
    const std::string_view to = range.substr(dash + 1);

    if (from.empty()) {  // the last N bytes
        const auto count = number(to);
        if (!count) return WholeFile{};
        // Must come before the next line, where size - 1 would wrap around for an empty file.
        if (*count == 0 || size == 0) return UnsatisfiableRange{};
        return ByteRange{*count >= size ? 0 : size - *count, size - 1};
    }
    const auto first = number(from);
    if (!first) return WholeFile{};
    std::uint64_t last = size == 0 ? 0 : size - 1;
    if (!to.empty()) {
        const auto given = number(to);
        // Compared before clipping, so a reversed range such as "5-3" is ignored as malformed
        // rather than reported as past the end.
        if (!given || *given < *first) return WholeFile{};
        if (*given < last) last = *given;
    }
    // Also catches the empty file, for which last was set to 0 only to avoid wrapping.
    if (*first >= size) return UnsatisfiableRange{};
    return ByteRange{*first, last};
}

std::optional<HandedTarget> parseHandedTarget(std::string_view path) {
    if (!path.starts_with(kHandedPath)) return std::nullopt;
    path.remove_prefix(kHandedPath.size());
    std::vector<std::string_view> parts;
    // Splits at every slash; without one, substr takes the rest, so parts holds at least one
    // element and parts[0] below exists.
    while (true) {
        const auto slash = path.find('/');
        parts.push_back(path.substr(0, slash));
        if (slash == std::string_view::npos) break;
        path.remove_prefix(slash + 1);
    }
    // An empty part means a doubled or trailing slash or no id at all, and the whole path is
    // refused.
    for (const std::string_view part : parts) {
        if (part.empty()) return std::nullopt;
    }
    const std::string id(parts[0]);
    if (parts.size() == 1) return HandedTarget{HandedTarget::Kind::Read, id, {}};
    if (parts.size() == 2 && parts[1] == protocol::kUpdateRoute) return HandedTarget{HandedTarget::Kind::Update, id, {}};
    if (parts.size() == 2 && parts[1] == protocol::kPictureRoute) return HandedTarget{HandedTarget::Kind::Picture, id, {}};
    if (parts.size() == 2 && parts[1] == "jpeg-cut") return HandedTarget{HandedTarget::Kind::JpegCut, id, {}};
    if (parts.size() == 3 && parts[1] == protocol::kDownloadRoute) {
        return HandedTarget{HandedTarget::Kind::Download, id, std::string(parts[2])};
    }
    return std::nullopt;
}

// Entries and ids are matched by index, so ids needs a place even for an entry with an error. An
// id missing from the end is written as an empty string.
std::string stackJson(const std::vector<HandedEntry>& entries, const std::vector<std::string>& ids) {
    std::string json = "{\"files\":[";
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const HandedEntry& entry = entries[i];
        if (i > 0) json += ',';
        if (entry.error) {
            json += "{\"name\":" + jsonString(entry.name) + ",\"error\":" + jsonString(*entry.error) + '}';
        } else {
            json += "{\"id\":" + jsonString(i < ids.size() ? ids[i] : "") + ",\"name\":" + jsonString(entry.name) +
                    ",\"size\":" + std::to_string(entry.stamp.size) +
                    ",\"lastModified\":" + std::to_string(milliseconds(entry.stamp.modifiedMicros)) + '}';
        }
    }
    return json + "]}";
}

// An empty stack counts as none: takeStack then returns nothing instead of an empty list of files.
void HandedFiles::hand(HandedRoad road, std::vector<HandedEntry> stack) {
    if (stack.empty()) {
        withdraw(road);
        return;
    }
    waiting_.insert_or_assign(road, std::move(stack));
}

std::optional<std::string> HandedFiles::takeStack(HandedRoad road) {
    auto waiting = waiting_.find(road);
    if (waiting == waiting_.end()) return std::nullopt;
    std::vector<HandedEntry> stack = std::move(waiting->second);
    waiting_.erase(waiting);
    // Reached only when a new stack was waiting, so asking again with none leaves the ids already
    // given valid. Files of the other roads stay.
    std::erase_if(taken_, [road](const auto& item) { return item.second.road == road; });

    std::vector<std::string> ids;
    for (const HandedEntry& entry : stack) {
        if (entry.error) {
            // Keeps ids in step with stack for stackJson.
            ids.emplace_back();
            continue;
        }
        std::string id = newId_();
        // The entry is copied because stackJson still reads the stack afterwards.
        taken_.insert_or_assign(id, Taken{entry, road, {}});
        ids.push_back(std::move(id));
    }
    return stackJson(stack, ids);
}

// The pointer leads into the map. It holds while other files are added, but not once takeStack or
// choose drops this file.
const HandedEntry* HandedFiles::find(std::string_view id) const {
    const auto found = taken_.find(id);
    return found == taken_.end() ? nullptr : &found->second.entry;
}

std::optional<std::string> HandedFiles::keepUpdate(std::string_view id, std::vector<std::uint8_t> bytes) {
    const auto found = taken_.find(id);
    if (found == taken_.end()) return std::nullopt;
    std::string update = newId_();
    found->second.updates.insert_or_assign(update, std::move(bytes));
    return update;
}

// The update must have been kept for this very file; another file's update id finds nothing. The
// bytes are moved out and their record erased, so a second call with the same ids gives nothing,
// while the file itself stays known.
std::optional<HandedFiles::Download> HandedFiles::takeDownload(std::string_view id, std::string_view update) {
    const auto found = taken_.find(id);
    if (found == taken_.end()) return std::nullopt;
    auto& updates = found->second.updates;
    const auto kept = updates.find(update);
    if (kept == updates.end()) return std::nullopt;
    Download download{found->second.entry, std::move(kept->second)};
    updates.erase(kept);
    return download;
}

// The old choice is dropped first, so an empty list simply clears it.
void HandedFiles::choose(const std::vector<HandedEntry>& chosen) {
    std::erase_if(taken_, [](const auto& item) { return item.second.road == HandedRoad::Chosen; });
    for (const HandedEntry& entry : chosen) {
        if (!entry.error) taken_.insert_or_assign(newId_(), Taken{entry, HandedRoad::Chosen, {}});
    }
}

std::optional<std::string> HandedFiles::findChosen(std::string_view name, std::uint64_t size,
                                                   std::int64_t lastModified) const {
    const std::string* found = nullptr;
    for (const auto& [id, taken] : taken_) {
        const HandedEntry& entry = taken.entry;
        // WebKitGTK's File.lastModified is in whole seconds; a browser's in milliseconds.
        const std::int64_t modified = milliseconds(entry.stamp.modifiedMicros);
        // Rounds down to a whole second, also before 1970, where % gives a negative remainder:
        // 1999 becomes 1000, and -1500 becomes -2000.
        const std::int64_t second = modified - (modified % 1000 + 1000) % 1000;
        if (taken.road != HandedRoad::Chosen || entry.name != name || entry.stamp.size != size ||
            (lastModified != modified && lastModified != second)) {
            continue;
        }
        // Two chosen files alike to the page: it cannot be told which it holds.
        if (found) return std::nullopt;
        // Points at the map's own key. The loop goes on after a match, since only a full pass
        // shows that it is the only one.
        found = &id;
    }
    if (!found) return std::nullopt;
    return *found;
}

}  // namespace sheetcleave

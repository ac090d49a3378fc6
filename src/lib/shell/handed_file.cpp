/*
 * Records a file as an entry holding its URI, display name and a stamp of size and modification
 * time, and later reopens it to stream its bytes. A failure while describing goes into the entry's
 * error and leaves the stamp unset. Opening compares the entry's stamp with one taken from the
 * open stream, so both must be made by stampOf. The bytes then come out through a piece stream,
 * which cuts them to the range and adds the tail.
 */
#include "shell/handed_file.hpp"

#include <glib/gstdio.h>

#include <cerrno>
#include <utility>

#include "shell/piece_stream.hpp"

namespace sheetcleave::shell {
namespace {

// Must cover everything stampOf reads: an attribute that is not queried is missing from the info,
// and the stamp would no longer match the one taken at description.
constexpr const char* kStampAttributes = G_FILE_ATTRIBUTE_STANDARD_SIZE "," G_FILE_ATTRIBUTE_TIME_MODIFIED
                                         "," G_FILE_ATTRIBUTE_TIME_MODIFIED_USEC;

FileStamp stampOf(GFileInfo* info) {
    const auto seconds =
        static_cast<std::int64_t>(g_file_info_get_attribute_uint64(info, G_FILE_ATTRIBUTE_TIME_MODIFIED));
    const auto micros = g_file_info_get_attribute_uint32(info, G_FILE_ATTRIBUTE_TIME_MODIFIED_USEC);
    // Whole microseconds in one number: 1700000000 s and 250000 µs give 1700000000250000, so two
    // writes within one second still differ.
    return {static_cast<std::uint64_t>(g_file_info_get_size(info)), seconds * 1000000 + micros};
}

// The system's own short reason ("No such file or directory"), which GIO's
// message wraps in a sentence with the whole path.
std::string reasonOf(GFile* file, const GError* error) {
    CharHandle path(g_file_get_path(file));
    GStatBuf status;
    // The stat runs again only for its errno. When there is no local path, or the stat succeeds,
    // GIO's message is used.
    if (path && g_stat(path.get(), &status) != 0) return g_strerror(errno);
    return error ? error->message : "the file cannot be read";
}

}  // namespace

HandedEntry describeHandedFile(const std::string& file) {
    ObjectRef<GFile> handed(g_file_new_for_commandline_arg(file.c_str()));
    return describeHandedFile(handed.get());
}

HandedEntry describeHandedFile(GFile* file) {
    HandedEntry entry;
    CharHandle uri(g_file_get_uri(file));
    // openHandedFile builds its GFile from this URI, so a plain path must not be stored here.
    entry.path = uri ? uri.get() : "";
    CharHandle base(g_file_get_basename(file));
    CharHandle shown(g_filename_display_name(base ? base.get() : ""));
    // Set before the checks below, so that an entry that fails still has a name to show.
    entry.name = shown ? shown.get() : "";
    // Only files of this computer: an http:// or other remote address would
    // have GIO fetch it from elsewhere, which the program never does.
    if (!g_file_is_native(file)) {
        entry.error = "not a file on this computer";
        return entry;
    }
    GError* raw = nullptr;
    ObjectRef<GFileInfo> info(g_file_query_info(
        file, G_FILE_ATTRIBUTE_STANDARD_TYPE "," G_FILE_ATTRIBUTE_STANDARD_DISPLAY_NAME "," G_FILE_ATTRIBUTE_STANDARD_SIZE
        "," G_FILE_ATTRIBUTE_TIME_MODIFIED "," G_FILE_ATTRIBUTE_TIME_MODIFIED_USEC,
        G_FILE_QUERY_INFO_NONE, nullptr, &raw));
    ErrorHandle error(raw);
    if (!info) {
        entry.error = reasonOf(file, error.get());
        return entry;
    }
    if (const char* display = g_file_info_get_display_name(info.get())) entry.name = display;
    // The query follows symbolic links, so a link to a regular file passes, while folders, pipes
    // and devices stop here.
    if (g_file_info_get_file_type(info.get()) != G_FILE_TYPE_REGULAR) {
        entry.error = "not a file";
        return entry;
    }
    entry.stamp = stampOf(info.get());
    return entry;
}

Result<HandedStream> openHandedFile(const HandedEntry& entry, const std::optional<ByteRange>& range, GBytes* tail) {
    const Error changed{kFileChangedMessage};
    if (entry.error) return changed;
    ObjectRef<GFile> file(g_file_new_for_uri(entry.path.c_str()));
    ObjectRef<GFileInputStream> stream(g_file_read(file.get(), nullptr, nullptr));
    if (!stream) return changed;
    // The open file's own size and time: what is read is what was checked.
    ObjectRef<GFileInfo> info(g_file_input_stream_query_info(stream.get(), kStampAttributes, nullptr, nullptr));
    if (!info || changedOnDisk(entry.stamp, stampOf(info.get()))) return changed;

    const guint64 size = entry.stamp.size;
    guint64 length = size;
    if (range) {
        // `last` is inclusive: in a file of 100 bytes 99 passes and 100 fails. An empty file
        // refuses every range.
        if (range->last >= size) return Error{"the range lies outside the file"};
        if (!g_seekable_seek(G_SEEKABLE(stream.get()), static_cast<goffset>(range->first), G_SEEK_SET, nullptr,
                             nullptr)) {
            return changed;
        }
        length = range->length();
    }
    ObjectRef<GInputStream> body(pieceStreamNew(G_INPUT_STREAM(stream.get()), length, tail));
    // The length counts the tail and the file size does not: 100 bytes with a tail of 20 give 120
    // and 100.
    return HandedStream{std::move(body), length + (tail ? g_bytes_get_size(tail) : 0), size};
}

}  // namespace sheetcleave::shell

#pragma once

#include <gio/gio.h>

#include <optional>
#include <string>

#include "app/handed_files.hpp"
#include "app/result.hpp"
#include "protocol/strings.hpp"
#include "shell/gtk_handles.hpp"

namespace sheetcleave::shell {

// The response header that carries why a handed file cannot be read,
// percent-encoded.
inline constexpr const char* kHandedFileErrorHeader = protocol::kFileErrorHeader;

// What a file handed to the program is, found as it is handed: its name,
// where it is, its size and modification time, or why it cannot be read (gone,
// a folder, no permission, not on this computer). `file` is a local path or an
// address, as the command line gives it; a relative path is resolved here,
// against the current folder.
HandedEntry describeHandedFile(const std::string& file);
HandedEntry describeHandedFile(GFile* file);

// A file opened to be streamed to the page: `length` bytes, from disk.
struct HandedStream {
    ObjectRef<GInputStream> body;
    guint64 length = 0;
    guint64 fileSize = 0;
};

// The handed file's bytes, `range` of them when given (which must lie in the
// file), followed by `tail` when given: fails with kFileChangedMessage when
// the file is no longer the one handed (another size or time, or gone).
Result<HandedStream> openHandedFile(const HandedEntry& entry, const std::optional<ByteRange>& range,
                                    GBytes* tail = nullptr);

}  // namespace sheetcleave::shell

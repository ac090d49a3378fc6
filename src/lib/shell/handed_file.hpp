#pragma once

#include <gio/gio.h>

#include <optional>
#include <string>

#include "app/result.hpp"
#include "shell/gtk_handles.hpp"

namespace sheetcleave::shell {

// The response headers that carry a handed file's name and, when it cannot be
// read, the reason; both percent-encoded.
inline constexpr const char* kHandedFileNameHeader = "X-File-Name";
inline constexpr const char* kHandedFileErrorHeader = "X-File-Error";

// A local file, open for reading, to be streamed to the page.
struct HandedFile {
    ObjectRef<GInputStream> body;
    gint64 size = 0;
    std::string name;  // the file's own name, percent-encoded
};

// One file the user handed the program from outside the page (a drop, the
// command line, a second start), kept until the page takes it from the
// application origin. The page never names a path: it can only ask for what
// is kept here, once. Keeping a new file lets the earlier one go: the latest
// choice wins.
class HandedFileSlot {
public:
    // `file` is a local path or a file:// address, as the command line gives
    // it; a relative path is resolved here, against the current folder.
    void keep(const std::string& file);
    void clear() { kept_.reset(); }

    // The kept file, opened to be streamed from disk (a scan may be hundreds
    // of megabytes), after which it is kept no longer. Nothing when none is
    // kept; the reason when the kept one cannot be read (gone, a folder, no
    // permission, not on this computer).
    std::optional<Result<HandedFile>> take();

private:
    ObjectRef<GFile> kept_;
};

}  // namespace sheetcleave::shell

#pragma once

#include <gio/gio.h>

namespace sheetcleave::shell {

// A stream of the next `length` bytes of `base`, followed by `tail` (may be
// null): a range of a file, or a file with an update after it, streamed from
// disk as WebKit reads the response. A base that ends before `length` bytes
// fails the read (the file shrank while it was served) rather than give a
// body shorter than its announced length. Takes references of its own.
GInputStream* pieceStreamNew(GInputStream* base, guint64 length, GBytes* tail);

}  // namespace sheetcleave::shell

#pragma once

#include <webkit2/webkit2.h>

#include <string_view>

#include "app/handed_files.hpp"

namespace sheetcleave::shell {

// GET /handed/<id>/picture?… (imaging/jpeg_request.hpp): a JPEG in the handed
// file, found by reference, read and decoded on one of GLib's worker threads,
// several at once; the request is finished on the main thread.
void answerPicture(WebKitURISchemeRequest* request, const HandedEntry& entry, std::string_view query);

// GET /handed/<id>/jpeg-cut?… (imaging/jpeg_request.hpp): a JPEG in the
// handed file cut losslessly to a rectangle, on the same road.
void answerJpegCut(WebKitURISchemeRequest* request, const HandedEntry& entry, std::string_view query);

}  // namespace sheetcleave::shell

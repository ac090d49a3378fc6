#pragma once

#include <webkit2/webkit2.h>

#include <string_view>

#include "app/handed_files.hpp"

namespace sheetcleave::shell {

// The routes of files handed to the program (see app/handed_files.hpp): a
// road's stack, once, and a handed file's bytes or a Range of them, streamed
// from disk. A file that changed on disk answers 409 with the reason.
void answerStack(WebKitURISchemeRequest* request, HandedFiles& handed, HandedRoad road);
void answerFileRead(WebKitURISchemeRequest* request, const HandedEntry& entry);
// The id of a file chosen in the page, found by the query's name, size and
// lastModified (HandedFiles::findChosen); 404 when none is.
void answerChosenFile(WebKitURISchemeRequest* request, const HandedFiles& handed, std::string_view query);

// Every route under /handed/: reads here, updates and downloads
// (update_serving.hpp), pictures (picture_serving.hpp).
void answerHanded(WebKitURISchemeRequest* request, HandedFiles& handed, const HandedTarget& target,
                  std::string_view method, std::string_view query);

}  // namespace sheetcleave::shell

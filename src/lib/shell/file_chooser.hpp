#pragma once

#include <webkit2/webkit2.h>

#include "app/handed_files.hpp"

namespace sheetcleave::shell {

// The file chooser a page's file input opens, shown by the shell itself
// rather than by WebKit, so that the files the user chooses are known here as
// well (HandedFiles::choose): the page still reads them as the Files its input
// gives it, and asks for their ids only to have their pictures decoded by the
// shell (picture_serving.hpp). No path reaches the page, and nothing but what
// the user chose becomes known to it. `handed` must outlive the view.
//
// Under WebKit's automation (the test driver) the chooser is never asked
// for: the driver gives the input its files itself, which the shell never
// sees, so such files keep to the library's decoding.
void chooseFilesForPage(WebKitWebView* view, HandedFiles& handed);

}  // namespace sheetcleave::shell

#pragma once

#include <string>
#include <vector>

#include "app/result.hpp"
#include "app/startup_context.hpp"

namespace sheetcleave {

// What start-up needs of the desktop platform under the program: a window
// with a web view that shows the page from the application origin. Each
// platform implements it in a folder of its own (src/lib/shell/ for GTK 3 and
// WebKitGTK); everything else, from configuration to exit codes, stays
// platform-independent.
//
// Calls come in this order, all on the main thread: build once, then run once.
class Shell {
public:
    virtual ~Shell() = default;

    // Connects to the desktop and prepares the toolkit for `context`, which
    // must outlive the shell. Fails with the platform's own reason, for example
    // when no display can be opened.
    virtual Status build(const StartupContext& context) = 0;

    // Creates the window with its web view, opens the application origin's root
    // and runs the event loop until the window is closed, then succeeds. Fails,
    // before any loop runs, when the window or the web view cannot be created.
    //
    // `files` (paths or file:// addresses, as given on the command line) are
    // handed to the page to open as if chosen there; one it cannot read is
    // reported in the window. When the program already runs in this desktop
    // session, the files (or, with none, only the request to be shown) go to
    // its window instead, replacing what it shows, and run succeeds at once.
    virtual Status run(const std::vector<std::string>& files) = 0;
};

}  // namespace sheetcleave

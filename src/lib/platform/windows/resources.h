#pragma once

// Identifiers of the binary resources in resources.rc.in; shared by the
// resource script and the code that reads them, so plain macros.
#define SHEETCLEAVE_RESOURCE_WINDOW_ICON 101

// Reading the screen's density from the X resources, kept apart from Xlib so
// that it can be tested on its own.
#pragma once

#include "base/base_types.h"

// The Xft.dpi value of a resource-manager string (lines of "name:<blanks>value"),
// rounded to whole dots per inch; 0 when it is missing or outside 24..960.
i32 x11_parse_xft_dpi(const char *resources);

// The desktop portal's file chooser over the session bus: the first choice of
// the POSIX file dialog and folder chooser, before the dialog programs.
#pragma once

#include "base/base_types.h"

enum PortalOutcome : u8 {
    PORTAL_UNAVAILABLE, // no session bus, no portal on it, or the portal refused the call
    PORTAL_CHOSEN,      // paths holds what was chosen
    PORTAL_DECLINED,    // cancelled, or the dialog ended some other way
    PORTAL_NOT_LOCAL,   // something was chosen that has no file-system path
};

// Asks the portal for files (or, with directory set, one folder), starting in
// initial_folder when it is not null. On PORTAL_CHOSEN, paths is a heap Str of
// every chosen path, each followed by a zero byte, len counting up to the zero
// after the last one; otherwise paths is not touched. Blocks until the user
// has answered; never reads standard input.
PortalOutcome posix_portal_choose(Str *paths, const char *initial_folder, bool multiple, bool directory);

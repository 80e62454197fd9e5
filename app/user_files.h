// Where the game's own files live: beside the program while it can write
// there, else in the user's own place for a program's state; and the rules
// file, which the user's settings place may hold instead.
#pragma once

#include "base/base_types.h"

// Where a file the game writes goes (a name relative to the program folder,
// such as "remember.state"): beside the program when a file can be made there,
// else in the user's state place ($XDG_STATE_HOME/tarvish-solitaire/ or
// ~/.local/state/tarvish-solitaire/; "Tarvish Solitaire" in the local
// application data folder on Windows), made on the way. The choice is made
// once per process and logged when it is the user's place. Empty when no
// place is known. Free with os_free_str.
Str user_file_path(const char *relative_name);
// Where such a file is read from: the written place when the file is there,
// else beside the program. Free with os_free_str.
Str user_file_read_path(const char *relative_name);
// A settings file: `file_name` in the user's settings place
// ($XDG_CONFIG_HOME/tarvish-solitaire/ or ~/.config/tarvish-solitaire/; the
// roaming application data folder's "Tarvish Solitaire" on Windows) when it
// exists there, else `beside_program` in the program folder. Free with os_free_str.
Str user_config_path(const char *file_name, const char *beside_program);

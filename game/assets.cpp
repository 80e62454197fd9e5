// The game's pictures, read once at start-up from folders beside the program.
#include "game/assets.h"

#include <string.h>

#include "app/log.h"
#include "base/base_file.h"
#include "base/base_str.h"
#include "gfx/picture.h"

Array background_pictures;
Array slot_pictures;
Array back_pictures;
Array face_pictures;
Bitmap *background_picture;
Bitmap *slot_picture;
Bitmap *back_picture;
Bitmap *card_atlas;
Bitmap win_picture;

// Why a picture at `path` was refused, for the player who has to mend it.
static const char *picture_failure_reason(i32 result, Str path) {
    if (result == PICTURE_TOO_LARGE) return "too large";
    if (result == PICTURE_HOLDS_TOO_LITTLE) return "claims more pixels than the file holds";
    if (result == PICTURE_UNREADABLE && !os_path_exists(path)) return "missing";
    if (result == PICTURE_UNREADABLE && !os_file_exists(path)) return "unreadable";
    return "not a picture the decoder takes";
}

// Reads the picture at `relative` beside the program into `out` in the
// blits' colour order; false, with a line saying which and why, when it
// cannot be loaded.
static bool load_game_picture(const char *relative, Bitmap *out) {
    Str path = program_file_path(Str{(i64)strlen(relative), (char *)relative});
    Bitmap loaded = {};
    i32 result = load_picture(&loaded, path);
    if (result != PICTURE_OK)
        log_message("* ERROR * Cannot use the picture %s: %s\n", relative, picture_failure_reason(result, path));
    os_free_str(&path);
    if (result != PICTURE_OK) return false;
    swap_red_blue(&loaded);
    *out = loaded;
    return true;
}

// Appends the picture to its category's list and makes it the one in use.
static bool load_listed_picture(const char *relative, Array *list, Bitmap **in_use) {
    Bitmap loaded;
    if (!load_game_picture(relative, &loaded)) return false;
    *in_use = (Bitmap *)array_push(list, sizeof(Bitmap), 1, &loaded);
    return *in_use != nullptr;
}

bool load_game_pictures() {
    array_init(&background_pictures, sizeof(Bitmap), 4);
    array_init(&slot_pictures, sizeof(Bitmap), 4);
    array_init(&back_pictures, sizeof(Bitmap), 4);
    array_init(&face_pictures, sizeof(Bitmap), 4);
    return load_game_picture("win/darkness.png", &win_picture) &&
           load_listed_picture("background/tile.png", &background_pictures, &background_picture) &&
           load_listed_picture("slot/magic.png", &slot_pictures, &slot_picture) &&
           load_listed_picture("cards/magic_pre2.png", &face_pictures, &card_atlas);
}

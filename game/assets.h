// The game's pictures: one list per category and the picture in use of each.
#pragma once

#include "base/base_memory.h"
#include "base/base_types.h"

extern Array background_pictures; // of Bitmap
extern Array slot_pictures;
extern Array back_pictures;
extern Array face_pictures;
extern Bitmap *background_picture;
extern Bitmap *slot_picture;
extern Bitmap *back_picture; // never loaded: every card is shown face up
extern Bitmap *card_atlas;
extern Bitmap win_picture;

// Makes the lists and loads "win/darkness.png", "background/tile.png",
// "slot/magic.png" and "cards/magic_pre2.png" in that order; stops at the
// first failure and returns false.
bool load_game_pictures();

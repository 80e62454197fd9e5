// The card faces and slot marker the board draws with: the loaded pictures,
// or copies of them made for a fitted card size.
#pragma once

#include "base/base_types.h"

// Points card_atlas and slot_picture at faces of width x height, made from the
// loaded pictures when the size is new; false, leaving them as they were, when
// they cannot be made.
bool use_card_faces(i32 width, i32 height);
// Points them back at the loaded pictures; true when made ones were in use.
bool use_loaded_card_faces();
// The loaded atlas's card size (the in-use pictures' own when none was made).
i32 loaded_card_width();
i32 loaded_card_height();

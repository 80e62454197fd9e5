// The card faces and slot marker the board draws with: the loaded pictures,
// or copies of them made for a fitted card size on a worker thread, off the
// frame.
#pragma once

#include "base/base_types.h"

// Points card_atlas and slot_picture at faces of width x height when they are
// made; otherwise asks the worker for them and leaves the pictures in use as
// they are (false). Faces that cannot be made are asked for once per size.
bool use_card_faces(i32 width, i32 height);
// Points them back at the loaded pictures; true when made ones were in use.
bool use_loaded_card_faces();
// True once faces asked for are made and not yet shown: the frame must be drawn.
bool card_faces_arrived();
// The atlas the worker makes for cards of width x height, made on the calling
// thread while no worker runs (for measuring): drawn from the fonts beside the
// program, or resampled from `atlas` without them; false when it cannot be
// made. free_scaled_picture frees it.
bool make_fitted_atlas(const Bitmap *atlas, i32 width, i32 height, Bitmap *faces);
// The loaded atlas's card size (the in-use pictures' own when none was made).
i32 loaded_card_width();
i32 loaded_card_height();
// The size of the faces in use.
i32 faces_card_width();
i32 faces_card_height();

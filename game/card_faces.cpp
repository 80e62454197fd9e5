// Card faces for a fitted card size, made from the loaded atlas and marker and
// kept until the size changes again.
#include "game/card_faces.h"

#include "game/assets.h"
#include "gfx/picture_scale.h"

static Bitmap made_faces;
static Bitmap made_marker;
// The pictures in use before any were made: the loaded ones.
static Bitmap *loaded_atlas;
static Bitmap *loaded_marker;

static bool made_in_use() { return card_atlas == &made_faces; }

i32 loaded_card_width() {
    const Bitmap *atlas = made_in_use() ? loaded_atlas : card_atlas;
    return atlas ? atlas->width / 14 : 0;
}

i32 loaded_card_height() {
    const Bitmap *atlas = made_in_use() ? loaded_atlas : card_atlas;
    return atlas ? atlas->height / 4 : 0;
}

bool use_card_faces(i32 width, i32 height) {
    if (!made_in_use()) {
        loaded_atlas = card_atlas;
        loaded_marker = slot_picture;
    }
    if (!loaded_atlas) return false;
    if (made_faces.pixels && made_faces.width == width * 14 && made_faces.height == height * 4) {
        card_atlas = &made_faces;
        slot_picture = made_marker.pixels ? &made_marker : loaded_marker;
        return true;
    }
    i32 cell_width = loaded_atlas->width / 14, cell_height = loaded_atlas->height / 4;
    Bitmap faces = {}, marker = {};
    if (!scale_cells(loaded_atlas, cell_width, cell_height, 14, 4, width, height, &faces)) return false;
    // The marker shows its card-sized corner; a smaller one keeps its share of the card.
    if (loaded_marker && loaded_marker->width > 0 && loaded_marker->height > 0) {
        i32 mw = loaded_marker->width < cell_width ? loaded_marker->width : cell_width;
        i32 mh = loaded_marker->height < cell_height ? loaded_marker->height : cell_height;
        i32 to_w = (i32)((i64)width * mw / cell_width), to_h = (i32)((i64)height * mh / cell_height);
        if (!scale_cells(loaded_marker, mw, mh, 1, 1, to_w > 0 ? to_w : 1, to_h > 0 ? to_h : 1, &marker)) {
            free_scaled_picture(&faces);
            return false;
        }
    }
    free_scaled_picture(&made_faces);
    free_scaled_picture(&made_marker);
    made_faces = faces;
    made_marker = marker;
    card_atlas = &made_faces;
    slot_picture = made_marker.pixels ? &made_marker : loaded_marker;
    return true;
}

bool use_loaded_card_faces() {
    if (!made_in_use()) return false;
    card_atlas = loaded_atlas;
    slot_picture = loaded_marker;
    return true;
}

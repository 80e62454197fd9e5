// Card faces for a fitted card size, made by a worker thread, so that a
// resize never waits for them: until the new size is made, the board keeps
// the faces it has. The faces are drawn for their size from the fonts beside
// the program, as the picture tool draws the atlas; without the fonts, or
// when the loaded atlas is not the tool's own, they are resampled from the
// loaded atlas. The marker is resampled.
#include "game/card_faces.h"

#include <string.h>

#include "base/base_memory.h"

#include "base/base_file.h"
#include "base/base_str.h"
#include "game/assets.h"
#include "gfx/card_art.h"
#include "gfx/picture.h"
#include "gfx/picture_scale.h"
#include "os/os.h"
#include "os/os_threads.h"

// Between the frame and the worker, under `lock`.
struct FacesWork {
    Mutex lock;
    Thread *worker;
    i32 wanted_width, wanted_height; // 0 when nothing is asked for
    // The worker's own copies of the pictures to make them from, handed over
    // with the request, so that nothing the frame may free is read off it.
    Bitmap wanted_atlas, wanted_marker;
    Bitmap ready_faces, ready_marker; // made, not yet taken
    i32 failed_width, failed_height;  // the last size that could not be made
};

static FacesWork work;
// The frame's own.
static Bitmap made_faces;
static Bitmap made_marker;
// The pictures in use before any were made: the loaded ones.
static Bitmap *loaded_atlas;
static Bitmap *loaded_marker;
// The size last asked of the worker.
static i32 asked_width, asked_height;

// The fonts the faces are drawn with, read once before the worker starts and
// kept for the run; `usable` false when they are missing or not fonts.
struct FacesFonts {
    Str text, symbols; // the files' bytes
    ArtFonts fonts;
    bool usable;
};

static FacesFonts faces_fonts;

// The largest atlas drawn: as large as a loaded picture may be.
static const i64 DRAWN_MAX_PIXELS = 1 << 26;

// How long the idle worker sleeps between looks at the request.
static const i32 WORKER_IDLE_MS = 8;

static bool made_in_use() { return card_atlas == &made_faces; }

i32 loaded_card_width() {
    const Bitmap *atlas = made_in_use() ? loaded_atlas : card_atlas;
    return atlas ? atlas->width / 14 : 0;
}

i32 loaded_card_height() {
    const Bitmap *atlas = made_in_use() ? loaded_atlas : card_atlas;
    return atlas ? atlas->height / 4 : 0;
}

i32 faces_card_width() { return card_atlas ? card_atlas->width / 14 : 0; }
i32 faces_card_height() { return card_atlas ? card_atlas->height / 4 : 0; }

// The bytes of the file beside the program at `relative`; empty when it cannot be read.
static Str read_program_file(Str relative) {
    Str path = program_file_path(relative);
    Str contents = os_read_entire_file(path);
    os_free_str(&path);
    return contents;
}

static void read_faces_fonts() {
    if (faces_fonts.text.data || faces_fonts.symbols.data) return;
    faces_fonts.text = read_program_file(STR_LIT("fonts/DejaVuSans-Bold.ttf"));
    faces_fonts.symbols = read_program_file(STR_LIT("fonts/DejaVuSans.ttf"));
    int missing = 0;
    faces_fonts.usable = faces_fonts.text.data && faces_fonts.symbols.data &&
                         art_fonts_from_bytes(&faces_fonts.fonts, (const unsigned char *)faces_fonts.text.data,
                                              (const unsigned char *)faces_fonts.symbols.data,
                                              &missing) == ART_FONTS_OK;
}

// The atlas drawn for cards of width x height, in the blits' colour order;
// false, nothing kept, when it is too large or memory is short.
static bool draw_faces(const ArtFonts *fonts, i32 width, i32 height, Bitmap *faces) {
    i64 atlas_width = (i64)width * ART_ATLAS_COLUMNS, atlas_height = (i64)height * ART_ATLAS_ROWS;
    if (atlas_width * atlas_height > DRAWN_MAX_PIXELS) return false;
    i32 bytes = (i32)(atlas_width * atlas_height * 4);
    u32 *pixels = (u32 *)os_alloc((u32)bytes);
    if (!pixels || !art_draw_card_atlas(fonts, width, height, (u8 *)pixels)) {
        os_free(pixels);
        return false;
    }
    // The bytes as a decoded picture file's, turned to the blits' order as a loaded picture is.
    *faces = Bitmap{(i32)atlas_width, (i32)atlas_height, pixels, bytes, 0, nullptr};
    swap_red_blue(faces);
    set_picture_transparency(faces);
    return true;
}

// The atlas of faces for one card size: drawn when the fonts are usable, else
// resampled from `atlas`.
// True when `atlas` is the drawing itself: the shipped atlas, not a picture a
// player put in its place, whose fitted faces must be that picture's.
static bool atlas_is_drawn(const Bitmap *atlas) {
    if (atlas->width != ART_CARD_WIDTH * ART_ATLAS_COLUMNS || atlas->height != ART_CARD_HEIGHT * ART_ATLAS_ROWS)
        return false;
    Bitmap drawn = {};
    if (!draw_faces(&faces_fonts.fonts, ART_CARD_WIDTH, ART_CARD_HEIGHT, &drawn)) return false;
    bool same = memcmp(drawn.pixels, atlas->pixels, (size_t)drawn.width * drawn.height * 4) == 0;
    free_scaled_picture(&drawn);
    return same;
}

static bool make_atlas(const Bitmap *atlas, i32 width, i32 height, Bitmap *faces) {
    if (faces_fonts.usable && atlas_is_drawn(atlas)) return draw_faces(&faces_fonts.fonts, width, height, faces);
    return scale_cells(atlas, atlas->width / 14, atlas->height / 4, 14, 4, width, height, faces);
}

bool make_fitted_atlas(const Bitmap *atlas, i32 width, i32 height, Bitmap *faces) {
    if (!work.worker) read_faces_fonts();
    return make_atlas(atlas, width, height, faces);
}

// Both pictures for one card size; false, nothing kept, when either cannot be made.
static bool make_faces(const Bitmap *atlas, const Bitmap *loaded_marker, i32 width, i32 height, Bitmap *faces,
                       Bitmap *marker) {
    i32 cell_width = atlas->width / 14, cell_height = atlas->height / 4;
    if (!make_atlas(atlas, width, height, faces)) return false;
    *marker = Bitmap{};
    // The marker shows its card-sized corner; a smaller one keeps its share of the card.
    if (loaded_marker->pixels && loaded_marker->width > 0 && loaded_marker->height > 0) {
        i32 mw = loaded_marker->width < cell_width ? loaded_marker->width : cell_width;
        i32 mh = loaded_marker->height < cell_height ? loaded_marker->height : cell_height;
        i32 to_w = (i32)((i64)width * mw / cell_width), to_h = (i32)((i64)height * mh / cell_height);
        if (!scale_cells(loaded_marker, mw, mh, 1, 1, to_w > 0 ? to_w : 1, to_h > 0 ? to_h : 1, marker)) {
            free_scaled_picture(faces);
            return false;
        }
    }
    return true;
}

static u32 faces_worker(Thread *) {
    for (;;) {
        os_lock_mutex(&work.lock);
        i32 width = work.wanted_width, height = work.wanted_height;
        Bitmap atlas = work.wanted_atlas, source_marker = work.wanted_marker;
        work.wanted_width = work.wanted_height = 0;
        work.wanted_atlas = work.wanted_marker = Bitmap{};
        os_unlock_mutex(&work.lock);
        if (width <= 0) {
            os_sleep_milliseconds(WORKER_IDLE_MS);
            continue;
        }
        Bitmap faces = {}, marker = {};
        bool made = make_faces(&atlas, &source_marker, width, height, &faces, &marker);
        free_scaled_picture(&atlas);
        free_scaled_picture(&source_marker);
        os_lock_mutex(&work.lock);
        if (made) {
            // Faces never taken give way to the newer ones.
            free_scaled_picture(&work.ready_faces);
            free_scaled_picture(&work.ready_marker);
            work.ready_faces = faces;
            work.ready_marker = marker;
        } else {
            work.failed_width = width;
            work.failed_height = height;
        }
        os_unlock_mutex(&work.lock);
    }
    return 0;
}

// A copy of the picture's pixels alone; an empty record when there is none or no memory.
static Bitmap copy_pixels_of(const Bitmap *picture) {
    if (!picture || !picture->pixels || picture->width <= 0 || picture->height <= 0) return Bitmap{};
    u32 bytes = (u32)((i64)picture->width * picture->height * 4);
    u32 *pixels = (u32 *)os_alloc(bytes);
    if (!pixels) return Bitmap{};
    memcpy(pixels, picture->pixels, bytes);
    return Bitmap{picture->width, picture->height, pixels, (i32)bytes, picture->flags, nullptr};
}

static void show_made() {
    card_atlas = &made_faces;
    slot_picture = made_marker.pixels ? &made_marker : loaded_marker;
}

bool use_card_faces(i32 width, i32 height) {
    if (!made_in_use()) {
        loaded_atlas = card_atlas;
        loaded_marker = slot_picture;
    }
    if (!loaded_atlas || width <= 0 || height <= 0) return false;
    if (made_faces.pixels && made_faces.width == width * 14 && made_faces.height == height * 4) {
        show_made();
        return true;
    }
    if (!work.worker) {
        read_faces_fonts();
        os_create_mutex(&work.lock);
        work.worker = os_create_thread(faces_worker, 0);
        if (!work.worker) {
            os_destroy_mutex(&work.lock);
            return false;
        }
    }
    os_lock_mutex(&work.lock);
    bool fits = work.ready_faces.width == width * 14 && work.ready_faces.height == height * 4;
    if (fits) {
        free_scaled_picture(&made_faces);
        free_scaled_picture(&made_marker);
        made_faces = work.ready_faces;
        made_marker = work.ready_marker;
        work.ready_faces = Bitmap{};
        work.ready_marker = Bitmap{};
    } else if ((width != asked_width || height != asked_height) &&
               (width != work.failed_width || height != work.failed_height)) {
        Bitmap atlas = copy_pixels_of(loaded_atlas), marker = copy_pixels_of(loaded_marker);
        if (atlas.pixels) {
            // A request the worker has not taken yet gives way to this one.
            free_scaled_picture(&work.wanted_atlas);
            free_scaled_picture(&work.wanted_marker);
            work.wanted_atlas = atlas;
            work.wanted_marker = marker;
            work.wanted_width = asked_width = width;
            work.wanted_height = asked_height = height;
        } else {
            free_scaled_picture(&marker);
        }
    }
    os_unlock_mutex(&work.lock);
    if (fits) show_made();
    return fits;
}

bool card_faces_arrived() {
    if (!work.worker) return false;
    os_lock_mutex(&work.lock);
    bool arrived = work.ready_faces.pixels && work.ready_faces.width == asked_width * 14 &&
                   work.ready_faces.height == asked_height * 4;
    os_unlock_mutex(&work.lock);
    return arrived;
}

bool use_loaded_card_faces() {
    if (!made_in_use()) return false;
    card_atlas = loaded_atlas;
    slot_picture = loaded_marker;
    return true;
}

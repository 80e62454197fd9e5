// The picture loader on any bytes, in every format the decoder takes: a
// picture it accepts has pixels, stays within the picture limits, holds all
// its pixels in its storage, and its flags and run table tell its alpha bytes
// truly; a refused one leaves the caller's record as it was.
#include "fuzz_glue.h"

#include "base/base_memory.h"
#include "gfx/picture.h"
#include "gfx/picture_runs.h"

// Pixels are four bytes each, row after row, with alpha in the fourth byte: pixel 2 has its alpha
// at byte 11.
static u8 alpha_at(const Bitmap &picture, i64 index) {
    return ((const u8 *)picture.pixels)[index * 4 + 3];
}

// Rebuilds the flags from every pixel: alpha 0 gives transparency alone, 128 gives both bits, 255
// gives neither. The comparison is exact, so a stray extra bit fails too.
static void check_flags(const Bitmap &picture) {
    u8 flags = 0;
    for (i64 i = 0; i < (i64)picture.width * picture.height; i++) {
        if (alpha_at(picture, i) != 255) flags |= BITMAP_HAS_TRANSPARENCY;
        if (alpha_at(picture, i) != 255 && alpha_at(picture, i) != 0) flags |= BITMAP_HAS_TRANSLUCENCY;
    }
    FUZZ_CHECK(picture.flags == flags, "flags %d for pixels that give %d", picture.flags, flags);
}

// Every row's runs cover it from column 0 to the width in order, and an
// opaque or transparent run holds only such pixels.
static void check_runs(const Bitmap &picture) {
    const PixelRuns *runs = picture.runs;
    // A picture with flags set may still come without a table; only the opposite case, a table
    // without flags, is refused by the caller.
    if (!runs) return;
    FUZZ_CHECK(runs->width == picture.width && runs->height == picture.height, "runs of %d x %d",
               runs->width, runs->height);
    for (i32 y = 0; y < picture.height; y++) {
        const u32 *entry = runs->entries + runs->row_start[y];
        i32 column = 0;
        FUZZ_CHECK(pixel_run_column(*entry) == 0, "row %d starts at column %d", y, pixel_run_column(*entry));
        while (column < picture.width) {
            // An entry stores only its start column, so a run ends where the next entry begins and
            // each row needs a closing entry at the width. In a row 10 wide, entries at 0, 4 and
            // 10 make the runs 0 to 4 and 4 to 10.
            i32 end = pixel_run_column(entry[1]);
            // Requiring a later end makes the loop advance, and the upper bound keeps the alpha
            // reads inside the row.
            FUZZ_CHECK(end > column && end <= picture.width, "row %d: a run from %d to %d", y, column, end);
            u32 kind = entry[0] & 3;
            for (i32 x = column; x < end && kind != PIXEL_RUN_MIXED; x++) {
                u8 alpha = alpha_at(picture, (i64)y * picture.width + x);
                FUZZ_CHECK(alpha == (kind == PIXEL_RUN_OPAQUE ? 255 : 0),
                           "row %d column %d: alpha %d in a run of kind %u", y, x, alpha, kind);
            }
            column = end;
            entry++;
        }
    }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzz_write_program_file("fuzz_picture.bin", nullptr, data, size);
    Str path = program_file_path(STR_LIT("fuzz_picture.bin"));
    const u32 untouched_pixel = 0xDEADBEEF;
    // Recognisable values in every field, so that any write by a refused load shows up in the
    // comparison below.
    Bitmap picture = {-7, -7, (u32 *)&untouched_pixel, -7, 0xAA, nullptr};
    i32 result = load_picture(&picture, path);
    os_free_str(&path);

    if (size <= 8) FUZZ_CHECK(result == PICTURE_TOO_SHORT, "%zu bytes gave %d", size, result);
    if (result != PICTURE_OK) {
        FUZZ_CHECK(result == PICTURE_UNREADABLE || result == PICTURE_TOO_SHORT || result == PICTURE_TOO_LARGE ||
                       result == PICTURE_HOLDS_TOO_LITTLE,
                   "result %d", result);
        FUZZ_CHECK(picture.width == -7 && picture.height == -7 && picture.pixels == &untouched_pixel &&
                       picture.capacity == -7 && picture.flags == 0xAA && !picture.runs,
                   "a refused picture changed the caller's record");
        return 0;
    }
    FUZZ_CHECK(picture.width > 0 && picture.height > 0, "a picture of %d x %d", picture.width, picture.height);
    FUZZ_CHECK(picture.width <= PICTURE_MAX_SIDE && picture.height <= PICTURE_MAX_SIDE &&
                   (i64)picture.width * picture.height <= PICTURE_MAX_PIXELS,
               "a picture of %d x %d is above the limits", picture.width, picture.height);
    i64 bytes = (i64)picture.width * picture.height * 4;
    // Capacity counts bytes, so 3 x 2 pixels need at least 24. This has to hold before the checks
    // below read every pixel.
    FUZZ_CHECK(picture.pixels && picture.capacity >= bytes && os_alloc_size(picture.pixels) >= (u32)picture.capacity,
               "%d x %d pixels in %d bytes of storage", picture.width, picture.height, picture.capacity);
    // A power of two shares no bit with the number below it: 64 & 63 is 0, but 48 & 47 is 32.
    FUZZ_CHECK((picture.capacity & (picture.capacity - 1)) == 0, "capacity %d", picture.capacity);
    check_flags(picture);
    FUZZ_CHECK(picture.flags || !picture.runs, "a run table for an opaque picture");
    check_runs(picture);
    // The run table and the pixels are separate blocks that an accepted picture leaves to its
    // caller to free.
    os_free((void *)picture.runs);
    os_free(picture.pixels);
    return 0;
}

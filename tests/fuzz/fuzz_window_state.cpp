// The remembered window size as start-up reads it from beside the program:
// any length of file gives a size the window layer can open (at least 100 on
// each side; the layer itself limits what is too large for the system), the
// file's own size wherever it is usable, and the defaults otherwise.
#include "fuzz_glue.h"

#include "app/window_state.h"

static i32 word_at(const uint8_t *data, size_t offset) {
    return (i32)((u32)data[offset] | (u32)data[offset + 1] << 8 | (u32)data[offset + 2] << 16 |
                 (u32)data[offset + 3] << 24);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzz_write_program_file("remember.state", nullptr, data, size);
    const WindowState defaults = {-1, -1, WINDOW_STATE_DEFAULT_WIDTH, WINDOW_STATE_DEFAULT_HEIGHT};
    window_state = defaults;
    load_window_state();
    const WindowState &got = window_state;
    FUZZ_CHECK(got.width >= 100 && got.height >= 100, "a size of %d x %d cannot be opened", got.width,
               got.height);

    WindowState expected = defaults;
    if (size >= 20 && word_at(data, 0) == 1) {
        expected = {word_at(data, 4), word_at(data, 8), word_at(data, 12), word_at(data, 16)};
        if (expected.width < 100) expected.width = WINDOW_STATE_DEFAULT_WIDTH;
        if (expected.height < 100) expected.height = WINDOW_STATE_DEFAULT_HEIGHT;
    }
    FUZZ_CHECK(got.x == expected.x && got.y == expected.y && got.width == expected.width &&
                   got.height == expected.height,
               "read (%d, %d) %d x %d, the file says (%d, %d) %d x %d", got.x, got.y, got.width,
               got.height, expected.x, expected.y, expected.width, expected.height);
    return 0;
}

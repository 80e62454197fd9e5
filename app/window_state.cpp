// The remembered client rectangle in "remember.state" among the game's own
// files (see app/user_files.h): five little-endian 32-bit words (version 1,
// x, y, width, height).
#include "app/window_state.h"


#include "app/frame_loop.h"
#include "app/log.h"
#include "app/user_files.h"
#include "base/base_file.h"
#include "base/base_str.h"

// Keeps the client rectangle between runs as a fixed 20-byte record. The functions without a path
// argument build the path, hand it to the _from or _to variant and free it again. Loading fills
// window_state, which start-up reads when it opens the window, so it has to run before that;
// saving takes its numbers from the window and leaves window_state alone.
enum : i32 {
    WINDOW_STATE_VERSION = 1,
    WINDOW_STATE_BYTES = 20,
    WINDOW_STATE_MIN_SIZE = 100,
};

// These values stand when the file is missing, short or of another version.
WindowState window_state = {-1, -1, WINDOW_STATE_DEFAULT_WIDTH, WINDOW_STATE_DEFAULT_HEIGHT};

// The state is rewritten on every move and resize: a failure is told once.
static bool window_state_failure_told;

static u32 read_u32_le(const char *bytes) {
    // Unsigned bytes keep values above 0x7F from sign-extending: 48 03 00 00 reads as 840 on any
    // host byte order.
    const u8 *b = (const u8 *)bytes;
    return (u32)b[0] | (u32)b[1] << 8 | (u32)b[2] << 16 | (u32)b[3] << 24;
}

static void write_u32_le(u8 *bytes, u32 value) {
    for (i32 i = 0; i < 4; i++) bytes[i] = (u8)(value >> (8 * i));
}

void load_window_state() {
    Str path = user_file_read_path("remember.state");
    load_window_state_from(path);
    os_free_str(&path);
}

void save_window_state() {
    if (!main_window) return;
    Str path = user_file_path("remember.state");
    save_window_state_to(path, main_window);
    os_free_str(&path);
}

void load_window_state_from(Str path) {
    Str contents = os_read_entire_file(path);
    if (!contents.data) return;
    // A short file holds no whole record: treated like a missing one.
    if (contents.len < WINDOW_STATE_BYTES) {
        os_free_file_contents(&contents);
        return;
    }
    if (read_u32_le(contents.data) == WINDOW_STATE_VERSION) {
        window_state.x = (i32)read_u32_le(contents.data + 4);
        window_state.y = (i32)read_u32_le(contents.data + 8);
        window_state.width = (i32)read_u32_le(contents.data + 12);
        window_state.height = (i32)read_u32_le(contents.data + 16);
    }
    os_free_file_contents(&contents);
    // Each side is checked alone, which also catches zero and negative values: 50 by 700 becomes
    // 840 by 700.
    if (window_state.width < WINDOW_STATE_MIN_SIZE) window_state.width = WINDOW_STATE_DEFAULT_WIDTH;
    if (window_state.height < WINDOW_STATE_MIN_SIZE) window_state.height = WINDOW_STATE_DEFAULT_HEIGHT;
}

void save_window_state_to(Str path, const Window *window) {
    u8 record[WINDOW_STATE_BYTES];
    write_u32_le(record + 0, WINDOW_STATE_VERSION);
    write_u32_le(record + 4, (u32)window->client_x);
    write_u32_le(record + 8, (u32)window->client_y);
    write_u32_le(record + 12, (u32)window->client_width);
    write_u32_le(record + 16, (u32)window->client_height);
    if (os_write_entire_file(path, WINDOW_STATE_BYTES, record) == FILE_OK || window_state_failure_told) return;
    window_state_failure_told = true;
    // The system's reason, without the line end that some systems' texts carry.
    os_record_last_error();
    Str reason = os_get_last_error_text();
    while (reason.len > 0 && (reason.data[reason.len - 1] == '\n' || reason.data[reason.len - 1] == '\r')) {
        reason.len--;
    }
    if (reason.len == 0) reason = STR_LIT("no reason given");
    log_message("* WARNING * The window size cannot be remembered: writing %s failed (%.*s)\n",
                path.data ? path.data : "", (int)reason.len, reason.data);
}

// The game's own files: their place beside the program, the temporary name
// they are written under, the checksum, and setting aside a bad one.
#include "game/game_files.h"

#include <string.h>

#include "app/log.h"
#include "app/user_files.h"
#include "base/base_file.h"
#include "base/base_memory.h"
#include "base/base_str.h"

Str game_file_read_path(const char *name) { return user_file_read_path(name); }

// Where NAME + suffix is written; free with os_free_str.
static Str game_file_path_with(const char *name, const char *suffix) {
    char joined[128];
    i64 name_len = (i64)strlen(name), suffix_len = (i64)strlen(suffix);
    // The name, suffix and closing zero must fit in 128 bytes, so 127 characters pass and 128 give
    // a null path, which callers check through data.
    if (name_len + suffix_len >= (i64)sizeof joined) return Str{0, nullptr};
    memcpy(joined, name, (size_t)name_len);
    memcpy(joined + name_len, suffix, (size_t)suffix_len + 1);
    return user_file_path(joined);
}

bool write_game_file(const char *name, const u8 *bytes, i32 count) {
    Str path = user_file_path(name);
    Str temporary = game_file_path_with(name, ".new");
    // The temporary file is made afresh: writing does not shorten a file.
    os_delete_file(temporary);
    // The order matters: the rename runs only after the whole temporary file was written, so a
    // failed write never touches the old file.
    bool ok = path.data && temporary.data && os_write_entire_file(temporary, count, bytes) == FILE_OK &&
              os_replace_file(temporary, path) == 0;
    if (!ok) os_delete_file(temporary);
    os_free_str(&temporary);
    os_free_str(&path);
    return ok;
}

void set_aside_game_file(const char *name, const char *why) {
    Str path = game_file_read_path(name);
    Str aside = game_file_path_with(name, ".bad");
    bool moved = path.data && aside.data && os_replace_file(path, aside) == 0;
    if (moved) log_message("[%s] Set aside %s (%s) as %s.bad\n", "game_files", name, why, name);
    else log_message("[%s] Cannot use %s (%s) and cannot set it aside\n", "game_files", name, why);
    os_free_str(&aside);
    os_free_str(&path);
}

// The product wraps modulo 2^32 by unsigned arithmetic; zero bytes give the starting value.
u32 game_file_checksum(const u8 *bytes, i64 count) {
    u32 hash = 2166136261u; // FNV-1a
    for (i64 i = 0; i < count; i++) hash = (hash ^ bytes[i]) * 16777619u;
    return hash;
}

u32 read_u32_le(const u8 *b) {
    // Shifts make the result independent of the machine's byte order: 78 56 34 12 reads as
    // 0x12345678. Widening first keeps a high top byte from overflowing a signed int.
    return (u32)b[0] | (u32)b[1] << 8 | (u32)b[2] << 16 | (u32)b[3] << 24;
}

void write_u32_le(u8 *bytes, u32 value) {
    for (i32 i = 0; i < 4; i++) bytes[i] = (u8)(value >> (8 * i));
}

u64 read_u64_le(const u8 *bytes) {
    return (u64)read_u32_le(bytes) | (u64)read_u32_le(bytes + 4) << 32;
}

void write_u64_le(u8 *bytes, u64 value) {
    write_u32_le(bytes, (u32)value);
    write_u32_le(bytes + 4, (u32)(value >> 32));
}

// The payload must already be in place, as the checksum covers it and the header. With count 20,
// bytes 0 to 15 are summed and the sum goes to 16 to 19.
void seal_game_record(u8 *bytes, i64 count, u32 magic, u32 version) {
    write_u32_le(bytes, magic);
    write_u32_le(bytes + 4, version);
    i64 body = count - GAME_FILE_CHECKSUM_BYTES;
    write_u32_le(bytes + body, game_file_checksum(bytes, body));
}

bool game_record_intact(const u8 *bytes, i64 count, u32 magic, u32 *version) {
    // Fewer than 12 bytes are refused before anything is read. On this return *version stays
    // unset, while a wrong checksum below still leaves it filled in.
    if (count < GAME_FILE_HEADER_BYTES + GAME_FILE_CHECKSUM_BYTES || read_u32_le(bytes) != magic) return false;
    *version = read_u32_le(bytes + 4);
    i64 body = count - GAME_FILE_CHECKSUM_BYTES;
    return read_u32_le(bytes + body) == game_file_checksum(bytes, body);
}

// The files the game writes for itself beside the program (statistics, the
// saved game): where they go, writing them whole, and setting aside a file
// that cannot be read.
#pragma once

#include "base/base_types.h"

// Every such file opens with a magic word and a version, and ends with a
// checksum of all the bytes before it.
enum : i32 {
    GAME_FILE_HEADER_BYTES = 8,
    GAME_FILE_CHECKSUM_BYTES = 4,
};

// Where one of the game's own files is read from (beside the program, or
// the user's state place when the program's folder cannot be written, see
// app/user_files.h); free with os_free_str.
Str game_file_read_path(const char *name);
// Writes the file under a temporary name and renames it over the old one,
// so a crash or a full disk leaves the old file or the new one, never a part.
bool write_game_file(const char *name, const u8 *bytes, i32 count);
// Renames a file that cannot be used to NAME.bad where files are written,
// with a log line saying why.
void set_aside_game_file(const char *name, const char *why);

u32 game_file_checksum(const u8 *bytes, i64 count);
u32 read_u32_le(const u8 *bytes);
void write_u32_le(u8 *bytes, u32 value);
u64 read_u64_le(const u8 *bytes);
void write_u64_le(u8 *bytes, u64 value);
// Fills the header and the checksum of a record of `count` bytes.
void seal_game_record(u8 *bytes, i64 count, u32 magic, u32 version);
// Whether a record of `count` bytes has this magic word and a right checksum;
// *version gets its version.
bool game_record_intact(const u8 *bytes, i64 count, u32 magic, u32 *version);

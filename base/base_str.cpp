// Text conversion between UTF-8 and UTF-16, Str helpers, and paths beside the
// program. Written once so that every backend converts and joins alike.
#include "base/base_str.h"

#include "base/base_memory.h"

#include <stdint.h>
#include <string.h>

// Converts text between UTF-8 and UTF-16 and builds heap strings and paths from it. The two
// converters count all output but write only what fits, so the allocating wrappers call them
// twice: once with a null buffer to measure, once to fill a block of that size. The converters
// write no terminator; the wrappers add it. Functions returning a Str give an empty one when
// memory runs out.
static const u32 UNICODE_REPLACEMENT = 0xFFFD;

// Writes a unit if it fits and counts it either way.
static void utf16_emit_unit(u16 *out, i64 capacity, i64 *count, u32 unit) {
    // Counting past the capacity is what lets a null buffer measure the full length.
    if (out && *count < capacity) out[*count] = (u16)unit;
    *count += 1;
}

static void utf16_emit_code_point(u16 *out, i64 capacity, i64 *count, u32 code_point) {
    if (code_point >= 0x10000) {
        // U+1F600 leaves 0xF600 here; its upper ten bits give 0xD83D and its lower ten 0xDE00.
        code_point -= 0x10000;
        utf16_emit_unit(out, capacity, count, 0xD800 + (code_point >> 10));
        utf16_emit_unit(out, capacity, count, 0xDC00 + (code_point & 0x3FF));
    } else {
        utf16_emit_unit(out, capacity, count, code_point);
    }
}

static i32 clamp_to_i32(i64 count) {
    return count > INT32_MAX ? INT32_MAX : (i32)count;
}

i32 utf8_to_utf16(const char *utf8, u16 *out, i32 capacity) {
    i64 count = 0;
    const u8 *at = (const u8 *)utf8;
    while (at && *at) {
        u32 lead = *at;
        if (lead < 0x80) {
            utf16_emit_unit(out, capacity, &count, lead);
            at += 1;
            continue;
        }
        // The well-formed ranges: the second byte's bounds depend on the lead
        // byte, which rules out overlong forms, surrogates and values above
        // U+10FFFF; every later byte is a plain continuation byte.
        i32 length = 0;
        u32 second_low = 0x80, second_high = 0xBF;
        u32 code_point = 0;
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
            code_point = lead & 0x1F;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            code_point = lead & 0x0F;
            if (lead == 0xE0) second_low = 0xA0;
            if (lead == 0xED) second_high = 0x9F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            code_point = lead & 0x07;
            if (lead == 0xF0) second_low = 0x90;
            if (lead == 0xF4) second_high = 0x8F;
        }
        // A bad byte ends the maximal subpart before it; the terminator is
        // never a continuation byte, so a cut-off sequence stops there too.
        i32 taken = 1;
        // For E2 82 41 the loop stops at 41 with taken at 2: the first two bytes become one U+FFFD
        // and 41 is then read as its own character. E2 82 AC runs through and gives U+20AC.
        while (taken < length) {
            u32 next = at[taken];
            u32 low = taken == 1 ? second_low : 0x80;
            u32 high = taken == 1 ? second_high : 0xBF;
            if (next < low || next > high) break;
            code_point = (code_point << 6) | (next & 0x3F);
            taken += 1;
        }
        if (length > 0 && taken == length) utf16_emit_code_point(out, capacity, &count, code_point);
        else utf16_emit_unit(out, capacity, &count, UNICODE_REPLACEMENT);
        // taken is at least 1, so a byte that can start nothing, such as 80 or C0, is replaced
        // alone and the scan still advances.
        at += taken;
    }
    return clamp_to_i32(count);
}

// Writes the UTF-8 bytes of one code point, each if it fits, and counts them.
static void utf8_emit_code_point(char *out, i64 capacity, i64 *count, u32 code_point) {
    u8 bytes[4];
    i32 length;
    if (code_point < 0x80) {
        bytes[0] = (u8)code_point;
        length = 1;
    } else if (code_point < 0x800) {
        bytes[0] = (u8)(0xC0 | (code_point >> 6));
        bytes[1] = (u8)(0x80 | (code_point & 0x3F));
        length = 2;
    } else if (code_point < 0x10000) {
        bytes[0] = (u8)(0xE0 | (code_point >> 12));
        bytes[1] = (u8)(0x80 | ((code_point >> 6) & 0x3F));
        bytes[2] = (u8)(0x80 | (code_point & 0x3F));
        length = 3;
    } else {
        bytes[0] = (u8)(0xF0 | (code_point >> 18));
        bytes[1] = (u8)(0x80 | ((code_point >> 12) & 0x3F));
        bytes[2] = (u8)(0x80 | ((code_point >> 6) & 0x3F));
        bytes[3] = (u8)(0x80 | (code_point & 0x3F));
        length = 4;
    }
    for (i32 i = 0; i < length; i += 1) {
        // Bytes are tested one at a time, so a small capacity can cut a character in the middle; a
        // buffer sized by a measuring call avoids that.
        if (out && *count < capacity) out[*count] = (char)bytes[i];
        *count += 1;
    }
}

i32 utf16_to_utf8(const u16 *utf16, char *out, i32 capacity) {
    i64 count = 0;
    const u16 *at = utf16;
    while (at && *at) {
        u32 unit = *at;
        u32 code_point = unit;
        at += 1;
        // Reading the next unit is in bounds because this one was not the terminator; a terminator
        // there fails the range test. D83D DE00 joins to U+1F600.
        if (unit >= 0xD800 && unit <= 0xDBFF && *at >= 0xDC00 && *at <= 0xDFFF) {
            code_point = 0x10000 + ((unit - 0xD800) << 10) + (*at - 0xDC00);
            at += 1;
        } else if (unit >= 0xD800 && unit <= 0xDFFF) {
            // Only the lone surrogate is consumed, so the unit after it is decoded on its own.
            code_point = UNICODE_REPLACEMENT;
        }
        utf8_emit_code_point(out, capacity, &count, code_point);
    }
    return clamp_to_i32(count);
}

u16 *os_utf8_to_utf16(const char *utf8, i32 *units) {
    i32 count = utf8_to_utf16(utf8, nullptr, 0);
    // Computed in 64 bits so that the limit below works: a count clamped to 2147483647 needs
    // 4294967298 bytes and is refused instead of wrapping.
    u64 bytes = ((u64)count + 2) * sizeof(u16);
    u16 *text = bytes <= UINT32_MAX ? (u16 *)os_alloc((u32)bytes) : nullptr;
    if (text) {
        utf8_to_utf16(utf8, text, count);
        text[count] = 0;
        text[count + 1] = 0;
    }
    // A count of 0 can mean empty text or failure; only the returned pointer tells them apart.
    if (units) *units = text ? count : 0;
    return text;
}

Str os_utf16_to_utf8(const u16 *utf16) {
    i32 count = utf16_to_utf8(utf16, nullptr, 0);
    char *text = (char *)os_alloc((u32)count + 1);
    if (!text) return Str{};
    utf16_to_utf8(utf16, text, count);
    text[count] = 0;
    return Str{count, text};
}

void os_free_str(Str *s) {
    if (!s) return;
    if (s->data) os_free(s->data);
    // Emptying the Str makes a second call on it harmless, but other copies of the Str still point
    // at the freed block.
    s->len = 0;
    s->data = nullptr;
}

Str str_copy(const char *bytes, i64 len) {
    // The upper limit keeps len + 1 from wrapping to 0. Null bytes with length 0 are accepted and
    // give an allocated empty string.
    if (len < 0 || len >= (i64)UINT32_MAX || (!bytes && len > 0)) return Str{};
    char *copy = (char *)os_alloc((u32)len + 1);
    if (!copy) return Str{};
    if (len > 0) memcpy(copy, bytes, (size_t)len);
    copy[len] = 0;
    return Str{len, copy};
}

void str_use_forward_slashes(Str s) {
    for (i64 i = 0; s.data && i < s.len; i += 1) {
        if (s.data[i] == '\\') s.data[i] = '/';
    }
}

// Only the length shrinks, the text is not changed: "a" and two blanks go from 3 to 1, and all
// blanks give 0.
i64 str_len_without_trailing_spaces(const char *text, i64 len) {
    while (len > 0 && text[len - 1] == ' ') len -= 1;
    return len;
}

Str os_make_program_path(const Str *pieces) {
    Str directory = os_get_program_directory();
    // The pieces end at the first one without text.
    i64 sum = directory.len;
    i32 piece_count = 0;
    // The caller's array must end with an empty piece, as nothing else bounds the count. A null
    // array gives the directory alone.
    while (pieces && pieces[piece_count].len > 0 && pieces[piece_count].data) {
        sum += pieces[piece_count].len;
        // Checked after each addition, so the sum stays small enough for the u32 size below,
        // terminator included.
        if (sum > INT32_MAX - 1) return Str{};
        piece_count += 1;
    }
    char *path = (char *)os_alloc((u32)sum + 1);
    if (!path) return Str{};
    i64 at = 0;
    if (directory.len > 0) memcpy(path, directory.data, (size_t)directory.len);
    at += directory.len;
    for (i32 i = 0; i < piece_count; i += 1) {
        memcpy(path + at, pieces[i].data, (size_t)pieces[i].len);
        at += pieces[i].len;
    }
    path[sum] = 0;
    return Str{sum, path};
}

Str program_file_path(Str relative) {
    // os_make_program_path would go on without a directory and return the relative path alone, so
    // the unknown case is stopped here.
    if (!os_get_program_directory().data) return Str{};
    // The empty second piece ends the list.
    Str pieces[2] = {relative, Str{}};
    return os_make_program_path(pieces);
}

void program_path_fill_caches(Str path, Str *directory, Str *file_name) {
    const char *slash = path.data ? strrchr(path.data, '/') : nullptr;
    if (!slash) return;
    // The slash stays with the directory: "/opt/game/play" splits after 10 bytes into "/opt/game/"
    // and "play". The search needs a terminated path, and path.len must match it.
    i64 directory_len = slash - path.data + 1;
    // A copy that failed leaves the cache null, so a later call tries again.
    if (!directory->data) *directory = str_copy(path.data, directory_len);
    if (!file_name->data) *file_name = str_copy(path.data + directory_len, path.len - directory_len);
}

// Dropped files: the decoding of a dropped URI list (on X11) on any bytes,
// the round trip of any paths written as file URIs, and the drop buffer that
// every backend fills with the paths: each path and a zero byte, one more zero
// byte at the end, within storage of the promised size that is kept and
// reused from drop to drop.
#include "fuzz_glue.h"

#include <string.h>

#include <algorithm>

#include "base/base_memory.h"
#include "os/os_shared.h"
#ifndef _WIN32
#include "os/x11/x11_private.h"
#endif

// Fills the drop buffer with `count` of the paths and checks its layout.
static void check_drop_buffer(const std::vector<std::string> &paths, size_t count) {
    std::vector<const char *> texts;
    u64 promised = 1;
    std::string expected;
    for (size_t i = 0; i < count; i++) {
        texts.push_back(paths[i].c_str());
        promised += (u64)utf8_to_utf16(paths[i].c_str(), nullptr, 0) * 4 + 2;
        expected += paths[i];
        expected += '\0';
    }
    expected += '\0';
    u32 capacity_before = drop_buffer.capacity;
    char *list = drop_buffer_fill(texts.data(), (i32)count);
    FUZZ_CHECK(list && list == drop_buffer.bytes, "the list is not the drop buffer");
    FUZZ_CHECK(drop_buffer.capacity >= promised && drop_buffer.capacity >= capacity_before &&
                   os_alloc_size(drop_buffer.bytes) == drop_buffer.capacity,
               "capacity %u (storage %u) for %llu promised bytes, %u before", drop_buffer.capacity,
               os_alloc_size(drop_buffer.bytes), (unsigned long long)promised, capacity_before);
    FUZZ_CHECK(expected.size() <= drop_buffer.capacity && memcmp(list, expected.data(), expected.size()) == 0,
               "the list of %zu paths is not laid out as each path, a zero byte, then one more", count);
}

#ifndef _WIN32
static bool is_plain_uri_byte(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || strchr("/._-~", c);
}

// The paths as a URI list in the forms file managers send: with an empty
// host, "localhost" or none; LF or CR LF line ends; comments between.
static std::string uri_list_of(const std::vector<std::string> &paths, u8 style) {
    static const char *const prefixes[] = {"file://", "file://localhost", "file:", "file://"};
    const char *line_end = style & 4 ? "\r\n" : "\n";
    std::string list;
    for (size_t i = 0; i < paths.size(); i++) {
        if (style & 8) list += std::string("# a comment") + line_end;
        // A path that starts with "//" would read as a host after "file:".
        bool double_slash = paths[i].compare(0, 2, "//") == 0;
        list += double_slash ? "file://" : prefixes[(style + i) % 4];
        for (char c : paths[i]) {
            static const char HEX[] = "0123456789ABCDEF";
            if (is_plain_uri_byte(c)) list += c;
            else list += {'%', HEX[(u8)c >> 4], HEX[(u8)c & 15]};
        }
        list += line_end;
    }
    return list;
}

// Decodes text in place through the backend's reader; every path lies in the
// text, starts with '/', ends with a zero byte inside it, and the paths come
// in order without overlapping.
static std::vector<std::string> decode_uri_list(std::string text, i32 max_paths) {
    std::vector<char> block(text.begin(), text.end()); // exactly the bytes, no terminator
    std::vector<char *> paths((size_t)max_paths + 1, nullptr);
    i32 count = x11_decode_uri_list(block.data(), (i64)block.size(), paths.data(), max_paths);
    FUZZ_CHECK(count >= 0 && count <= max_paths, "%d paths with room for %d", count, max_paths);
    std::vector<std::string> decoded;
    const char *previous_end = block.data();
    for (i32 i = 0; i < count; i++) {
        const char *path = paths[(size_t)i];
        FUZZ_CHECK(path >= previous_end && path < block.data() + block.size(), "path %d lies outside the text", i);
        const char *end = (const char *)memchr(path, 0, (size_t)(block.data() + block.size() - path));
        FUZZ_CHECK(end && *path == '/', "path %d is not an ended absolute path", i);
        decoded.emplace_back(path, end);
        previous_end = end + 1;
    }
    return decoded;
}
#endif

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    std::vector<std::string> pieces = fuzz_split_at_nul(data, size);
#ifndef _WIN32
    u8 style = size ? data[0] : 0;
    // The bytes themselves as a dropped list, with room for every line and
    // with less room than that.
    std::string raw((const char *)data, size);
    i32 lines = 1 + (i32)std::count(raw.begin(), raw.end(), '\n');
    std::vector<std::string> from_raw = decode_uri_list(raw, lines);
    i32 room = style % (lines + 1);
    std::vector<std::string> first = decode_uri_list(raw, room);
    FUZZ_CHECK(first.size() == std::min(from_raw.size(), (size_t)room) &&
                   std::equal(first.begin(), first.end(), from_raw.begin()),
               "room for %d paths did not give the first ones", room);
    check_drop_buffer(from_raw, from_raw.size());

    // Any absolute paths, written as file URIs, come back byte for byte.
    std::vector<std::string> paths;
    for (const std::string &piece : pieces) paths.push_back(piece[0] == '/' ? piece : "/" + piece);
    std::vector<std::string> decoded = decode_uri_list(uri_list_of(paths, style), (i32)paths.size() * 2 + 1);
    FUZZ_CHECK(decoded == paths, "%zu paths written as URIs came back as %zu other ones", paths.size(), decoded.size());
#endif
    // A smaller drop, a larger one and a smaller one again: the buffer is
    // reused, grows when it must and never shrinks.
    check_drop_buffer(pieces, pieces.size() / 2);
    check_drop_buffer(pieces, pieces.size());
    check_drop_buffer(pieces, pieces.size() / 3);
    return 0;
}
